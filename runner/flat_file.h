#pragma once
// Reads an ERP export file row by row: rows ended by the row delimiter (CR LF), fields
// separated by the column delimiter (TAB), an optional text qualifier, no header row.
// Rows stream: the file is read in blocks, and memory does not grow with its size.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::runner {

struct FlatFileFormat {
    // CR LF, the delimiter of every export file, also takes a lone LF or a lone CR as
    // the end of a row; any other row delimiter ends a row only as declared.
    std::string rowDelimiter = "\r\n";
    std::string columnDelimiter = "\t";
    // None: a double quote is data. A qualifier opens a field only as its first
    // character and must close before the row ends; otherwise it is data.
    std::optional<char> textQualifier;
    std::size_t maxColumnLength = 255;
    int skipRows = 0;
};

// One field of a row: empty fields are Null.
struct Field {
    bool null = true;
    std::string text;
};

class FlatFileReader {
public:
    // Opens the file; a "\" in the path is the separator. A UTF-8 byte-order mark at the
    // start of the file is skipped. Throws std::runtime_error naming the file and the
    // reason when it cannot be opened or is no file (a folder, for instance).
    FlatFileReader(const std::string& path, FlatFileFormat format);
    ~FlatFileReader();
    FlatFileReader(const FlatFileReader&) = delete;
    FlatFileReader& operator=(const FlatFileReader&) = delete;

    // Reads the next row into fields (resized to the row's field count). Returns false
    // at the end of the file. A field longer than the maximum is reported in `problem`.
    // Throws std::runtime_error naming the file and the reason when a read fails.
    bool next(std::vector<Field>& fields, std::string& problem);
    long rowNumber() const { return row_; }

private:
    bool readRow();                // sets current_ to the next row; false at the end
    std::size_t fill();            // reads the next block behind the buffered bytes
    bool findRowEnd(std::size_t& at, std::size_t& length);
    void splitFields(std::string_view row, std::vector<Field>& fields, std::string& problem) const;

    std::string path_;
    int fd_ = -1;
    FlatFileFormat format_;
    bool crlf_ = false;            // the row delimiter is CR LF
    std::vector<char> buffer_;
    std::size_t begin_ = 0;        // the unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    std::size_t scanned_ = 0;      // bytes after begin_ that hold no row end
    bool eof_ = false;
    std::string_view current_;     // the row just read, inside buffer_
    long row_ = 0;
};

// A path as the packages write it ("C:\x\y" or "\x\y"), as this system opens it.
std::string hostPath(const std::string& path);

}  // namespace quarn::runner
