#pragma once
// The generators' command line: blank-separated options "/NAME:value"; a value in
// double quotes may hold blanks.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings.h"

namespace quarn::shell {

// An option that a generator tests after the common ones (the price generator's `/QUENDRA`).
struct ExtraOption {
    std::string_view name;
    TextField GeneratorSettings::*field;
};

// Fills the settings from the command line text, by the parser's rules: every blank
// separates tokens; a value that holds a double quote takes the following tokens up to
// and including the next one that holds a double quote, then loses its first and last
// character; keys are compared exactly; the last occurrence of an option wins.
// A quoted value that no later token closes ends at the last token.
void ParseCommandString(std::string_view commandLine, GeneratorSettings& settings,
                        const std::vector<ExtraOption>& extra = {});

// An argument that the rebuilt command line cannot carry.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rebuilds the command line text from arguments the shell has already split: joined by
// single blanks, the value of an argument that holds a blank (the text after its first
// colon) put between double quotes, so that a value the user quoted survives the shell.
// A value already written between double quotes, with a blank inside and no other quote,
// is passed as it stands. Any other value that holds a double quote would end or open a
// quoted value of the line and swallow or split the options around it: CommandLineError,
// naming the option (never the value, which may be a password).
std::string commandLineFromArgs(int argc, const char* const* argv);

}  // namespace quarn::shell
