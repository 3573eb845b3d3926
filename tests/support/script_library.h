#pragma once
// The script library that the generated scripts carry, written out here line by line as
// the packages' documentation gives it, so that a test holds the generators' text against
// a copy of its own and never against the builders it checks.
#include <cstddef>
#include <string>
#include <vector>

namespace quarn::testing::library {

using Lines = std::vector<std::string>;

// The functions, each nesting level indented by one tab.
Lines checkRequiredFields();
Lines logException();
// StrToNum with its four comment lines before it.
Lines strToNum();
// The CloseLogFile task's script after its three header lines; `variable` is the local
// name of the stream.
Lines closeLogFile(const std::string& variable = "lLogFile");

// The three comment lines before a carried function: "' " and 78 hyphens,
// "' Function <name>", "'".
Lines banner(const std::string& function);

// The lines with each leading run of n tabs replaced by widths[n - 1] blanks (the last
// width for deeper levels); no widths leaves the tabs.
Lines indented(const Lines& lines, const std::vector<std::size_t>& widths);

// The library at the end of a transformation script: CheckRequiredFields, then
// LogException, each under its banner where the script has banners, indented as given.
struct Carried {
    bool checkRequiredFields = true;
    bool banners = true;
    std::vector<std::size_t> indent = {};
};
Lines carried(const Carried& c = {});

// Whether `part` stands in `lines` as a run of whole lines.
bool contains(const Lines& lines, const Lines& part);
// Whether `lines` end with `tail`.
bool endsWith(const Lines& lines, const Lines& tail);

}  // namespace quarn::testing::library
