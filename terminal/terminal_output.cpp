#include "terminal/terminal_output.h"

#include <iostream>

#include "model/printable.h"

namespace quarn::terminal {

void printLine(std::ostream& out, std::string_view line) { out << dts::printable(line) + '\n' << std::flush; }

std::string printableFields(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += '\t';
        row += dts::printable(fields[i]);
    }
    return row;
}

std::string missingArguments(const std::vector<std::string_view>& names) {
    std::string words;
    for (const auto name : names) {
        if (!words.empty()) words += ' ';
        words += name;
    }
    return names.size() == 1 ? "the argument " + words + " is missing" : "the arguments " + words + " are missing";
}

int usageError(std::string_view program, std::string_view what) {
    std::string line(program);
    line += ": ";
    line += what;
    line += " (";
    line += program;
    line += " --help tells more)";
    printLine(std::cerr, line);
    return 2;
}

}  // namespace quarn::terminal
