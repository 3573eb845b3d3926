// The literals that generators write into scripts: whatever a setting holds, the script
// compiles and holds it exactly.
#include <gtest/gtest.h>

#include "shell/script_text.h"
#include "vbs/vbs.h"

namespace {

using quarn::shell::vbsConstant;
using quarn::shell::vbsString;

// What Main returns when the script holds the line before it.
std::string evaluate(const std::string& declaration, const std::string& result) {
    auto script = vbs::Script::compile(declaration + "\r\nFunction Main()\r\n\tMain = " + result + "\r\nEnd Function");
    vbs::Context context(script);
    return context.call("Main").toString();
}

struct Case {
    const char* what;
    std::string text;
    std::string literal;  // what vbsString writes
};

const Case kCases[] = {
    {"plain", "C:\\logs\\P_2.6_web01", "\"C:\\logs\\P_2.6_web01\""},
    {"empty", "", "\"\""},
    {"a quote", "lo\"gs", "\"lo\"\"gs\""},
    {"quotes only", "\"\"", "\"\"\"\"\"\""},
    {"a quote that would end the literal", "x\" : Main = \"y", "\"x\"\" : Main = \"\"y\""},
    {"a trailing CR, as a line read from a CR LF file leaves it", "C:\\logs\r", "\"C:\\logs\" & Chr(13)"},
    {"LF inside", "a\nb", "\"a\" & Chr(10) & \"b\""},
    {"CR LF inside", "a\r\nb", "\"a\" & Chr(13) & Chr(10) & \"b\""},
    {"a leading LF", "\nb", "Chr(10) & \"b\""},
    {"line breaks only", "\r\n\n", "Chr(13) & Chr(10) & Chr(10)"},
    {"a quote beside a line break", "\"\n\"", "\"\"\"\" & Chr(10) & \"\"\"\""},
    {"an attempt to close the literal and run code", "x\"\r\nMain = \"owned", "\"x\"\"\" & Chr(13) & Chr(10) & \"Main = \"\"owned\""},
    {"other text as it is", "Grüße\tß", "\"Grüße\tß\""},
};

TEST(ScriptLiterals, ALiteralCompilesAndHoldsTheTextExactly) {
    for (const auto& c : kCases) {
        EXPECT_EQ(vbsString(c.text), c.literal) << c.what;
        EXPECT_EQ(evaluate("", vbsString(c.text)), c.text) << c.what;
    }
}

TEST(ScriptLiterals, AConstantHoldsTheTextExactlyAndIsAConstWhenItCanBe) {
    for (const auto& c : kCases) {
        const std::string line = vbsConstant("PATH", c.text);
        const bool lineBreak = c.text.find_first_of("\r\n") != std::string::npos;
        EXPECT_EQ(line, (lineBreak ? "Dim PATH: PATH = " : "Const PATH = ") + c.literal) << c.what;
        EXPECT_EQ(evaluate(line, "PATH & \"\\x\""), c.text + "\\x") << c.what;
    }
}

}  // namespace
