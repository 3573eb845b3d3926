#pragma once
// The generator programs of the build, for the tests that hold every generator to one rule.
#include <string>
#include <vector>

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

}  // namespace quarn::testing
