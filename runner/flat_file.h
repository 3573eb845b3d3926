#pragma once
// Reads an ERP export file row by row: rows ended by the row delimiter (CR LF), fields
// separated by the column delimiter (TAB), an optional text qualifier, no header row.
// Rows stream: the file is read in blocks, and memory does not grow with its size nor
// with the length of a row.
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::runner {

struct FlatFileFormat {
    // CR LF, the delimiter of every export file: a file that holds CR LF (in the bytes read
    // up to its first row end, a block at least) ends its rows with CR LF alone, and a lone LF
    // or CR in it is data. A file that holds none there ends its rows with LF alone, CR alone or
    // CR LF. Any other row delimiter ends a row only as declared.
    std::string rowDelimiter = "\r\n";
    std::string columnDelimiter = "\t";
    // None: a double quote is data. A qualifier opens a field only as its first
    // character and must close before the row ends; otherwise it is data.
    std::optional<char> textQualifier;
    // Characters (UTF-8 code points) a field may hold.
    std::size_t maxColumnLength = 255;
    int skipRows = 0;
    // Text in the Windows (ANSI) code page ("File Type" 1): a field whose bytes are valid
    // UTF-8 is taken as it stands, any other is read as Windows-1252 and becomes UTF-8.
    bool ansi = false;
    // How many leading fields of a row the reader of the file uses; 0: all. A row is kept up
    // to the bytes that these fields may take at their maximum (a block at least); the rest
    // of a longer row is skipped to its row end.
    std::size_t columnsRead = 0;
};

// One field of a row: empty fields are Null.
struct Field {
    bool null = true;
    std::string text;       // the field as UTF-8 where the file's code page asks for it
    std::string raw;        // the bytes as read, when recoded
    bool recoded = false;   // text was decoded from the Windows code page
    const std::string& asRead() const { return recoded ? raw : text; }
};

class FlatFileReader {
public:
    // Opens the file; a "\" in the path is the separator. A UTF-8 byte-order mark at the
    // start of the file is skipped. Throws std::runtime_error naming the file and the
    // reason when it cannot be opened or is no regular file (a folder or a named pipe,
    // for instance); it never waits for a writer.
    FlatFileReader(const std::string& path, FlatFileFormat format);
    ~FlatFileReader();
    FlatFileReader(const FlatFileReader&) = delete;
    FlatFileReader& operator=(const FlatFileReader&) = delete;

    // Reads the next row into fields (resized to the row's field count, or fewer where a
    // long row's unread tail is skipped). Returns false at the end of the file. A field longer
    // than the maximum is reported in `problem`.
    // Throws std::runtime_error naming the file and the reason when a read fails, and when
    // the file changed while it was read: after each block read, the file holds fewer bytes
    // than were read, or its size or modification time differ from those it had when it was
    // opened; at its end, also, its name leads to another file (or none). No row that holds
    // bytes read after such a change is returned.
    bool next(std::vector<Field>& fields, std::string& problem);
    long rowNumber() const { return row_; }
    // How far through the file the rows read so far reach: the bytes up to the end of the
    // last row read (its row end included), in whole percent of the file's size (100 for
    // an empty file).
    int percentRead() const;

private:
    enum class RowEnds { Declared, Undecided, CrLf, AnyOfCrLf };

    bool readRow();                // sets current_ to the next row; false at the end
    void takeRow(std::size_t length, std::size_t skip);
    std::size_t fill();            // reads the next block behind the buffered bytes
    void checkUnchanged(bool atEnd) const;
    bool decideRowEnds();
    bool findRowEnd(std::size_t& at, std::size_t& length);
    void dropRowTail();
    void splitFields(std::string_view row, bool cut, std::vector<Field>& fields, std::string& problem);
    void finishField(Field& f, std::size_t column, std::size_t& problemColumn, std::string& problem) const;

    std::string path_;             // as this system opens it, and as every message shows it
    int fd_ = -1;
    struct stat opened_ {};        // the file as it was opened
    off_t bytesRead_ = 0;          // from the start of the file
    FlatFileFormat format_;
    RowEnds rowEnds_ = RowEnds::Declared;
    std::string delimiter_;        // the row delimiter searched for (Declared and CrLf)
    std::size_t rowLimit_ = 0;     // bytes of a row kept
    std::size_t fieldsKept_ = 0;   // fields of a row kept
    bool coversColumns_ = false;   // rowLimit_ holds every column read at its maximum
    std::vector<char> buffer_;
    std::size_t begin_ = 0;        // the unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    std::size_t scanned_ = 0;      // bytes after begin_ that hold no row end
    bool eof_ = false;
    bool skipping_ = false;        // the row being read ran past rowLimit_: its tail is dropped
    std::string_view current_;     // the row just read (its kept bytes), inside buffer_
    bool currentCut_ = false;      // current_ is the start of a longer row
    Field scratch_;                // a field not kept, for its length check
    long row_ = 0;
};

// A path as the packages write it ("C:\x\y" or "\x\y"), as this system opens it: every "\"
// becomes "/". A message that names a file of the package shows it so, as it was opened.
std::string hostPath(const std::string& path);

// Text in the Windows-1252 code page as UTF-8. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of their number.
std::string windows1252ToUtf8(std::string_view bytes);

}  // namespace quarn::runner
