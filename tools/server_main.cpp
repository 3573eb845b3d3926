// quarn_server: creates and inspects an embedded server folder.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "store/server.h"
#include "terminal/password_input.h"
#include "terminal/process_start.h"
#include "terminal/terminal_output.h"
#include "terminal/version.h"
#include "tools/lock_wait_notice.h"
#include "tools/machine_time.h"
#include "tsql/database.h"

namespace {

// The text of a table script; a file that cannot be read is named with the system's reason.
std::string readScriptFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error) throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    return text;
}

// The JSON text with each C1 control character (U+0080 to U+009F, which a terminal may take
// for a command) written as its \u escape. JSON escapes the other control characters
// already; the C1 ones it writes as they are. They stand only inside strings, where the
// escape reads as the same character.
std::string withC1Escaped(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (static_cast<unsigned char>(json[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(next));
            out += code;
            ++i;
        } else {
            out += json[i];
        }
    }
    return out;
}

using quarn::store::Server;
using quarn::terminal::printLine;
using quarn::terminal::UsageError;

// A new login's password, or one line naming what cannot be done with `what` and why.
std::string newPassword(const std::string& prompt, const std::string& what) {
    try {
        return quarn::terminal::readNewPassword(prompt);
    } catch (const quarn::terminal::NewPasswordError& e) {
        throw std::runtime_error(what + ": " + e.what());
    }
}

// What the operator should know about a database's file (keys to mend), on standard error.
void printNotices(const tsql::Database& db) {
    for (const auto& line : db.notices()) printLine(std::cerr, "quarn_server: " + line);
}

// What a command runs with: the command and its arguments without its options, the options
// given (with their values), and the file of --password-file (empty: none).
struct Invocation {
    const std::vector<std::string>& a;
    const std::map<std::string, std::string>& options;
    std::string passwordFile;

    // LOGIN's password: from the file of --password-file, or as passwords are read.
    std::string loginPassword(const std::string& prompt) const {
        return quarn::terminal::readLoginPassword("quarn_server", prompt, passwordFile);
    }
};

// Each command checks what needs no password (the folder, the names, the files) before it
// asks for one.

int createServer(const Invocation& in) {
    const auto& a = in.a;
    Server::checkCanCreate(a[1], a[2]);
    const std::string cannot = "cannot create server '" + a[1] + "' with login '" + a[2] + "'";
    std::string pwd = in.passwordFile.empty() ? newPassword("Password for " + a[2] + ": ", cannot)
                                              : in.loginPassword("Password for " + a[2] + ": ");
    if (pwd.empty()) throw std::runtime_error(cannot + ": the password in " + in.passwordFile + " is empty");
    Server::create(a[1], a[2], pwd);
    quarn::terminal::erase(pwd);
    printLine(std::cout, "created server " + a[1] + " with login " + a[2]);
    return 0;
}

int addLogin(const Invocation& in) {
    const auto& a = in.a;
    const bool administrator = in.options.contains("--admin");
    Server server(a[1]);
    Server::checkLoginName(a[3]);
    std::string pwd = in.loginPassword("Password for " + a[2] + ": ");
    std::string newPwd = newPassword("Password for the new login " + a[3] + ": ", "cannot add login '" + a[3] + "'");
    server.addLogin(a[2], pwd, a[3], newPwd, administrator);
    quarn::terminal::erase(pwd);
    quarn::terminal::erase(newPwd);
    printLine(std::cout, "added login " + a[3] + (administrator ? ", an administrator" : ""));
    return 0;
}

int listPackages(const Invocation& in) {
    Server server(in.a[1], Server::Opening::ToRead);
    std::string lines;
    for (const auto& p : server.listPackages())
        lines += quarn::terminal::printableFields({p.name, p.versionId, p.createDate, p.owner}) + '\n';
    std::cout << lines;
    return 0;
}

