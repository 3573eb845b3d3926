#include "runner/row_counts.h"

#include <vector>

namespace quarn::runner {

namespace {

constexpr RowKind kRowKinds[] = {
    {&RowCounts::rowsRead, "read", "read", "", true, RowRole::Read, nullptr, nullptr, OnUndo::Kept},
    {&RowCounts::rowsWritten, "written", "written", "", true, RowRole::Outcome, nullptr, nullptr, OnUndo::Undone},
    {&RowCounts::rowsFailed, "failed", "failed", "", true, RowRole::Outcome, &RowCounts::exceptionFile, "failed rows in ",
     OnUndo::Kept},
    {&RowCounts::rowsSkipped, "skipped", "skipped", " by the script", false, RowRole::Outcome, &RowCounts::exceptionLogFile,
     "reasons for skipped rows in ", OnUndo::Kept},
    {&RowCounts::exceptionsLogged, "exceptions logged", "exception logged", "", false, RowRole::Beside, &RowCounts::exceptionLogFile,
     "exceptions logged in ", OnUndo::Kept},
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

std::span<const RowKind> rowKinds() { return kRowKinds; }

void BatchCounts::committed() { atCommit_ = rows_; }

void BatchCounts::undone() {
    for (const RowKind& k : kRowKinds)
        if (k.onUndo.undone()) rows_.*k.count = atCommit_.*k.count;
}

std::string rowCounts(const RowCounts& rows) {
    return joined(rows, [](const RowKind& k, const std::string& n) {
        return n + " " + (n == "1" ? k.wordForOne : k.word) + k.after;
    });
}

std::string rowCountsForLog(const RowCounts& rows) {
    return "rows " + joined(rows, [](const RowKind& k, const std::string& n) { return k.word + (" " + n); });
}

std::string rowFiles(const RowCounts& rows) {
    std::string out;
    std::vector<const std::string*> named;
    for (const RowKind& k : kRowKinds) {
        if (!k.file || rows.*k.count <= 0 || (rows.*k.file).empty()) continue;
        bool already = false;
        for (const std::string* f : named) already = already || *f == rows.*k.file;
        if (already) continue;
        named.push_back(&(rows.*k.file));
        out += ", " + (k.fileWords + rows.*k.file);
    }
    return out;
}

}  // namespace quarn::runner
