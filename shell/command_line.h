#pragma once
// The generators' command line: blank-separated options "/NAME:value"; a value in
// double quotes may hold blanks.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings.h"

namespace quarn::shell {

// An option that a generator tests after the common ones (the price generator's `/QUENDRA`),
// with its line of the generator's usage: the value's placeholder and what it gives.
struct ExtraOption {
    std::string_view name;
    TextField GeneratorSettings::*field;
    std::string_view valueName = "VALUE";
    std::string_view description = "";
};

// Fills the settings from the command line text, by the parser's rules: every blank
// separates tokens; a value that holds a double quote takes the following tokens up to
// and including the next one that holds a double quote, then loses its first and last
// character; keys are compared exactly; the last occurrence of an option wins.
// A quoted value that no later token closes ends at the last token.
void ParseCommandString(std::string_view commandLine, GeneratorSettings& settings,
                        const std::vector<ExtraOption>& extra = {});

// Whether the command line asks for the usage: a token that the parser reads as an
// option (not one that a quoted value takes in) is exactly "--help" or "-h".
bool AsksForHelp(std::string_view commandLine);
// Whether it asks for the version: such a token is exactly "--version".
bool AsksForVersion(std::string_view commandLine);

// An option that the parser ignores: its name (the text before the first colon; empty for
// an argument that starts with one), and the generator's option of that name written in
// other letters, if there is one ("/LOG" for "/log"), else empty.
struct IgnoredOption {
    std::string name;
    std::string_view meant;
};

// The options of the command line that the parser ignores with their values, in their
// order: every token read as an option whose name is none of the generator's (the common
// ones and `extra`), except the empty tokens that blanks in a row leave.
std::vector<IgnoredOption> IgnoredOptions(std::string_view commandLine, const std::vector<ExtraOption>& extra = {});

// An argument that the rebuilt command line cannot carry.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rebuilds the command line text from arguments that a shell has already split, as the
// command line of the program would read: joined by single blanks, the value of an
// argument that holds a blank and no double quote (the text after its first colon) put
// between double quotes, so that a value the user quoted for the shell survives; every
// other argument as it stands. So a value written in double quotes reads as the text
// between them, whether it arrives as one argument (`/LOG:"C:\my logs"`) or split at its
// blanks into several (`/LOG:"C:\my` `logs"`).
// A double quote that would make the parser read a value other than the text between a
// pair of quotes is refused with CommandLineError naming the option (never the value,
// which may be a password): a quoted value that would take in a following option of the
// generator (the common ones and `extra`), a quote that no later argument closes, a quote
// inside a value other than the pair around it, and a value that holds blanks and a quote
// other than one pair around all of it. A value of a known option that is not UTF-8 (which
// the stored package cannot hold) is refused too, named with its value escaped unless it is
// a password (an option whose name ends in PWD).
std::string commandLineFromArgs(int argc, const char* const* argv, const std::vector<ExtraOption>& extra = {});

}  // namespace quarn::shell
