#include "runner/flat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "text/utf8.h"
#include "text/windows1252.h"

namespace quarn::runner {

std::string hostPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
// The bytes of a row kept whatever the columns read: whole rows of every ordinary export,
// for the exception file. And at most, whatever maximum per column a connection declares.
constexpr std::size_t kRowKeptAtLeast = kBlockSize;
constexpr std::size_t kRowKeptAtMost = 16 * 1024 * 1024;
// The fields of a row kept beyond the columns read, for the exception file.
constexpr std::size_t kFieldsKeptAtLeast = 4096;

// The template's delimiters, where a connection gives none.
FlatFileFormat withDefaults(FlatFileFormat format) {
    if (format.rowDelimiter.empty()) format.rowDelimiter.assign({'\r', '\n'});
    if (format.columnDelimiter.empty()) format.columnDelimiter.assign(1, '\t');
    return format;
}

std::runtime_error fileError(const char* what, const std::string& path, int error) {
    return std::runtime_error(std::string("cannot ") + what + " the source file '" + path + "': " + std::strerror(error));
}

// What a file of this mode is, where it is no regular file; nullptr for a regular file or a
// folder (a folder fails at its first read, with the system's own reason).
const char* notAFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISREG(mode) || S_ISDIR(mode)) return nullptr;
    return "no regular file";
}

std::runtime_error changedError(const std::string& path, const std::string& why) {
    return std::runtime_error("the source file '" + path + "' changed while it was read: " + why);
}

std::runtime_error notAFileError(const std::string& path, const char* what) {
    return std::runtime_error("cannot read the source file '" + path + "': it is " + what + ", not a regular file");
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

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    text::appendWindows1252(bytes, out);
    return out;
}

FlatFileReader::FlatFileReader(const std::string& path, FlatFileFormat format)
    : path_(hostPath(path)), format_(withDefaults(std::move(format))) {
    delimiter_ = format_.rowDelimiter;
    if (delimiter_ == "\r\n") rowEnds_ = RowEnds::Undecided;
    // A row is kept as far as the columns read may reach: each at its maximum of characters
    // at four bytes (or doubled qualifiers), with its qualifiers and delimiter.
    const std::size_t most = std::min(format_.maxColumnLength, kRowKeptAtMost);
    const std::size_t perField = most * 4 + 2 + format_.columnDelimiter.size();
    if (format_.columnsRead == 0) {
        rowLimit_ = kRowKeptAtMost;
        fieldsKept_ = static_cast<std::size_t>(-1);
    } else {
        coversColumns_ = format_.columnsRead <= kRowKeptAtMost / perField;
        rowLimit_ = std::clamp(coversColumns_ ? format_.columnsRead * perField : kRowKeptAtMost, kRowKeptAtLeast,
                               kRowKeptAtMost);
        fieldsKept_ = std::max(format_.columnsRead, kFieldsKeptAtLeast);
    }

    // What is no regular file is refused before it is opened: opening a named pipe would wait
    // for a writer. What is opened is looked at again, in case the path changed in between.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0)
        if (const char* what = notAFile(st.st_mode)) throw notAFileError(path_, what);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw fileError("open", path_, errno);
    try {
        if (::fstat(fd_, &opened_) != 0) throw fileError("read", path_, errno);
        if (const char* what = notAFile(opened_.st_mode)) throw notAFileError(path_, what);
        if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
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

// Moves the unread bytes to the front of the buffer (growing it when they fill it whole)
// and reads behind them.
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
            bytesRead_ += n;
            checkUnchanged(false);
            end_ += static_cast<std::size_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (n == 0) {
            checkUnchanged(true);
            eof_ = true;
            return 0;
        }
        if (errno != EINTR) throw fileError("read", path_, errno);
    }
}

// An export that is rewritten while it is read gives rows of the old file, then rows cut
// or mixed from the new one (or a last row cut short where it shrank). Every block read is
// held against the file as it was opened: its size and modification time stay as they
// were, and it holds at least what was read. At the end, its name still leads to it.
void FlatFileReader::checkUnchanged(bool atEnd) const {
    struct stat now {};
    if (::fstat(fd_, &now) != 0) throw fileError("read", path_, errno);
    if (now.st_size < bytesRead_)
        throw changedError(path_, "it now holds " + std::to_string(now.st_size) + " bytes, fewer than the " +
                                      std::to_string(bytesRead_) + " already read");
    if (now.st_size != opened_.st_size)
        throw changedError(path_, "its size went from " + std::to_string(opened_.st_size) + " to " +
                                      std::to_string(now.st_size) + " bytes");
    if (now.st_mtim.tv_sec != opened_.st_mtim.tv_sec || now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec)
        throw changedError(path_, "its modification time changed");
    if (!atEnd) return;
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != opened_.st_dev || named.st_ino != opened_.st_ino)
        throw changedError(path_, "its name no longer leads to the file that was opened");
}

// A file declared with CR LF: its first row end, with what is read by then (its first block
// at least), decides. A file that holds CR LF there ends its rows with CR LF alone; one that
// holds none, with LF alone, CR alone or CR LF. Returns false while no row end is read yet.
bool FlatFileReader::decideRowEnds() {
    const std::string_view unread(buffer_.data() + begin_, end_ - begin_);
    const std::size_t first = unread.find_first_of("\r\n", scanned_);
    if (first == std::string_view::npos) {
        scanned_ = unread.size();
        return false;
    }
    if (unread[first] == '\r' && first + 1 == unread.size() && !eof_) {  // the LF that may follow is not read yet
        scanned_ = first;
        return false;
    }
    rowEnds_ = unread.find("\r\n", first) != std::string_view::npos ? RowEnds::CrLf : RowEnds::AnyOfCrLf;
    scanned_ = first;
    return true;
}

