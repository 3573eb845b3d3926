// Fuzz target: the flat-file reader. The first four bytes choose the format (row and column
// delimiters, text qualifier, Windows code page, columns read, maximum column length, rows
// skipped) and whether the rest is written once, repeated beyond 64 KiB (rows and delimiters
// cross the reader's block boundaries) or beyond 200 KB (a row runs on past what is kept of
// it); the rest is the file. Every row is read; a file of n bytes has at most n + 1 rows, each
// row one field at least and no more than are kept, and text read in the code page is UTF-8.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/flat_file.h"
#include "text/utf8.h"

namespace {

const std::string& scratchFile() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("quarn-flat-file-fuzz-" + std::to_string(::getpid()))).string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const char* const kRows[] = {"\r\n", "\n", "\r", "|", "\r\n\r\n", "ab"};
    static const char* const kColumns[] = {"\t", ",", ";", "||", "\t\t", "\r"};
    static const char kQualifiers[] = {0, '"', '\'', '\t'};
    static const std::size_t kLengths[] = {0, 1, 8, 255};
    quarn::runner::FlatFileFormat format;
    format.rowDelimiter = kRows[data[0] % 6];
    format.columnDelimiter = kColumns[data[1] % 6];
    if (const char q = kQualifiers[data[2] % 4]) format.textQualifier = q;
    format.ansi = (data[2] >> 2) & 1;
    format.columnsRead = (data[2] >> 3) % 4;
    format.maxColumnLength = kLengths[data[3] % 4];
    format.skipRows = (data[3] >> 2) % 4;
    const std::string content(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string file = content;
    const std::size_t repeatTo = (data[3] >> 5) & 1 ? 200000 : (data[3] >> 4) & 1 ? 70000 : 0;
    while (!content.empty() && file.size() < repeatTo) file += content;
    const std::string& path = scratchFile();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (!file.empty() && std::fwrite(file.data(), 1, file.size(), f) != file.size()) std::abort();
        std::fclose(f);
    }
    std::size_t rows = 0;
    {
        quarn::runner::FlatFileReader reader(path, format);
        std::vector<quarn::runner::Field> fields;
        std::string problem;
        while (reader.next(fields, problem)) {
            if (++rows > file.size() + 1 || fields.empty()) std::abort();
            if (format.columnsRead > 0 && fields.size() > std::max<std::size_t>(format.columnsRead, 4096)) std::abort();
            if (format.ansi)
                for (const auto& f : fields)
                    if (!quarn::text::isUtf8(f.text)) std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
