#include "shell/command_line.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <functional>

#include "model/printable.h"

namespace quarn::shell {

namespace {

struct Option {
    std::string_view name;
    TextField GeneratorSettings::*text = nullptr;
    VariantField GeneratorSettings::*variant = nullptr;
};

// The option names in the order in which a key is tested against them.
const Option kOptions[] = {
    {"/DBSERVER", nullptr, &GeneratorSettings::DbServer},
    {"/USER", nullptr, &GeneratorSettings::DbUser},
    {"/PWD", &GeneratorSettings::DbPwd},
    {"/WEBSERVER", nullptr, &GeneratorSettings::HostName},
    {"/HYCOMMON", &GeneratorSettings::HYCommonDb},
    {"/HYCOMMONUSER", &GeneratorSettings::HYCommonDbUser},
    {"/HYCOMMONPWD", nullptr, &GeneratorSettings::HYCommonPwd},
    {"/TAVELIN", nullptr, &GeneratorSettings::TavelinDb},
    {"/TAVELINUSER", nullptr, &GeneratorSettings::TavelinDbUser},
    {"/TAVELINPWD", nullptr, &GeneratorSettings::TavelinPwd},
    {"/PYRRIN", &GeneratorSettings::PyrrinDb},
    {"/PYRRINUSER", &GeneratorSettings::PyrrinDbUser},
    {"/PYRRINPWD", &GeneratorSettings::PyrrinPwd},
    {"/EXCHANGE", &GeneratorSettings::SchemeFolder},
    {"/LOG", &GeneratorSettings::LogFolder},
    {"/VER", &GeneratorSettings::KelvorVersion},
};

std::vector<std::string_view> splitAtBlanks(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (;;) {
        std::size_t blank = line.find(' ', start);
        if (blank == std::string_view::npos) {
            tokens.push_back(line.substr(start));
            return tokens;
        }
        tokens.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
}

bool holdsQuote(std::string_view s) { return s.find('"') != std::string_view::npos; }

// The part of a token before its first colon (the whole token when it has none).
std::string_view keyOf(std::string_view token) { return token.substr(0, token.find(':')); }

// One option as the parser reads it.
struct OptionRead {
    std::string_view key;
    std::string value;             // as the option's field takes it
    std::size_t token = 0;         // the token that holds the key
    std::size_t lastTaken = 0;     // the last token that its quoted value took (`token` when none)
    bool quoted = false;
    bool closed = false;           // a later token closed the quoted value
    std::string written;           // a quoted value as written, before its first and last character go
};

// Walks the tokens as the parser does and hands each option read to `onOption`.
void readOptions(const std::vector<std::string_view>& tokens, const std::function<void(const OptionRead&)>& onOption) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        OptionRead read;
        read.token = i;
        const std::string_view token = tokens[i];
        const std::size_t colon = token.find(':');
        read.key = colon == std::string_view::npos ? token : token.substr(0, colon);
        read.value = std::string(colon == std::string_view::npos ? std::string_view{} : token.substr(colon + 1));
        if (holdsQuote(read.value)) {
            // Take the following tokens up to and including the next one with a quote;
            // the search starts with the next token even when this one holds both quotes.
            read.quoted = true;
            while (i + 1 < tokens.size()) {
                ++i;
                read.value += ' ';
                read.value += tokens[i];
                if (holdsQuote(tokens[i])) {
                    read.closed = true;
                    break;
                }
            }
            read.written = read.value;
            read.value = read.value.size() <= 2 ? std::string() : read.value.substr(1, read.value.size() - 2);
        }
        read.lastTaken = i;
        onOption(read);
    }
}

bool isOptionName(std::string_view key, const std::vector<ExtraOption>& extra) {
    return std::any_of(std::begin(kOptions), std::end(kOptions), [&](const Option& o) { return o.name == key; }) ||
           std::any_of(extra.begin(), extra.end(), [&](const ExtraOption& o) { return o.name == key; });
}

// The options whose value is a password: a message names them without their value.
bool isPasswordOption(std::string_view key) { return key.ends_with("PWD"); }

// The text between a pair of double quotes that stand at both ends, with no other quote.
bool quotedWhole(std::string_view written) {
    return written.size() >= 2 && written.front() == '"' && written.back() == '"' &&
           written.find('"', 1) == written.size() - 1;
}

}  // namespace

void ParseCommandString(std::string_view commandLine, GeneratorSettings& settings,
                        const std::vector<ExtraOption>& extra) {
    readOptions(splitAtBlanks(commandLine), [&](const OptionRead& read) {
        for (const Option& opt : kOptions) {
            if (read.key == opt.name) {
                if (opt.text) settings.*opt.text = read.value;
                else settings.*opt.variant = read.value;
                return;
            }
        }
        for (const ExtraOption& opt : extra) {
            if (read.key == opt.name) {
                settings.*opt.field = read.value;
                return;
            }
        }
    });
}