int showPackage(const Invocation& in) {
    const auto& a = in.a;
    Server server(a[1], Server::Opening::ToRead);
    std::optional<std::string> version;
    if (a.size() == 4) version = a[3];
    std::cout << withC1Escaped(server.showPackage(a[2], version).dump(2)) << '\n';
    return 0;
}

int createDatabase(const Invocation& in) {
    const auto& a = in.a;
    Server server(a[1]);
    // A database name that no database can have is named before the prompt.
    (void)tsql::databaseExists(a[1], a[3]);
    std::vector<std::string> scripts;
    for (std::size_t i = 4; i < a.size(); ++i) {
        scripts.push_back(readScriptFile(a[i]));
    }
    std::string pwd = in.loginPassword("Password for " + a[2] + ": ");
    server.checkAdministrator(a[2], pwd, "create databases");
    quarn::terminal::erase(pwd);
    // The files run as one transaction: a file that fails (a key that rows of an existing
    // table already break, say) leaves the database as it was before the command.
    tsql::Database db(a[1], a[3], tsql::Database::Mode::CreateIfMissing);
    printNotices(db);
    db.begin();
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        try {
            db.executeScript(scripts[i]);
        } catch (const std::exception& e) {
            db.rollback();
            throw std::runtime_error(a[i + 4] + ": " + e.what() + "; nothing was changed");
        }
    }
    db.commit();
    printLine(std::cout, "database " + a[3] + " on " + a[1] + ": ran " + std::to_string(a.size() - 4) + " file(s)");
    return 0;
}

int query(const Invocation& in) {
    const auto& a = in.a;
    Server server(a[1]);
    if (!tsql::databaseExists(a[1], a[3]))
        throw std::runtime_error("database " + a[3] + " does not exist on server " + a[1]);
    std::string pwd = in.loginPassword("Password for " + a[2] + ": ");
    server.checkLogin(a[2], pwd);
    quarn::terminal::erase(pwd);
    tsql::Database db(a[1], a[3]);
    printNotices(db);
    tsql::Statement st(db, a[4]);
    // Each row is printed as it is read, so that a result of any size takes the memory of
    // one row; the header before the first row, since IF names the columns of its SELECT
    // only once that has run. A statement that fails on a later row leaves the rows
    // before it printed, and its error ends the command with status 1. Output that
    // cannot be written stops the reading.
    // TAB separates the columns; a value's own control characters are escaped.
    std::vector<std::string> fields;
    const auto printFields = [&] { std::cout << quarn::terminal::printableFields(fields) << '\n'; };
    const auto header = [&] {
        fields.clear();
        for (int c = 0; c < st.columnCount(); ++c) fields.push_back(st.columnName(c));
        printFields();
    };
    bool rows = false;
    while (!quarn::terminal::standardOutputFailed() && st.step()) {
        if (!rows) header();
        rows = true;
        fields.clear();
        for (int c = 0; c < st.columnCount(); ++c) {
            tsql::Value v = st.column(c);
            fields.push_back(v.isNull() ? "NULL" : v.toString());
        }
        printFields();
    }
    if (rows) return 0;
    if (st.columnCount() > 0) header();
    else if (!db.noCount()) std::cout << st.rowsAffected() << " row(s) affected\n";
    return 0;
}

