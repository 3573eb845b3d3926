#pragma once
// The script library that the generated scripts carry, written out here line by line as
// the packages' documentation gives it, so that a test holds the generators' text against
// a copy of its own and never against the builders it checks. LogException is not copied here:
// the tests read it from the product (shell::logExceptionFunction), and the reviewed stored
// packages (tests/<job>/stored/) hold its text.
#include <string>
#include <vector>

namespace quarn::testing::library {

using Lines = std::vector<std::string>;

// The functions, each nesting level indented by one tab.
Lines checkRequiredFields();
// StrToNum with its four comment lines before it.
Lines strToNum();
// The CloseLogFile task's script after its three header lines; `variable` is the local
// name of the stream.
Lines closeLogFile(const std::string& variable = "lLogFile");

}  // namespace quarn::testing::library
