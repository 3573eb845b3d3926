#pragma once
// Script and query texts, built line by line as the generators build them.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/object.h"

namespace quarn::shell {

using Lines = std::vector<std::string>;

// Sets a text property line by line: the first line followed by CR LF, every further
// line but the last appended followed by CR LF (read, extended, written back), the last
// appended without CR LF. A single line is that line alone.
void putLines(dts::Object& obj, std::string_view property, const Lines& lines);

// The text that putLines leaves: the lines joined by CR LF.
std::string joinLines(const Lines& lines);

// A VBScript string expression of the text: a literal between double quotes, each quote
// doubled, so that no setting can end the literal early or change the script. A literal
// cannot hold a line break: each CR or LF is joined in as Chr(13) or Chr(10)
// ("a" & Chr(13) & Chr(10) & "b"), so that the script compiles and holds the text exactly.
std::string vbsString(std::string_view text);

// The script line that declares NAME as the text: "Const NAME = <literal>", or, for a
// text with a line break, which no constant can hold, "Dim NAME: NAME = <expression>".
std::string vbsConstant(std::string_view name, std::string_view text);

// The lines with their leading tabs replaced by blanks: a line of n leading tabs gets
// widths[n - 1] blanks (the last width for deeper levels).
Lines indentTabs(const Lines& lines, const std::vector<std::size_t>& widths);

// The three comment lines that begin every ActiveX script.
Lines activeXScriptHeader();
// The five comment lines that begin a transformation script, or three in the short form.
Lines transformScriptHeader(bool shortForm);
// The comment lines before a function that follows `Main`: "' " and 78 hyphens,
// "' Function <name>", then the extra lines given, then "'".
Lines functionBanner(std::string_view name, const Lines& extra = {});
// The function's lines behind its banner.
Lines withBanner(std::string_view name, const Lines& function, const Lines& extra = {});

// The parts joined into one list of lines.
Lines join(std::initializer_list<Lines> parts);

}  // namespace quarn::shell
