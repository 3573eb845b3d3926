#pragma once
// Reads an ERP export file row by row: rows ended by the row delimiter (CR LF), fields
// separated by the column delimiter (TAB), an optional text qualifier, no header row.
// Rows stream: memory does not grow with the size of the file.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quarn::runner {

struct FlatFileFormat {
    std::string rowDelimiter = "\r\n";
    std::string columnDelimiter = "\t";
    std::optional<char> textQualifier;  // none: a double quote is data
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
    // Opens the file; a "\" in the path is the separator. Throws std::runtime_error
    // naming the file when it cannot be opened.
    FlatFileReader(const std::string& path, FlatFileFormat format);
    ~FlatFileReader();
    FlatFileReader(const FlatFileReader&) = delete;
    FlatFileReader& operator=(const FlatFileReader&) = delete;

    // Reads the next row into fields (resized to the row's field count). Returns false
    // at the end of the file. A field longer than the maximum is reported in `problem`.
    bool next(std::vector<Field>& fields, std::string& problem);
    // The raw text of the last row read, without its delimiter.
    const std::string& rawRow() const { return raw_; }
    long rowNumber() const { return row_; }

private:
    bool readRecord();
    std::FILE* file_ = nullptr;
    FlatFileFormat format_;
    std::string raw_;
    std::string buffer_;
    long row_ = 0;
};

// A path as the packages write it ("C:\x\y" or "\x\y"), as this system opens it.
std::string hostPath(const std::string& path);

}  // namespace quarn::runner
