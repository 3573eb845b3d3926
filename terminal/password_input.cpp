#include "terminal/password_input.h"

#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "model/printable.h"
#include "terminal/terminal_output.h"

namespace quarn::terminal {

namespace {

bool onTerminal() { return isatty(STDIN_FILENO) != 0; }

// The signals that end a program at a prompt: from the keyboard (Ctrl-C, Ctrl-\), from kill,
// and the terminal hanging up.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The terminal's settings before the echo went off, for the signal handler.
termios savedTerminal{};

// Gives the terminal its echo back and ends the program as the signal asks: the handler is
// reset to the default as it runs (SA_RESETHAND), and the signal raised again is delivered
// once the handler returns. Only async-signal-safe calls.
extern "C" void restoreTerminalAndEnd(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    const ssize_t written = write(STDERR_FILENO, "\n", 1);
    (void)written;
    raise(signal);
}

// The terminal without echo while a password is typed, given back when the reading ends,
// whether by a line, an error or a signal.
class EchoOff {
public:
    EchoOff() {
        tcgetattr(STDIN_FILENO, &savedTerminal);
        struct sigaction handler{};
        handler.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            sigaction(kEndingSignals[i], nullptr, &before_[i]);
            // A signal that the program's caller set to be ignored stays ignored.
            if (before_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &handler, nullptr);
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~EchoOff() {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &before_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction before_[std::size(kEndingSignals)]{};
};

// The longest password line taken, in bytes (a terminal's line holds no more): a longer line,
// such as what a device like /dev/zero gives without end, is refused once that many bytes have
// come without a line break, instead of being read on.
constexpr std::size_t kLongestPassword = 4096;

// The end of the line that refuses such a line.
std::string runsOn() {
    return "the line runs on past " + std::to_string(kLongestPassword) + " bytes, longer than any password";
}

// One line of standard input, without its line break, read a byte at a time from the file
// descriptor itself: never a byte past the line break, so that each password read takes
// exactly its own line, and what stands after it stays on standard input for the next read
// of this program or for the next program that reads the same pipe or file. A buffered
// stream would take in as much as the pipe or file holds at once. False when standard
// input ends before any byte of the line; a line that ends without its line break counts.
bool readLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            erase(line);
            throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(error));
        }
        if (n == 0) return any;
        any = true;
        if (c == '\n') return true;
        if (line.size() >= kLongestPassword) {
            erase(line);
            throw std::runtime_error("cannot read a password from standard input: " + runsOn());
        }
        line += c;
    }
}

}  // namespace

void keepSecretsOutOfCoreDumps() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void erase(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

std::string readPassword(const std::string& prompt) {
    std::string line;
    bool ok = false;
    if (onTerminal()) {
        // Echo goes off before the prompt shows: what is typed after the prompt is never shown.
        EchoOff echoOff;
        // The prompt names a login or a package's global variable: shown printable.
        std::cerr << dts::printable(prompt) << std::flush;
        ok = readLine(line);
        std::cerr << '\n';
    } else {
        ok = readLine(line);
    }
    if (!ok) {
        // The prompt without its closing ": ", as the line names what was asked for.
        std::string asked = prompt;
        while (!asked.empty() && (asked.back() == ' ' || asked.back() == ':')) asked.pop_back();
        throw std::runtime_error("no password given: standard input ended before the line of '" + asked + "'");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string readNewPassword(const std::string& prompt) {
    std::string password = readPassword(prompt);
    if (password.empty()) throw NewPasswordError("the password typed is empty");
    // A password typed without echo is asked twice, so that a slip of the finger does not
    // become a password that nobody knows.
    if (onTerminal()) {
        std::string again = readPassword("Type it again: ");
        const bool same = again == password;
        erase(again);
        if (!same) {
            erase(password);
            throw NewPasswordError("the two passwords typed differ");
        }
    }
    return password;
}

std::string readPasswordFile(const std::string& path, std::string& warning) {
    warning.clear();
    const std::string what = "cannot read a password from " + path + ": ";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) throw std::runtime_error(what + std::strerror(errno));
    struct stat st{};
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        warning = "warning: the password file " + path + " may be read or changed by others (mode " + mode +
                  "); chmod 600 " + path;
    }
    std::string line;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
        if (line.size() >= kLongestPassword) {
            erase(line);
            std::fclose(file);
            throw std::runtime_error(what + runsOn());
        }
        line += static_cast<char>(c);
    }
    const int error = std::ferror(file) ? errno : 0;
    const bool empty = c == EOF && line.empty() && !error;
    std::fclose(file);
    if (error) throw std::runtime_error(what + std::strerror(error));
    if (empty) throw std::runtime_error(what + "the file is empty");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string readLoginPassword(std::string_view program, const std::string& prompt, const std::string& passwordFile) {
    if (passwordFile.empty()) return readPassword(prompt);
    std::string warning;
    std::string password = readPasswordFile(passwordFile, warning);
    if (!warning.empty()) printLine(std::cerr, std::string(program) + ": " + warning);
    return password;
}

}  // namespace quarn::terminal
