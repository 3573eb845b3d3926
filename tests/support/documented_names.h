#pragma once
// What the tests that hold a page of docs/ against a table of the code read of the page: the
// page, a part of it between two marks, and the names written in backquotes there.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace quarn::test {

inline std::string documentationPage(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the page from `start` up to `end`, empty where the page holds no such part.
inline std::string partOf(const std::string& page, const std::string& start, const std::string& end) {
    const std::size_t b = page.find(start);
    if (b == std::string::npos) return {};
    const std::size_t e = page.find(end, b + start.size());
    return e == std::string::npos ? std::string() : page.substr(b + start.size(), e - b - start.size());
}

// The names in backquotes in a piece of text that match `name` (a pattern of one name).
inline std::set<std::string> quotedNames(const std::string& text, const std::string& name) {
    const std::regex quoted("`(" + name + ")`");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

}  // namespace quarn::test