namespace {

// Whether a token that the parser reads as an option is one of `words`.
bool holdsOptionToken(std::string_view commandLine, std::initializer_list<std::string_view> words) {
    const std::vector<std::string_view> tokens = splitAtBlanks(commandLine);
    bool asked = false;
    readOptions(tokens, [&](const OptionRead& read) {
        for (const auto word : words) asked = asked || tokens[read.token] == word;
    });
    return asked;
}

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool AsksForHelp(std::string_view commandLine) { return holdsOptionToken(commandLine, {"--help", "-h"}); }

bool AsksForVersion(std::string_view commandLine) { return holdsOptionToken(commandLine, {"--version"}); }

std::vector<IgnoredOption> IgnoredOptions(std::string_view commandLine, const std::vector<ExtraOption>& extra) {
    const std::vector<std::string_view> tokens = splitAtBlanks(commandLine);
    std::vector<IgnoredOption> ignored;
    readOptions(tokens, [&](const OptionRead& read) {
        if (tokens[read.token].empty() || isOptionName(read.key, extra)) return;
        IgnoredOption option{std::string(read.key), {}};
        for (const Option& o : kOptions)
            if (option.meant.empty() && sameLetters(o.name, read.key)) option.meant = o.name;
        for (const ExtraOption& o : extra)
            if (option.meant.empty() && sameLetters(o.name, read.key)) option.meant = o.name;
        ignored.push_back(std::move(option));
    });
    return ignored;
}

std::string commandLineFromArgs(int argc, const char* const* argv, const std::vector<ExtraOption>& extra) {
    std::string line;
    // For each token of the line, whether it comes from an argument whose value this
    // function put between quotes: such a value is one argument, read back whole.
    std::vector<bool> ownQuotes;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i > 1) line += ' ';
        std::size_t colon = arg.find(':');
        std::string_view head = colon == std::string_view::npos ? std::string_view{} : arg.substr(0, colon + 1);
        std::string_view value = colon == std::string_view::npos ? arg : arg.substr(colon + 1);
        const bool wrap = value.find(' ') != std::string_view::npos && !holdsQuote(value);
        if (wrap) {
            line += head;
            line += '"';
            line += value;
            line += '"';
        } else {
            line += arg;
        }
        ownQuotes.insert(ownQuotes.end(), static_cast<std::size_t>(std::count(arg.begin(), arg.end(), ' ')) + 1, wrap);
    }

    const std::vector<std::string_view> tokens = splitAtBlanks(line);
    readOptions(tokens, [&](const OptionRead& read) {
        // The package holds its values as text: a value of an option that is not UTF-8 is
        // refused. The login's own password (/PWD) stays outside the package.
        if (read.key != "/PWD" && isOptionName(read.key, extra) && !dts::isUtf8(read.value))
            throw CommandLineError("cannot take option " + std::string(read.key) + ": its value" +
                                   (isPasswordOption(read.key) ? std::string()
                                                               : " '" + dts::printable(read.value) + "'") +
                                   " is not UTF-8 text; nothing stored");
        if (!read.quoted || ownQuotes[read.token]) return;
        const std::string option(read.key);
        for (std::size_t t = read.token + 1; t <= read.lastTaken; ++t) {
            const std::string_view taken = keyOf(tokens[t]);
            if (isOptionName(taken, extra))
                throw CommandLineError("cannot take option " + option +
                                       ": the double quote in its value opens a quoted value that would take in the "
                                       "option " + std::string(taken) + " after it; nothing stored");
            // A value that this function quoted is one argument of its own: a quote that
            // reaches into it would pair with its quotes and leave its blanks unquoted.
            if (ownQuotes[t])
                throw CommandLineError("cannot take option " + option +
                                       ": the double quote in its value opens a quoted value that would take in a "
                                       "later argument that holds blanks; nothing stored");
        }
        if (quotedWhole(read.written)) return;
        if (!read.closed)
            throw CommandLineError("cannot take option " + option +
                                   ": no later argument closes the double quote in its value; nothing stored");
        throw CommandLineError("cannot take option " + option +
                               ": its value holds a double quote elsewhere than at its start and its end, which the "
                               "generator's command line cannot carry; nothing stored");
    });
    // An argument whose value holds a blank and a double quote is read whole only when the
    // quotes are one pair around all of it; otherwise the line would cut the value at a blank.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t colon = arg.find(':');
        const std::string_view value = colon == std::string_view::npos ? arg : arg.substr(colon + 1);
        if (value.find(' ') == std::string_view::npos || !holdsQuote(value) || quotedWhole(value)) continue;
        // An option that the generator does not know is ignored, unless its words would set one
        // that it knows.
        const std::vector<std::string_view> words = splitAtBlanks(arg);
        if (!isOptionName(keyOf(arg), extra) &&
            std::none_of(words.begin() + 1, words.end(), [&](std::string_view w) { return isOptionName(keyOf(w), extra); }))
            continue;
        throw CommandLineError("cannot take option " + dts::printable(keyOf(arg)) +
                               ": its value holds blanks and a double quote other than one pair around all of it, "
                               "which the generator's command line would cut at a blank; nothing stored");
    }
    return line;
}

}  // namespace quarn::shell
