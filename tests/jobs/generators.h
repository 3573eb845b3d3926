#pragma once
// The generator programs of the build, for the tests that hold every generator to one rule.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarn::testing {

// Every generator program of the build (QUARN_GENERATOR_BINS, separated by "|").
inline std::vector<std::string> generators() {
    std::vector<std::string> out;
    const std::string all = QUARN_GENERATOR_BINS;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = all.find('|', start);
        out.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

// The generator program of that file name (a test failure when the build has none).
inline std::filesystem::path generatorNamed(const std::string& name) {
    for (const auto& p : generators())
        if (std::filesystem::path(p).filename() == name) return p;
    ADD_FAILURE() << "no generator " << name << " in the build";
    return {};
}

}  // namespace quarn::testing