// Each command with its arguments, the options that it takes, what it does as --help tells
// it, and what runs it. The usage that --help prints and the line of a usage error are made
// from here, and the command line is dispatched from here.
struct Command {
    std::string_view name;
    std::size_t minArgs, maxArgs;  // the arguments after the command's name
    std::vector<std::string_view> arguments;  // their names: those beyond minArgs are optional, the
                                              // last one repeats where maxArgs is SIZE_MAX
    std::vector<std::string_view> options;  // --password-file takes a value (FILE), the others none
    std::string_view help;  // what the command does, its lines as --help breaks them
    int (*run)(const Invocation& in);
};

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"create", 2, 2, {"SERVER", "LOGIN"}, {"--password-file"},
         "create a server folder with its first login, its\nadministrator", createServer},
        {"add-login", 3, 3, {"SERVER", "LOGIN", "NEWLOGIN"}, {"--admin", "--password-file"},
         "add a login (as LOGIN, an administrator); with --admin\nthe new login is an administrator too", addLogin},
        {"list", 1, 1, {"SERVER"}, {}, "list the stored packages and their versions", listPackages},
        {"show", 2, 3, {"SERVER", "PACKAGE", "VERSIONID"}, {}, "print a stored package as JSON, secrets masked",
         showPackage},
        {"create-db", 4, SIZE_MAX, {"SERVER", "LOGIN", "DATABASE", "FILE.sql"}, {"--password-file"},
         "create a database (if missing) and run T-SQL files in it\n(as LOGIN, an administrator)", createDatabase},
        {"query", 4, 4, {"SERVER", "LOGIN", "DATABASE", "SQL"}, {"--password-file"},
         "run one T-SQL statement and print its rows (TAB between\ncolumns, NULL for a null, a header line of column "
         "names)",
         query},
    };
    return all;
}

bool takesValue(std::string_view option) { return option == "--password-file"; }

// The command as --help shows it: its arguments, and its options that take no value (the
// help's last lines tell of --password-file).
std::string synopsis(const Command& c) {
    std::string line = "quarn_server " + std::string(c.name);
    for (std::size_t i = 0; i < c.arguments.size(); ++i) {
        const std::string name = std::string(c.arguments[i]) + (c.maxArgs == SIZE_MAX && i + 1 == c.arguments.size() ? "..." : "");
        line += i < c.minArgs ? " " + name : " [" + name + "]";
    }
    for (const auto option : c.options)
        if (!takesValue(option)) line += " [" + std::string(option) + "]";
    return line;
}

// The command's usage as a usage error names it: its synopsis and the options with a value.
std::string usageLine(const Command& c) {
    std::string line = synopsis(c);
    for (const auto option : c.options)
        if (takesValue(option)) line += " [" + std::string(option) + " FILE]";
    return line;
}

// A line of --help: what is typed, and beside it from the 49th column (or below it, where it
// is longer) what it does.
std::string helpEntry(const std::string& typed, std::string_view what) {
    constexpr std::size_t column = 48;
    std::string entry = "  " + typed;
    if (entry.size() + 2 <= column) entry.append(column - entry.size(), ' ');
    else entry += "\n" + std::string(column, ' ');
    for (const char c : what) entry += c == '\n' ? "\n" + std::string(column, ' ') : std::string(1, c);
    return entry + "\n";
}

std::string usageText() {
    std::string text = "usage:\n";
    for (const auto& c : commands()) text += helpEntry(synopsis(c), c.help);
    text += helpEntry("quarn_server --help", "print this");
    text += helpEntry("quarn_server --version", "print the version of Quarn");
    return text +
           "Passwords are read from the terminal or from standard input, one line each; with --password-file FILE,\n"
           "LOGIN's password (for create, the new server's first login's) is the first line of FILE. The password\n"
           "of a new login (create, add-login) may not be empty; typed on a terminal, it is asked twice.\n";
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// An argument written as an option: "--name", or "-" and one letter. A statement of
// `query` starts with "--" only as a comment, which holds a blank or a line break.
bool looksLikeOption(const std::string& arg) {
    if (arg.starts_with("--")) return arg.size() > 2 && arg.find_first_of(" \t\r\n") == std::string::npos;
    return arg.size() == 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1]));
}

