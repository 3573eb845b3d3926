#pragma once
// Where the programs write their lines: every line that can carry text from outside (ERP
// values; package, step, file and folder names) passes through here, its control characters
// escaped, so that such text can neither forge a line of its own nor steer the terminal.
// Files that the packages write (exception files, logs) keep their bytes: they are data.
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::terminal {

// Writes the line with its control characters escaped (dts::printable), then a line break.
void printLine(std::ostream& out, std::string_view line);

// One row of fields separated by TAB, each field escaped: the TABs between them are the format,
// a field's own TAB or line break is escaped. No line break at the end.
std::string printableFields(const std::vector<std::string>& fields);

// A command line that the program cannot take: an unknown word, a missing argument, an option
// without its value. Its text names the word or the argument.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words of a usage error that names the arguments a command line lacks, in their order:
// "the argument PACKAGE is missing", "the arguments LOGIN DATABASE are missing".
std::string missingArguments(const std::vector<std::string_view>& names);

// Reports a usage error on standard error in one line, "PROGRAM: WHAT (PROGRAM --help tells
// more)", and returns its exit status, 2.
int usageError(std::string_view program, std::string_view what);

}  // namespace quarn::terminal