// Finds the first row end among the unread bytes: its offset in the buffer and the
// length of the delimiter there. Returns false when the buffered bytes hold none yet.
bool FlatFileReader::findRowEnd(std::size_t& at, std::size_t& length) {
    if (rowEnds_ == RowEnds::Undecided && !decideRowEnds()) return false;
    const char* base = buffer_.data();
    if (rowEnds_ == RowEnds::AnyOfCrLf) {
        // CR LF, a lone LF or a lone CR, whichever comes first.
        const char* from = base + begin_ + scanned_;
        const char* end = base + end_;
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
    const std::string_view unread(base + begin_, end_ - begin_);
    const std::size_t found = unread.find(delimiter_, scanned_);
    if (found != std::string_view::npos) {
        at = begin_ + found;
        length = delimiter_.size();
        return true;
    }
    // A delimiter may begin in the last bytes and end in the next block.
    if (unread.size() >= delimiter_.size()) scanned_ = unread.size() - delimiter_.size() + 1;
    return false;
}

// The row being read runs on past the bytes kept of it: keeps those and the bytes not yet
// searched for its end (the start of a delimiter), and drops the rest.
void FlatFileReader::dropRowTail() {
    const std::size_t keep = begin_ + rowLimit_;
    const std::size_t from = begin_ + std::max(scanned_, rowLimit_);
    std::memmove(buffer_.data() + keep, buffer_.data() + from, end_ - from);
    end_ = keep + (end_ - from);
    scanned_ = rowLimit_;
    skipping_ = true;
}

// The row of `length` bytes at begin_, followed by `skip` bytes of its row end: its kept
// bytes become the current row.
void FlatFileReader::takeRow(std::size_t length, std::size_t skip) {
    currentCut_ = skipping_ || length > rowLimit_;
    current_ = std::string_view(buffer_.data() + begin_, std::min(length, rowLimit_));
    begin_ += length + skip;
    scanned_ = 0;
    skipping_ = false;
}

bool FlatFileReader::readRow() {
    for (;;) {
        std::size_t at = 0, length = 0;
        if (findRowEnd(at, length)) {
            takeRow(at - begin_, length);
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            takeRow(end_ - begin_, 0);  // a last row without its delimiter
            return true;
        }
        if (end_ - begin_ > rowLimit_ + kBlockSize) dropRowTail();
        fill();
    }
}

bool FlatFileReader::next(std::vector<Field>& fields, std::string& problem) {
    problem.clear();
    if (!readRow()) return false;
    ++row_;
    splitFields(current_, currentCut_, fields, problem);
    return true;
}

int FlatFileReader::percentRead() const {
    if (opened_.st_size <= 0) return 100;
    // What was read from the file and is not buffered any more belongs to the rows read.
    const auto taken = static_cast<long double>(bytesRead_) - static_cast<long double>(end_ - begin_);
    return static_cast<int>(std::clamp(taken * 100 / static_cast<long double>(opened_.st_size), 0.0L, 100.0L));
}

// A field's text as the task reads it, in UTF-8, and its length checked in characters.
void FlatFileReader::finishField(Field& f, std::size_t column, std::size_t& problemColumn, std::string& problem) const {
    f.null = f.text.empty();
    if (format_.ansi && !text::isUtf8(f.text)) {
        f.raw.swap(f.text);
        f.text.clear();
        text::appendWindows1252(f.raw, f.text);
        f.recoded = true;
    }
    if (f.text.size() > format_.maxColumnLength && problem.empty()) {  // no more characters than bytes
        const std::size_t n = text::charCount(f.text);
        if (n > format_.maxColumnLength) {
            problem = "column " + std::to_string(column) + " holds " + std::to_string(n) + " characters, more than the " +
                      std::to_string(format_.maxColumnLength) + " allowed";
            problemColumn = column;
        }
    }
}

// Splits a row at its column delimiters. The fields' strings are reused from row to row;
// fields beyond those kept are checked and dropped. A cut row's last field is not whole.
void FlatFileReader::splitFields(std::string_view row, bool cut, std::vector<Field>& fields, std::string& problem) {
    const std::string_view sep = format_.columnDelimiter;
    std::size_t count = 0, kept = 0, problemColumn = 0;
    auto nextField = [&]() -> Field& {
        ++count;
        Field* f = &scratch_;
        if (kept < fieldsKept_) {
            if (kept == fields.size()) fields.emplace_back();
            f = &fields[kept++];
        }
        f->text.clear();
        f->recoded = false;
        return *f;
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
        finishField(f, count, problemColumn, problem);
        if (i >= row.size()) break;
        i += sep.size();
        if (i == row.size()) {  // a delimiter at the end: one more, empty field
            nextField().null = true;
            break;
        }
    }
    fields.resize(kept);
    if (!cut) return;
    // The last field runs on past the bytes kept of the row. Where it is a column read, or
    // already longer than allowed, the row fails; otherwise it is dropped with the rest of the row.
    // (Its length as counted is only what was kept of it.)
    const bool read = format_.columnsRead == 0 || count <= format_.columnsRead;
    if (problemColumn == count || (read && problem.empty()))
        problem = coversColumns_ || problemColumn == count
                      ? "column " + std::to_string(count) + " holds more than the " +
                            std::to_string(format_.maxColumnLength) + " characters allowed: the row runs on past " +
                            std::to_string(row.size()) + " bytes"
                      : "the row runs on past the " + std::to_string(row.size()) +
                            " bytes that are read of a row, in column " + std::to_string(count);
    else if (!read && kept == count)
        fields.resize(kept - 1);
}

}  // namespace quarn::runner
