#pragma once
// What the benchmark programs share: the one line they end with when a run goes wrong, and
// their options of the form --NAME=N.
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace quarn::bench {

// Prints "PROGRAM: WHAT" and ends the program with status 1.
[[noreturn]] inline void fail(const std::string& what) {
    std::cerr << program_invocation_short_name << ": " << what << "\n";
    std::exit(1);
}

// The value of --NAME=N (a whole number above 0), or `fallback` when the option is not given.
inline long option(int argc, char** argv, const std::string& name, long fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) != 0) continue;
        try {
            const long v = std::stol(arg.substr(prefix.size()));
            if (v > 0) return v;
        } catch (const std::exception&) {
        }
        fail("option " + arg + ": not a whole number above 0");
    }
    return fallback;
}

}  // namespace quarn::bench
