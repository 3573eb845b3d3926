#include "shell/import_columns.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quarn::shell::importColumns {

namespace {

// `head`, then the items separated by `separator`, then `tail`: a new line begins before an
// item that would carry the line past kQueryLineWidth.
void appendWrapped(Lines& lines, std::string head, const std::vector<std::string>& items, std::string_view separator,
                   std::string_view tail) {
    std::string line = std::move(head);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string item = items[i] + std::string(i + 1 < items.size() ? separator : tail);
        if (i > 0 && line.size() + item.size() > kQueryLineWidth) {
            lines.push_back(line);
            line.clear();
        }
        line += item;
    }
    lines.push_back(line);
}

}  // namespace

std::vector<ColumnDef> destination(std::span<const ImportColumn> columns) {
    std::vector<ColumnDef> out;
    for (const auto& c : columns) out.push_back(c.column);
    return out;
}

std::vector<std::string_view> insertColumns(std::span<const ImportColumn> columns) {
    std::vector<std::string_view> out;
    for (const auto& c : columns)
        if (c.assigned && c.inserted) out.push_back(c.column.name);
    return out;
}

std::vector<std::string_view> setColumns(std::span<const ImportColumn> columns) {
    std::vector<std::string_view> out;
    for (const auto& c : columns)
        if (c.assigned && c.updated && !c.key) out.push_back(c.column.name);
    return out;
}

std::vector<std::string_view> keyColumns(std::span<const ImportColumn> columns) {
    std::vector<std::string_view> out;
    for (const auto& c : columns)
        if (c.key) out.push_back(c.column.name);
    return out;
}

std::vector<std::string_view> updateColumns(std::span<const ImportColumn> columns) {
    std::vector<std::string_view> out = setColumns(columns);
    for (const auto& name : keyColumns(columns)) out.push_back(name);
    return out;
}

int sourceFields(std::span<const ImportColumn> columns) {
    int most = 0;
    for (const auto& c : columns) most = std::max(most, c.field);
    return most;
}

Lines insertQuery(std::string_view table, std::span<const ImportColumn> columns) {
    std::vector<std::string> names, marks;
    for (const auto& name : insertColumns(columns)) {
        names.emplace_back(name);
        marks.emplace_back("?");
    }
    Lines lines = {"INSERT "};
    appendWrapped(lines, "INTO " + std::string(table) + " (", names, ", ", ") ");
    appendWrapped(lines, "VALUES (", marks, ", ", ")");
    return lines;
}

Lines updateQuery(std::string_view table, std::span<const ImportColumn> columns) {
    std::vector<std::string> sets, keys;
    for (const auto& name : setColumns(columns)) sets.push_back(std::string(name) + " = ?");
    for (const auto& name : keyColumns(columns)) keys.push_back(std::string(name) + " = ?");
    Lines lines;
    appendWrapped(lines, "UPDATE " + std::string(table) + " SET ", sets, ", ", " ");
    appendWrapped(lines, "WHERE ", keys, " AND ", "");
    return lines;
}

Lines destinationLines(std::span<const ImportColumn> columns, std::span<const std::string_view> order) {
    auto line = [](const ImportColumn& c) {
        const std::string value = c.value.empty() ? "DTSSource(\"" + std::string(erpFieldName(c.field)) + "\")" : std::string(c.value);
        return std::string(c.assigned ? "   " : "   ''") + "DTSDestination(\"" + std::string(c.column.name) +
               "\") = " + value;
    };
    Lines lines;
    if (order.empty()) {
        for (const auto& c : columns) lines.push_back(line(c));
        return lines;
    }
    for (const auto& name : order) {
        const auto it =
            std::find_if(columns.begin(), columns.end(), [&](const ImportColumn& c) { return c.column.name == name; });
        if (it == columns.end())
            throw std::logic_error("the script assigns the column " + std::string(name) +
                                   ", which the import does not declare");
        lines.push_back(line(*it));
    }
    if (lines.size() != columns.size()) throw std::logic_error("the script's order of assignments leaves a column out");
    return lines;
}

}  // namespace quarn::shell::importColumns
