// Errors: the language's error texts, the compile and run-time errors, and raise.
#include "internal.h"

namespace vbs {

std::string errorText(std::int32_t n) {
    switch (n) {
        case 5: return "Invalid procedure call or argument";
        case 6: return "Overflow";
        case 7: return "Out of memory";
        case 9: return "Subscript out of range";
        case 10: return "This array is fixed or temporarily locked";
        case 11: return "Division by zero";
        case 13: return "Type mismatch";
        case 14: return "Out of string space";
        case 17: return "Can't perform requested operation";
        case 28: return "Out of stack space";
        case 35: return "Sub or Function not defined";
        case 51: return "Internal error";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 54: return "Bad file mode";
        case 55: return "File already open";
        case 57: return "Device I/O error";
        case 58: return "File already exists";
        case 61: return "Disk full";
        case 62: return "Input past end of file";
        case 67: return "Too many files";
        case 68: return "Device unavailable";
        case 70: return "Permission denied";
        case 71: return "Disk not ready";
        case 74: return "Can't rename with different drive";
        case 75: return "Path/File access error";
        case 76: return "Path not found";
        case 91: return "Object variable not set";
        case 92: return "For loop not initialized";
        case 94: return "Invalid use of Null";
        case 424: return "Object required";
        case 429: return "ActiveX component can't create object";
        case 430: return "Class doesn't support Automation";
        case 438: return "Object doesn't support this property or method";
        case 440: return "Automation error";
        case 445: return "Object doesn't support this action";
        case 448: return "Named argument not found";
        case 449: return "Argument not optional";
        case 450: return "Wrong number of arguments or invalid property assignment";
        case 451: return "Object not a collection";
        case 458: return "Variable uses an Automation type not supported in VBScript";
        case 500: return "Variable is undefined";
        case 501: return "Illegal assignment";
        case 1001: return "Out of memory";
        case 1002: return "Syntax error";
        case 1003: return "Expected ':'";
        case 1005: return "Expected '('";
        case 1006: return "Expected ')'";
        case 1007: return "Expected ']'";
        case 1010: return "Expected identifier";
        case 1011: return "Expected '='";
        case 1012: return "Expected 'If'";
        case 1013: return "Expected 'To'";
        case 1014: return "Expected 'End'";
        case 1015: return "Expected 'Function'";
        case 1016: return "Expected 'Sub'";
        case 1017: return "Expected 'Then'";
        case 1018: return "Expected 'Wend'";
        case 1019: return "Expected 'Loop'";
        case 1020: return "Expected 'Next'";
        case 1021: return "Expected 'Case'";
        case 1022: return "Expected 'Select'";
        case 1023: return "Expected expression";
        case 1024: return "Expected statement";
        case 1025: return "Expected end of statement";
        case 1026: return "Expected integer constant";
        case 1027: return "Expected 'While' or 'Until'";
        case 1028: return "Expected 'While', 'Until' or end of statement";
        case 1030: return "Identifier too long";
        case 1031: return "Invalid number";
        case 1032: return "Invalid character";
        case 1033: return "Unterminated string constant";
        case 1038: return "'loop' without 'do'";
        case 1039: return "Invalid 'exit' statement";
        case 1040: return "Invalid 'for' loop control variable";
        case 1041: return "Name redefined";
        case 1042: return "Must be first statement on the line";
        case 1044: return "Cannot use parentheses when calling a Sub";
        case 1045: return "Expected literal constant";
        case 1046: return "Expected 'In'";
        case 1055: return "Unexpected 'Next'";
        default: return "Unknown runtime error";
    }
}

Error::Error(std::int32_t number, std::string description, int line, int column, std::string what)
    : std::runtime_error(std::move(what)), number_(number), description_(std::move(description)), line_(line),
      column_(column) {}

SyntaxError::SyntaxError(std::int32_t number, std::string description, int line, int column,
                         const std::string& scriptName)
    : Error(number, description, line, column,
            scriptName + "(" + std::to_string(line) + "," + std::to_string(column) + "): compilation error " +
                std::to_string(number) + ": " + description) {}

Interrupted::Interrupted(bool pastDeadline)
    : std::runtime_error(pastDeadline ? "the script ran past its deadline" : "the script was stopped"),
      pastDeadline_(pastDeadline) {}

namespace {
std::string runtimeWhat(std::int32_t number, const std::string& desc, int line, const std::string& scriptName,
                        const std::string& detail) {
    std::string w;
    if (line > 0) w = (scriptName.empty() ? std::string("script") : scriptName) + "(" + std::to_string(line) + "): ";
    w += "run-time error " + std::to_string(number) + ": " + desc;
    if (!detail.empty()) w += ": '" + detail + "'";
    for (auto& c : w)
        if (c == '\n' || c == '\r') c = ' ';
    return w;
}
}  // namespace

RuntimeError::RuntimeError(std::int32_t number, std::string description, int line, std::string scriptName,
                           std::string detail_)
    : Error(number, description, line, 0, runtimeWhat(number, description, line, scriptName, detail_)),
      detail(std::move(detail_)) {}

RuntimeError RuntimeError::withLine(int line, const std::string& scriptName) const {
    RuntimeError e(number(), description(), line, scriptName, detail);
    e.source = source;
    return e;
}

void raise(std::int32_t number, std::string_view detail) {
    throw RuntimeError(number, errorText(number), 0, {}, std::string(detail));
}

}  // namespace vbs
