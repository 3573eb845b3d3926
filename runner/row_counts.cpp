#include "runner/row_counts.h"

namespace quarn::runner {

namespace {

// Each kind of row as the run tells it: its count, its word, the words that follow its
// count in the progress lines, whether a count of none is told, and the file that holds
// the rows or why they are as they are.
struct RowKind {
    long RowCounts::*count;
    const char* word;
    const char* after;
    bool toldWhenNone;
    std::string RowCounts::*file;
    const char* fileWords;
};

constexpr RowKind kRowKinds[] = {
    {&RowCounts::rowsRead, "read", "", true, nullptr, nullptr},
    {&RowCounts::rowsWritten, "written", "", true, nullptr, nullptr},
    {&RowCounts::rowsFailed, "failed", "", true, &RowCounts::exceptionFile, "failed rows in "},
    {&RowCounts::rowsSkipped, "skipped", " by the script", false, &RowCounts::skipReasonsFile,
     "reasons for skipped rows in "},
};

// The kinds told for these rows, each as `tell` writes it, joined by ", ".
template <class Tell>
std::string joined(const RowCounts& rows, Tell&& tell) {
    std::string out;
    for (const RowKind& k : kRowKinds) {
        if (!k.toldWhenNone && rows.*k.count <= 0) continue;
        if (!out.empty()) out += ", ";
        out += tell(k, std::to_string(rows.*k.count));
    }
    return out;
}

}  // namespace

std::string rowCounts(const RowCounts& rows) {
    return joined(rows, [](const RowKind& k, const std::string& n) { return n + " " + k.word + k.after; });
}

std::string rowCountsForLog(const RowCounts& rows) {
    return "rows " + joined(rows, [](const RowKind& k, const std::string& n) { return k.word + (" " + n); });
}

std::string rowFiles(const RowCounts& rows) {
    std::string out;
    for (const RowKind& k : kRowKinds)
        if (k.file && rows.*k.count > 0 && !(rows.*k.file).empty()) out += ", " + (k.fileWords + rows.*k.file);
    return out;
}

}  // namespace quarn::runner
