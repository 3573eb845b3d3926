#include "runner/flat_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quarn::runner {

std::string hostPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// The template's delimiters, where a connection gives none.
FlatFileFormat withDefaults(FlatFileFormat format) {
    if (format.rowDelimiter.empty()) format.rowDelimiter.assign({'\r', '\n'});
    if (format.columnDelimiter.empty()) format.columnDelimiter.assign(1, '\t');
    return format;
}

std::runtime_error fileError(const char* what, const std::string& path, int error) {
    return std::runtime_error(std::string("cannot ") + what + " the source file '" + path + "': " + std::strerror(error));
}

// A qualified field from its opening qualifier at row[i]: appends its text (a doubled
// qualifier is one qualifier of the data) and moves i behind the closing qualifier.
// Returns false when no qualifier closes the field before the row ends.
// `unclosed` marks the doubled qualifiers from which an earlier search of the row ran to
// its end: a search that meets one of them fails as well, without reading on. Where the
// qualifier is also the column delimiter, every field of a long row would otherwise search
// to the row's end again.
bool readQualified(std::string_view row, char qualifier, std::size_t& i, std::string& text,
                   std::vector<bool>& unclosed) {
    std::size_t at = i + 1;
    std::vector<std::size_t> doubled;
    for (;;) {
        const std::size_t q = row.find(qualifier, at);
        if (q == std::string_view::npos || (!unclosed.empty() && unclosed[q])) {
            if (unclosed.empty()) unclosed.resize(row.size());
            for (const std::size_t d : doubled) unclosed[d] = true;
            return false;
        }
        text.append(row.substr(at, q - at));
        if (q + 1 < row.size() && row[q + 1] == qualifier) {
            doubled.push_back(q);
            text.push_back(qualifier);
            at = q + 2;
            continue;
        }
        i = q + 1;
        return true;
    }
}

}  // namespace

FlatFileReader::FlatFileReader(const std::string& path, FlatFileFormat format)
    : path_(path), format_(withDefaults(std::move(format))) {
    crlf_ = format_.rowDelimiter == "\r\n";
    fd_ = ::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw fileError("open", path, errno);
    try {
        buffer_.resize(kBlockSize);
        // The first block: a folder or an unreadable file fails here, before any row.
        while (end_ < 3 && !eof_) fill();
        if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;  // UTF-8 byte-order mark
        for (int i = 0; i < format_.skipRows; ++i)
            if (!readRow()) break;
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

FlatFileReader::~FlatFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

// Moves the unread bytes to the front of the buffer (growing it when one row fills it
// whole) and reads behind them.
std::size_t FlatFileReader::fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (n == 0) {
            eof_ = true;
            return 0;
        }
        if (errno != EINTR) throw fileError("read", path_, errno);
    }
}

// Finds the first row end among the unread bytes: its offset in the buffer and the
// length of the delimiter there. Returns false when the buffered bytes hold none yet.
bool FlatFileReader::findRowEnd(std::size_t& at, std::size_t& length) {
    const char* base = buffer_.data();
    const char* from = base + begin_ + scanned_;
    const char* end = base + end_;
    if (crlf_) {
        // CR LF, a lone LF or a lone CR, whichever comes first.
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        const char* stop = lf ? lf : end;
        const char* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(stop - from)));
        if (cr) {
            if (cr + 1 == end && !eof_) {  // the LF that may follow is not read yet
                scanned_ = static_cast<std::size_t>(cr - (base + begin_));
                return false;
            }
            at = static_cast<std::size_t>(cr - base);
            length = cr + 1 < end && cr[1] == '\n' ? 2 : 1;
            return true;
        }
        if (lf) {
            at = static_cast<std::size_t>(lf - base);
            length = 1;
            return true;
        }
        scanned_ = end_ - begin_;
        return false;
    }
    const std::string& delimiter = format_.rowDelimiter;
    const std::string_view unread(base + begin_, end_ - begin_);
    const std::size_t found = unread.find(delimiter, scanned_);
    if (found != std::string_view::npos) {
        at = begin_ + found;
        length = delimiter.size();
        return true;
    }
    // A delimiter may begin in the last bytes and end in the next block.
    if (unread.size() >= delimiter.size()) scanned_ = unread.size() - delimiter.size() + 1;
    return false;
}

bool FlatFileReader::readRow() {
    for (;;) {
        std::size_t at = 0, length = 0;
        if (findRowEnd(at, length)) {
            current_ = std::string_view(buffer_.data() + begin_, at - begin_);
            begin_ = at + length;
            scanned_ = 0;
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            current_ = std::string_view(buffer_.data() + begin_, end_ - begin_);  // a last row without its delimiter
            begin_ = end_;
            scanned_ = 0;
            return true;
        }
        fill();
    }
}

bool FlatFileReader::next(std::vector<Field>& fields, std::string& problem) {
    problem.clear();
    if (!readRow()) return false;
    ++row_;
    splitFields(current_, fields, problem);
    return true;
}

// Splits a row at its column delimiters. The fields' strings are reused from row to row.
void FlatFileReader::splitFields(std::string_view row, std::vector<Field>& fields, std::string& problem) const {
    const std::string_view sep = format_.columnDelimiter;
    std::size_t count = 0;
    auto nextField = [&]() -> Field& {
        if (count == fields.size()) fields.emplace_back();
        Field& f = fields[count++];
        f.text.clear();
        return f;
    };
    std::size_t i = 0;
    std::vector<bool> unclosed;
    for (;;) {
        Field& f = nextField();
        const std::size_t start = i;
        if (format_.textQualifier && i < row.size() && row[i] == *format_.textQualifier &&
            !readQualified(row, *format_.textQualifier, i, f.text, unclosed)) {
            // Not closed before the row ends: the field is data as it stands, quote included.
            f.text.clear();
            i = start;
        }
        // Up to the next delimiter: the whole field, or what follows a qualified part.
        std::size_t end = row.find(sep, i);
        if (end == std::string_view::npos) end = row.size();
        f.text.append(row.substr(i, end - i));
        i = end;
        f.null = f.text.empty();
        if (f.text.size() > format_.maxColumnLength && problem.empty())
            problem = "column " + std::to_string(count) + " holds " + std::to_string(f.text.size()) +
                      " characters, more than the " + std::to_string(format_.maxColumnLength) + " allowed";
        if (i >= row.size()) break;
        i += sep.size();
        if (i == row.size()) {  // a delimiter at the end: one more, empty field
            nextField().null = true;
            break;
        }
    }
    fields.resize(count);
}

}  // namespace quarn::runner
