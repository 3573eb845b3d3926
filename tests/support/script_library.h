#pragma once
// The script library that the generated scripts carry, written out here line by line as
// the packages' documentation gives it, so that a test holds the generators' text against
// a copy of its own and never against the builders it checks.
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

}  // namespace quarn::testing::library
