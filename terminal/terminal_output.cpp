#include "terminal/terminal_output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "model/printable.h"

namespace quarn::terminal {

namespace {

// Standard output as the programs write it: a buffer of its own, written to descriptor 1 when
// it is full or flushed, which keeps the error of the first write that failed. What cannot be
// written is dropped, and so is all output after it: the stream is failed from then on.
class CheckedOutput final : public std::streambuf {
public:
    CheckedOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }
    // Writes what is buffered; false when that or an earlier write failed.
    bool drain() {
        for (const char* at = pbase(); at < pptr() && error_ == 0;) {
            const ssize_t n = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            else at += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    char buffer_[65536];
    int error_ = 0;
};

struct StandardOutput {
    std::string program;
    ReaderGone readerGone = ReaderGone::Fails;
    CheckedOutput* buffer = nullptr;  // set by checkStandardOutput; lives to the process's end
};

StandardOutput& standardOutput() {
    static StandardOutput output;
    return output;
}

// The reason that the output failed for, or 0: an output whose reader has gone counts only
// where the program says so.
int outputError(const StandardOutput& out, int error) {
    return error == EPIPE && out.readerGone == ReaderGone::Ignored ? 0 : error;
}

}  // namespace

void checkStandardOutput(std::string_view program, ReaderGone readerGone) {
    StandardOutput& out = standardOutput();
    out.program = program;
    out.readerGone = readerGone;
    // Never destroyed: std::cout may be flushed after main, as the process ends.
    if (!out.buffer) out.buffer = new CheckedOutput;
    std::cout.rdbuf(out.buffer);
    if (isatty(STDOUT_FILENO)) std::cout << std::unitbuf;
}

bool standardOutputFailed() {
    const StandardOutput& out = standardOutput();
    return out.buffer && out.buffer->error() != 0;
}

int finishStandardOutput(int status) {
    StandardOutput& out = standardOutput();
    if (!out.buffer) return status;
    std::cout.flush();
    int error = outputError(out, out.buffer->error());
    // Closing tells what a file system reports only then; standard output not open at all
    // failed its first write already, if there was one.
    if (::close(STDOUT_FILENO) != 0 && error == 0 && errno != EBADF) error = outputError(out, errno);
    if (error == 0) return status;
    printLine(std::cerr, out.program + ": the output could not be written to standard output: " + std::strerror(error));
    return status == 0 ? 1 : status;
}

void tellNoMemory(std::string_view program, std::string_view what) noexcept {
    static constexpr std::string_view kThe = ": the ", kEnded = " ended: the machine gave it no more memory\n";
    iovec parts[] = {{const_cast<char*>(program.data()), program.size()},
                     {const_cast<char*>(kThe.data()), kThe.size()},
                     {const_cast<char*>(what.data()), what.size()},
                     {const_cast<char*>(kEnded.data()), kEnded.size()}};
    [[maybe_unused]] const auto written = ::writev(STDERR_FILENO, parts, 4);
}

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

std::string optionValue(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) throw UsageError("the option " + option + " needs a value");
    const std::string& value = args[i + 1];
    if (value.empty()) throw UsageError("the option " + option + " is given an empty value");
    if (value.starts_with("--") && value.size() > 2)
        throw UsageError("the option " + option + " needs a value, not the option " + value);
    ++i;
    return value;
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
