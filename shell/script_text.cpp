#include "shell/script_text.h"

#include <algorithm>

namespace quarn::shell {

void putLines(dts::Object& obj, std::string_view property, const Lines& lines) {
    if (lines.empty()) return;
    if (lines.size() == 1) {
        obj.put(property, dts::Value::Text(lines.front()));
        return;
    }
    obj.put(property, dts::Value::Text(lines.front() + "\r\n"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string text = obj.get(property).asText();
        text += lines[i];
        if (i + 1 < lines.size()) text += "\r\n";
        obj.put(property, dts::Value::Text(std::move(text)));
    }
}

std::string joinLines(const Lines& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

std::string vbsString(std::string_view text) {
    // A literal cannot span lines: each CR and LF is joined in as Chr(13) or Chr(10).
    std::string out;
    bool inQuotes = false;
    auto join = [&] {
        if (!out.empty()) out += " & ";
    };
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (inQuotes) out += '"';
            inQuotes = false;
            join();
            out += c == '\r' ? "Chr(13)" : "Chr(10)";
            continue;
        }
        if (!inQuotes) {
            join();
            out += '"';
            inQuotes = true;
        }
        out += c;
        if (c == '"') out += '"';
    }
    if (inQuotes) out += '"';
    return out.empty() ? "\"\"" : out;
}

std::string vbsConstant(std::string_view name, std::string_view text) {
    const std::string n(name);
    // A constant takes a single literal; a text with a line break is a variable set once
    // when the script starts, before Main runs.
    if (text.find_first_of("\r\n") != std::string_view::npos) return "Dim " + n + ": " + n + " = " + vbsString(text);
    return "Const " + n + " = " + vbsString(text);
}

Lines indentTabs(const Lines& lines, const std::vector<std::size_t>& widths) {
    Lines out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        const std::size_t tabs = std::min(line.find_first_not_of('\t'), line.size());
        if (tabs == 0 || widths.empty()) {
            out.push_back(line);
            continue;
        }
        out.push_back(std::string(widths[std::min(tabs, widths.size()) - 1], ' ') + line.substr(tabs));
    }
    return out;
}

Lines activeXScriptHeader() {
    return {"'" + std::string(70, '*'), "'  Visual Basic ActiveX Script", "'" + std::string(72, '*')};
}

Lines transformScriptHeader(bool shortForm) {
    if (shortForm)
        return {"'" + std::string(70, '*'), "'  Visual Basic Transformation Script", "'" + std::string(72, '*')};
    return {"'" + std::string(70, '*'), "'  Visual Basic Transformation Script", "'  Copy each source column to the",
            "'  destination column", "'" + std::string(72, '*')};
}

Lines functionBanner(std::string_view name, const Lines& extra) {
    Lines lines = {"' " + std::string(78, '-'), "' Function " + std::string(name)};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back("'");
    return lines;
}

Lines withBanner(std::string_view name, const Lines& function, const Lines& extra) {
    return join({functionBanner(name, extra), function});
}

Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace quarn::shell
