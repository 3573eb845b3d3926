#pragma once
// Where the programs write their lines: every line that can carry text from outside (ERP
// values; package, step, file and folder names) passes through here, its control characters
// escaped, so that such text can neither forge a line of its own nor steer the terminal.
// Files that the packages write (exception files, logs) keep their bytes: they are data.
// Standard output is checked to its end: a program whose output was not written whole (a full
// disk, /dev/full) says so in one line and fails.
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

// The value of the option args[i], one that takes a value; `i` moves on to it. A command line
// that ends after the option, an empty value, or another option in the place of the value
// ("--password-file --exchange X": the file was forgotten) is a UsageError that names the
// option: "the option --archive needs a value", "the option --archive is given an empty
// value", "the option --password-file needs a value, not the option --exchange". A value
// that begins with "--" is written with its folder: ./--NAME.
std::string optionValue(const std::vector<std::string>& args, std::size_t& i);

// What a program does when a write to its standard output fails because the reader has gone
// (a pager that quit, `| head`): fail as for any other failed write, or drop the output and
// keep its exit status (a run, whose output is for watching).
enum class ReaderGone { Fails, Ignored };

// Sends std::cout through a buffer of this program to standard output, which keeps the reason
// of the first write that failed; from then on the output is dropped. On a terminal each
// output operation reaches it at once. Called once, first thing in main; `program` names the
// program in the line of finishStandardOutput.
void checkStandardOutput(std::string_view program, ReaderGone readerGone = ReaderGone::Fails);

// Whether a write to standard output has failed: the program need not produce more of it.
bool standardOutputFailed();

// Flushes and closes standard output. When a write to it or its close failed, prints one
// line on standard error, "PROGRAM: the output could not be written to standard output:
// REASON", and returns `status`, or 1 where that is 0; otherwise returns `status`.
int finishStandardOutput(int status);

// The one line of a program that found no memory left, "PROGRAM: the WHAT ended: the machine
// gave it no more memory", written without allocating.
void tellNoMemory(std::string_view program, std::string_view what) noexcept;

// Reports a usage error on standard error in one line, "PROGRAM: WHAT (PROGRAM --help tells
// more)", and returns its exit status, 2.
int usageError(std::string_view program, std::string_view what);

}  // namespace quarn::terminal
