#pragma once
// Passwords are read from the terminal without echo, or as one line of standard input;
// never from the argument list, where other users of the machine could see them.
#include <string>

namespace quarn::tools {

// Prompts on the terminal (standard error) when standard input is one; otherwise reads
// one line of standard input. Throws std::runtime_error when no line can be read.
std::string readPassword(const std::string& prompt);
// The first line of a file (a file that others cannot read, such as one made with umask 077).
std::string readPasswordFile(const std::string& path);

}  // namespace quarn::tools