// The command line checked before any password is read: a known command, the options it
// takes, and the number of its arguments. Returns the exit status of a command line that
// goes no further, or -1 when the command runs; `command` receives the command, `plain`
// its arguments without its options, `given` its options with their values (empty for one
// that takes none). A usage error is thrown as UsageError.
int checkCommandLine(const std::vector<std::string>& a, std::vector<std::string>& plain,
                     std::map<std::string, std::string>& given, const Command*& command) {
    std::string names;
    for (const auto& c : commands()) names += (names.empty() ? "" : ", ") + std::string(c.name);
    if (a.empty()) throw UsageError("no command given; the commands: " + names);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asksForHelp(a[i])) {
            std::cout << usageText();
            return 0;
        }
        if (takesValue(a[i])) ++i;  // its value is a file, whatever its name
    }
    if (std::find(a.begin(), a.end(), "--version") != a.end()) {
        std::cout << quarn::terminal::versionText("quarn_server");
        return 0;
    }
    command = nullptr;
    for (const auto& c : commands())
        if (c.name == a[0]) command = &c;
    if (!command)
        throw UsageError((looksLikeOption(a[0]) ? "unknown option " : "unknown command ") + a[0] +
                         "; the commands: " + names);
    for (std::size_t i = 1; i < a.size(); ++i) {
        // The statement of `query` is its last argument, whatever it starts with.
        const bool statement = command->name == "query" && plain.size() == 3 && !takesValue(a[i]);
        if (!statement && looksLikeOption(a[i])) {
            if (std::find(command->options.begin(), command->options.end(), a[i]) == command->options.end())
                throw UsageError(std::string(command->name) + ": unknown option " + a[i] + "; usage: " + usageLine(*command));
            const std::string& option = a[i];
            try {
                given[option] = takesValue(option) ? quarn::terminal::optionValue(a, i) : std::string();
            } catch (const UsageError& e) {
                throw UsageError(std::string(command->name) + ": " + e.what() + "; usage: " + usageLine(*command));
            }
        } else {
            plain.push_back(a[i]);
        }
    }
    const std::string usage = "; usage: " + usageLine(*command);
    if (plain.size() < command->minArgs)
        throw UsageError(std::string(command->name) + ": " +
                         quarn::terminal::missingArguments(std::vector<std::string_view>(
                             command->arguments.begin() + static_cast<std::ptrdiff_t>(plain.size()),
                             command->arguments.begin() + static_cast<std::ptrdiff_t>(command->minArgs))) +
                         usage);
    if (plain.size() > command->maxArgs)
        throw UsageError(std::string(command->name) + ": unexpected argument " + plain[command->maxArgs] + usage);
    return -1;
}

int run(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    std::map<std::string, std::string> options;
    const Command* command = nullptr;
    if (const int status = checkCommandLine(args, rest, options, command); status >= 0) return status;
    // The command, then its arguments without its options.
    std::vector<std::string> a = {args[0]};
    a.insert(a.end(), rest.begin(), rest.end());
    quarn::tools::tellLockWaits("quarn_server", a[1]);
    const std::string passwordFile = options.contains("--password-file") ? options["--password-file"] : std::string();
    return command->run({a, options, passwordFile});
}

int exitStatus(const std::vector<std::string>& args) {
    try {
        return run(args);
    } catch (const UsageError& e) {
        return quarn::terminal::usageError("quarn_server", e.what());
    } catch (const std::bad_alloc&) {
        quarn::terminal::tellNoMemory("quarn_server", "command");
        return 1;
    } catch (const std::exception& e) {
        printLine(std::cerr, std::string("quarn_server: ") + e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream gets the null device. A file that grows past the size limit of
    // the process (`ulimit -f`) fails its write as a full disk does, so that the command fails
    // in one line and leaves nothing half-made, instead of the signal ending it midway.
    quarn::terminal::openClosedStreamsOnNullAndIgnoreSigxfsz();
    quarn::terminal::keepSecretsOutOfCoreDumps();
    quarn::tools::useTheMachinesTimeZone();  // GETDATE in a query reads the machine's clock, as in a run
    quarn::terminal::checkStandardOutput("quarn_server");
    return quarn::terminal::finishStandardOutput(exitStatus(std::vector<std::string>(argv + 1, argv + argc)));
}
