// quarn_vbs FILE.vbs: runs a standalone script. WScript.Echo prints a line on
// stdout; a syntax or run-time error prints one line on stderr and exits with 1.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "terminal/process_start.h"
#include "terminal/terminal_output.h"
#include "terminal/version.h"
#include "vbs/host_members.h"
#include "vbs/vbs.h"

namespace {

namespace terminal = quarn::terminal;

// The WScript object of a standalone script: Echo prints its arguments on one line of standard
// output, separated by a blank (Null as "Null"); Quit ends the program with the status given
// (0 without one).
class WScript final : public vbs::TableObject<WScript> {
public:
    std::string typeName() const override { return "Object"; }
    static const vbs::HostMembers<WScript>& members() {
        using Args = std::span<vbs::Value>;
        static const vbs::HostMembers<WScript> table{
            {"Echo", 0, SIZE_MAX, [](WScript&, vbs::Context&, Args args, bool) { return echo(args); }},
            {"Quit", 0, 1, [](WScript&, vbs::Context&, Args args, bool) -> vbs::Value {
                 std::exit(terminal::finishStandardOutput(args.empty() ? 0 : static_cast<int>(args[0].toLong())));
             }},
        };
        return table;
    }

private:
    static vbs::Value echo(std::span<vbs::Value> args) {
        std::string line;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i) line += ' ';
            line += args[i].isNull() ? std::string("Null") : args[i].toString();
        }
        std::cout << line << '\n';
        return {};
    }
};

}  // namespace

constexpr const char* kUsage =
    "usage: quarn_vbs FILE.vbs\n"
    "Runs a standalone VBScript file. WScript.Echo prints a line on standard output, WScript.Quit N ends\n"
    "with status N; a syntax or run-time error prints one line on standard error and ends with status 1.\n"
    "  --help, -h    print this\n"
    "  --version     print the version of Quarn\n";

namespace {

int exitStatus(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::cout << terminal::versionText("quarn_vbs");
            return 0;
        }
    }
    // A script whose name starts with "-" is named with its folder: ./-name.vbs.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("-") && arg.size() > 1) return terminal::usageError("quarn_vbs", "unknown option " + arg);
    }
    if (argc < 2)
        return terminal::usageError("quarn_vbs", terminal::missingArguments({"FILE.vbs"}) + "; usage: quarn_vbs FILE.vbs");
    if (argc > 2)
        return terminal::usageError("quarn_vbs", std::string("unexpected argument ") + argv[2] +
                                    " after FILE.vbs; usage: quarn_vbs FILE.vbs");
    errno = 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        // The file's name, as the error below, is shown with its control characters escaped.
        terminal::printLine(std::cerr, std::string("quarn_vbs: cannot open script file '") + argv[1] + "'" +
                            (errno ? std::string(": ") + std::strerror(errno) : std::string()));
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        auto script = vbs::Script::compile(text.str(), argv[1]);
        vbs::Context ctx(script);
        ctx.define("WScript", vbs::Value(std::make_shared<WScript>()));
        ctx.start();
    } catch (const std::exception& e) {
        terminal::printLine(std::cerr, e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream gets the null device, so that a file that the script opens never
    // takes its number; a file written past `ulimit -f` fails the script's write in one line.
    terminal::openClosedStreamsOnNullAndIgnoreSigxfsz();
    terminal::checkStandardOutput("quarn_vbs");
    return terminal::finishStandardOutput(exitStatus(argc, argv));
}
