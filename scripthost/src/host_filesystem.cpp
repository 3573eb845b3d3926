// Scripting.FileSystemObject and its TextStream: files and folders by the script's paths
// ("\" as "/"), text files read and written as ANSI or UTF-16, each failure the language's
// error naming the file with the system's reason; and what watches the writes of a thread's
// scripts for the host (FileWriteWatch, RecordCount).
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/file_error.h"
#include "files/output_file.h"
#include "files/owner_rights.h"
#include "internal.h"
#include "text/windows1252.h"

namespace fs = std::filesystem;

namespace vbs {

namespace {

// Script paths use "\" as separator; here it becomes "/". A leading drive such as
// "C:" stays a plain first component (a relative folder named "C:").
std::string hostPath(std::string_view p) {
    std::string r(p);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

// A path in an error's text is shown as the host names it, with "/" everywhere.
[[noreturn]] void fileError(int number, const std::string& path) { raise(number, hostPath(path)); }

// The error `number` of a file or folder with the system's reason: "Disk full (no space left
// on the device)".
[[noreturn]] void fileFailure(int number, const std::string& why, const std::string& path) {
    throw RuntimeError(number, errorText(number) + " (" + why + ")", 0, {}, hostPath(path));
}

// Error 76 (Path not found) for a path whose folder does not exist; where the folder could not
// have been made, as it lies on a read-only mount, error 70 naming that.
void requireFolderOf(const fs::path& p, const std::string& shown) {
    std::error_code ec;
    const fs::path parent = p.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        if (const std::string readOnly = quarn::files::readOnlyFileSystem(parent); !readOnly.empty())
            fileFailure(70, readOnly, shown);
        fileError(76, shown);
    }
}

// Error 70 (Permission denied) for a file that cannot be opened for writing, with the reason;
// error 61 (Disk full) where its file system has no space or no inode left for it.
[[noreturn]] void deniedWrite(const std::string& path, const quarn::files::OutputFile& file) {
    fileFailure(file.deviceFull() ? 61 : 70, file.error(), path);
}

// The last component of a path, without the separators that end it ("C:\\in\\logs\\" is
// "logs"); a drive or a root alone ("C:", "C:\\", "\\") has no name and gives "".
std::string fileName(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const auto k = path.find_last_of("\\/");
    if (k != std::string_view::npos) return std::string(path.substr(k + 1));
    const bool drive = path.size() == 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    return drive ? std::string() : std::string(path);
}

bool wildMatch(std::string_view pat, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || std::tolower(static_cast<unsigned char>(pat[p])) ==
                                                    std::tolower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

// A Unicode text file is UTF-16, little-endian, behind the mark FF FE; the host's strings
// are UTF-8. The two conversions below take each other's output back unchanged.
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

void appendUnit(std::string& out, std::uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// A string as UTF-16 code units. A surrogate that ChrW made on its own (its three UTF-8
// bytes) is that one unit again; any other byte that begins no UTF-8 character came from a
// file read as ANSI and is the character of the Windows-1252 code page that it stands for.
std::string toUtf16(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = quarn::text::nextCodePoint(s, i);
        if (c >= quarn::text::kRawByte) {
            const auto byte = static_cast<unsigned char>(c - quarn::text::kRawByte);
            if (byte == 0xED && i + 1 < s.size() && (static_cast<unsigned char>(s[i]) & 0xE0) == 0xA0 &&
                (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
                c = 0xD000 | ((static_cast<char32_t>(s[i]) & 0x3F) << 6) | (static_cast<char32_t>(s[i + 1]) & 0x3F);
                i += 2;
            } else {
                c = quarn::text::fromWindows1252(byte);
            }
        }
        if (c >= 0x10000) {
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            appendUnit(out, c);
        }
    }
    return out;
}

// UTF-16 code units (without the mark) as a string. A surrogate without its other half is
// kept as ChrW gives it; a last byte without its pair is the replacement character U+FFFD.
std::string fromUtf16(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) {
        const auto low = static_cast<unsigned char>(bytes[i]), high = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(low | high << 8);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        quarn::text::appendCharacter(out, c);
    }
    if (i < bytes.size()) quarn::text::appendCharacter(out, 0xFFFD);
    return out;
}

// Error 5 (Invalid procedure call or argument) for an argument of OpenTextFile that is none
// of the values it takes, naming the file.
[[noreturn]] void badOpenArgument(const char* what, std::int32_t value, const char* values, const std::string& shown) {
    throw RuntimeError(
        5, errorText(5) + " (OpenTextFile's " + what + " " + std::to_string(value) + " is none of " + values + ")", 0,
        {}, shown);
}

// What the format argument of OpenTextFile asks for: -1 Unicode; 0 ASCII, as an omitted one
// does; -2 the system's default, which writes ASCII and reads a file that begins with the
// mark FF FE as Unicode. Any other value is error 5.
enum class TextFormat { Ascii, Unicode, SystemDefault };
TextFormat textFormat(std::span<Value> args, std::size_t index, const std::string& shown) {
    if (args.size() <= index || args[index].isEmpty()) return TextFormat::Ascii;
    const std::int32_t format = args[index].toLong();
    if (format != 0 && format != -1 && format != -2) badOpenArgument("format", format, "-2, -1 and 0", shown);
    return format == -1 ? TextFormat::Unicode : format == 0 ? TextFormat::Ascii : TextFormat::SystemDefault;
}

// The text of a file opened for reading: UTF-16 where Unicode is asked for, or the system's
// default is and the file begins with the mark FF FE (the mark itself is no part of the
// text); else its bytes as they stand, each byte that begins no UTF-8 character one character
// of the ANSI code page.
std::string readText(std::string bytes, TextFormat format) {
    const bool marked = std::string_view(bytes).substr(0, 2) == kUtf16Mark;
    if (format == TextFormat::Unicode || (format == TextFormat::SystemDefault && marked))
        return fromUtf16(std::string_view(bytes).substr(marked ? 2 : 0));
    return bytes;
}

class TextStream final : public TableObject<TextStream> {
public:
    TextStream(std::string path, bool reading, std::string content = {})
        : path_(std::move(path)), reading_(reading), content_(std::move(content)) {}
    ~TextStream() override { close(); }
    std::string typeName() const override { return "TextStream"; }
    const std::string& path() const { return path_; }
    bool reading() const { return reading_; }

    // Opens the file for writing as every file a run writes is opened (files/output_file.h):
    // only a regular file, never through a link. Raises error 70 (or 61) with the reason otherwise.
    // A Unicode file is written as UTF-16 and begins with its mark (an appended one only where
    // it was empty).
    void openWrite(bool append, bool unicode) {
        std::error_code ec;
        const bool empty = !append || fs::file_size(path_, ec) == 0 || ec;
        if (!out_.open(path_, append ? quarn::files::OpenMode::Append : quarn::files::OpenMode::Truncate))
            deniedWrite(path_, out_);
        unicode_ = unicode;
        if (unicode_ && empty) put(kUtf16Mark);
    }

    Value invoke(Context& ctx, int id, std::span<Value> args, bool wantObject) override {
        if (closed_) raise(52, path_);  // the stream was closed
        return TableObject::invoke(ctx, id, args, wantObject);
    }

    static const HostMembers<TextStream>& members() {
        using S = TextStream;
        using Args = std::span<Value>;
        static const HostMembers<TextStream> table{
            {"WriteLine", 0, 1, [](S& s, Context&, Args args, bool) {
                 s.write((args.empty() ? std::string() : args[0].toString()) + "\r\n");
                 return Value();
             }},
            {"Write", 1, 1, [](S& s, Context&, Args args, bool) {
                 s.write(args[0].toString());
                 return Value();
             }},
            {"WriteBlankLines", 1, 1, [](S& s, Context&, Args args, bool) {
                 std::string lines;
                 for (std::int32_t i = 0; i < args[0].toLong(); ++i) lines += "\r\n";
                 s.write(lines);
                 return Value();
             }},
            {"ReadLine", 0, 0, [](S& s, Context&, Args, bool) { return Value(s.readLine()); }},
            {"SkipLine", 0, 0, [](S& s, Context&, Args, bool) {
                 s.readLine();
                 return Value();
             }},
            {"ReadAll", 0, 0, [](S& s, Context&, Args, bool) { return Value(s.readAll()); }},
            {"AtEndOfStream", 0, 0, [](S& s, Context&, Args, bool) {
                 if (!s.reading_) raise(54, s.path_);
                 return Value(s.pos_ >= s.content_.size());
             }},
            {"Line", 0, 0, [](S& s, Context&, Args, bool) { return Value(static_cast<std::int32_t>(s.line_)); }},
            {"Close", 0, 0, [](S& s, Context&, Args, bool) {
                 s.close();
                 return Value();
             }},
        };
        return table;
    }

private:
    // The next line, without its end (LF or CR LF); error 62 where nothing is left to read.
    std::string readLine() {
        if (!reading_) raise(54, path_);
        if (pos_ >= content_.size()) raise(62, path_);
        std::size_t e = content_.find('\n', pos_);
        std::string line = content_.substr(pos_, e == std::string::npos ? std::string::npos : e - pos_);
        pos_ = e == std::string::npos ? content_.size() : e + 1;
        if (e != std::string::npos) ++line_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    // What is left to read; error 62 where nothing is, in an empty file too.
    std::string readAll() {
        if (!reading_) raise(54, path_);
        if (pos_ >= content_.size()) raise(62, path_);
        std::string r = content_.substr(pos_);
        pos_ = content_.size();
        line_ += static_cast<int>(std::count(r.begin(), r.end(), '\n'));
        return r;
    }

    // Line is the number of the line the stream stands on: 1, and one more for each line end
    // ("\n") written or read.
    void write(const std::string& s) {
        if (reading_) raise(54, path_);
        put(unicode_ ? toUtf16(s) : s);
        followLines(s);
    }
    void put(std::string_view bytes) {
        if (!out_.write(bytes)) {
            FileWriteWatch::writeFailed(path_, out_.error());
            // Error 61 (Disk full) where the file system has no space left, 57 (Device I/O error) else.
            fileFailure(out_.deviceFull() ? 61 : 57, out_.error(), path_);
        }
    }
    // Follows the lines written: each line end moves Line on, and an empty line after lines of
    // text ends a record (a CR before the LF belongs to the line's end).
    void followLines(const std::string& s) {
        for (const char c : s) {
            if (c == '\n') {
                ++line_;
                if (atLineStart_ && inRecord_) {
                    inRecord_ = false;
                    RecordCount::recordEnded(path_);
                }
                atLineStart_ = true;
            } else if (c != '\r') {
                inRecord_ = true;
                atLineStart_ = false;
            }
        }
    }
    void close() {
        if (closed_) return;
        closed_ = true;
        out_.close();
    }

    std::string path_;
    bool reading_;
    bool unicode_ = false;
    bool closed_ = false;
    std::string content_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool atLineStart_ = true;  // the last character written ended a line (or none was written)
    bool inRecord_ = false;    // text was written since the last record ended
    quarn::files::OutputFile out_;
};

}  // namespace

std::string textStreamFile(const Value& value) {
    if (!value.isObject() || !value.object()) return {};
    const auto* stream = dynamic_cast<const TextStream*>(value.object().get());
    return stream && !stream->reading() ? stream->path() : std::string();
}

namespace {

class FileSystemObject final : public TableObject<FileSystemObject> {
public:
    std::string typeName() const override { return "FileSystemObject"; }
    static const HostMembers<FileSystemObject>& members() {
        using F = FileSystemObject;
        using Args = std::span<Value>;
        static const HostMembers<FileSystemObject> table{
            {"FolderExists", 1, 1, [](F&, Context&, Args args, bool) {
                 std::error_code ec;
                 return Value(fs::is_directory(hostPath(args[0].toString()), ec));
             }},
            {"FileExists", 1, 1, [](F&, Context&, Args args, bool) {
                 std::error_code ec;
                 return Value(fs::is_regular_file(hostPath(args[0].toString()), ec));
             }},
            {"CreateFolder", 1, 1, [](F& f, Context&, Args args, bool) { return f.createFolder(args); }},
            {"DeleteFile", 1, 2, [](F& f, Context&, Args args, bool) { return f.deleteFile(args); }},
            {"DeleteFolder", 1, 2, [](F&, Context&, Args args, bool) {
                 std::string p = hostPath(args[0].toString());
                 std::error_code ec;
                 if (!fs::is_directory(p, ec)) fileError(76, args[0].toString());
                 fs::remove_all(p, ec);
                 if (ec) fileError(70, args[0].toString());
                 return Value();
             }},
            {"CreateTextFile", 1, 3, [](F& f, Context&, Args args, bool) {
                 bool overwrite = args.size() > 1 && !args[1].isEmpty() && args[1].toBool();
                 bool unicode = args.size() > 2 && !args[2].isEmpty() && args[2].toBool();
                 return f.openForWrite(args[0].toString(), overwrite, true, false, unicode);
             }},
            {"OpenTextFile", 1, 4, [](F& f, Context&, Args args, bool) { return f.openTextFile(args); }},
            {"GetFileName", 1, 1, [](F&, Context&, Args args, bool) { return Value(fileName(args[0].toString())); }},
            {"BuildPath", 2, 2, [](F&, Context&, Args args, bool) {
                 std::string a = args[0].toString(), b = args[1].toString();
                 if (!a.empty() && a.back() != '\\' && a.back() != '/') a += '\\';
                 return Value(a + b);
             }},
            {"GetParentFolderName", 1, 1, [](F&, Context&, Args args, bool) {
                 std::string p = args[0].toString();
                 while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
                 auto k = p.find_last_of("\\/");
                 return Value(k == std::string::npos ? std::string() : p.substr(0, k));
             }},
        };
        return table;
    }

private:
    Value createFolder(std::span<Value> args) {
        std::string shown = args[0].toString();
        fs::path p = hostPath(shown);
        std::error_code ec;
        if (fs::exists(p, ec)) fileError(58, shown);
        requireFolderOf(p, shown);
        // The folder gets its owner's rights whatever the umask.
        if (const int made = quarn::files::makeFolder(p); made != 0) {
            ec = std::error_code(made, std::generic_category());
            // Error 61 (Disk full) with the cause where the file system has no room for the folder.
            if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT)
                fileFailure(61, quarn::files::fileSystemFull(p, ec.value()), shown);
            if (ec == std::errc::read_only_file_system) fileFailure(70, std::strerror(EROFS), shown);
            // A folder above made before under a umask that took its owner's rights.
            if (ec == std::errc::permission_denied)
                if (const std::string own = quarn::files::ownerRightsMissing(p); !own.empty()) fileFailure(70, own, shown);
            fileError(ec == std::errc::permission_denied ? 70 : 76, shown);
        }
        return Value();
    }

    Value deleteFile(std::span<Value> args) {
        std::string shown = args[0].toString();
        bool force = args.size() > 1 && !args[1].isEmpty() && args[1].toBool();
        fs::path p = hostPath(shown);
        fs::path dir = p.parent_path();
        std::string pattern = p.filename().string();
        std::error_code ec;
        if (dir.empty()) dir = ".";
        if (!fs::is_directory(dir, ec)) fileError(76, shown);
        std::vector<fs::path> matches;
        // Every entry of the folder that matches, but a folder: a symbolic link is removed
        // itself, whether what it points to exists or not, and what it points to stays.
        for (auto& entry : fs::directory_iterator(dir, ec)) {
            std::error_code typeError;
            if (entry.symlink_status(typeError).type() == fs::file_type::directory || typeError) continue;
            if (wildMatch(pattern, entry.path().filename().string())) matches.push_back(entry.path());
        }
        if (matches.empty()) fileError(53, shown);
        for (auto& m : matches) {
            struct stat st {};
            // A link's own mode, not its target's: a link is never read-only.
            if (!force && ::lstat(m.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
                fileError(70, m.string());
            if (!fs::remove(m, ec) || ec) fileError(70, m.string());
        }
        return Value();
    }

    Value openForWrite(const std::string& shown, bool overwrite, bool create, bool append, bool unicode) {
        std::string p = hostPath(shown);
        std::error_code ec;
        bool exists = fs::exists(p, ec);
        if (exists && fs::is_directory(p, ec)) fileError(70, shown);
        if (exists && !overwrite && !append) fileError(58, shown);
        if (!exists && !create) fileError(53, shown);
        requireFolderOf(p, shown);
        auto ts = std::make_shared<TextStream>(p, false);
        ts->openWrite(append, unicode);
        return Value(std::static_pointer_cast<Object>(ts));
    }

    Value openTextFile(std::span<Value> args) {
        std::string shown = args[0].toString();
        std::int32_t mode = args.size() > 1 && !args[1].isEmpty() ? args[1].toLong() : 1;
        bool create = args.size() > 2 && !args[2].isEmpty() && args[2].toBool();
        const TextFormat format = textFormat(args, 3, shown);
        const bool unicode = format == TextFormat::Unicode;
        if (mode == 2) return openForWrite(shown, true, create, false, unicode);
        if (mode == 8) return openForWrite(shown, true, create, true, unicode);
        if (mode != 1) badOpenArgument("mode", mode, "1, 2 and 8", shown);
        std::string p = hostPath(shown);
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) {
            if (!create) fileError(53, shown);
            requireFolderOf(p, shown);
            quarn::files::OutputFile created;  // created empty, as a file for writing is
            if (!created.open(p, quarn::files::OpenMode::Append)) deniedWrite(shown, created);
        }
        std::ifstream in(p, std::ios::binary);
        if (!in) fileError(70, shown);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Value(std::static_pointer_cast<Object>(
            std::make_shared<TextStream>(p, true, readText(std::move(content), format))));
    }
};

thread_local FileWriteWatch* t_fileWriteWatch = nullptr;
thread_local RecordCount* t_recordCount = nullptr;

}  // namespace

std::shared_ptr<Object> makeFileSystemObject() { return std::make_shared<FileSystemObject>(); }

std::vector<HostObjectMembers> fileSystemObjectMembers() {
    return {{"Scripting.FileSystemObject", "FileSystemObject", FileSystemObject::members().shapes()},
            {"Scripting.FileSystemObject", "TextStream", TextStream::members().shapes()}};
}

FileWriteWatch::FileWriteWatch() : outer_(t_fileWriteWatch) { t_fileWriteWatch = this; }

FileWriteWatch::~FileWriteWatch() { t_fileWriteWatch = outer_; }

void FileWriteWatch::writeFailed(const std::string& path, const std::string& why) {
    FileWriteWatch* watch = t_fileWriteWatch;
    if (watch && watch->failure_.empty()) watch->failure_ = "the file '" + path + "' could not be written: " + why;
}

RecordCount::RecordCount(std::string path, long& count) : outer_(t_recordCount), path_(std::move(path)), count_(count) {
    t_recordCount = this;
}

RecordCount::~RecordCount() { t_recordCount = outer_; }

void RecordCount::recordEnded(const std::string& path) {
    for (RecordCount* c = t_recordCount; c; c = c->outer_)
        if (c->path_ == path) ++c->count_;
}

}  // namespace vbs
