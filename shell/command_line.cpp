#include "shell/command_line.h"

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

}  // namespace

void ParseCommandString(std::string_view commandLine, GeneratorSettings& settings,
                        const std::vector<ExtraOption>& extra) {
    const std::vector<std::string_view> tokens = splitAtBlanks(commandLine);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string_view token = tokens[i];
        std::size_t colon = token.find(':');
        std::string_view key = colon == std::string_view::npos ? token : token.substr(0, colon);
        std::string value(colon == std::string_view::npos ? std::string_view{} : token.substr(colon + 1));

        if (holdsQuote(value)) {
            // Take the following tokens up to and including the next one with a quote;
            // the search starts with the next token even when this one holds both quotes.
            while (i + 1 < tokens.size()) {
                ++i;
                value += ' ';
                value += tokens[i];
                if (holdsQuote(tokens[i])) break;
            }
            value = value.size() <= 2 ? std::string() : value.substr(1, value.size() - 2);
        }

        bool matched = false;
        for (const Option& opt : kOptions) {
            if (key == opt.name) {
                if (opt.text) settings.*opt.text = value;
                else settings.*opt.variant = value;
                matched = true;
                break;
            }
        }
        if (!matched) {
            for (const ExtraOption& opt : extra) {
                if (key == opt.name) {
                    settings.*opt.field = value;
                    break;
                }
            }
        }
    }
}

std::string commandLineFromArgs(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i > 1) line += ' ';
        std::size_t colon = arg.find(':');
        std::string_view head = colon == std::string_view::npos ? std::string_view{} : arg.substr(0, colon + 1);
        std::string_view value = colon == std::string_view::npos ? arg : arg.substr(colon + 1);
        const bool blank = value.find(' ') != std::string_view::npos;
        if (colon != std::string_view::npos && holdsQuote(value)) {
            // Read back by the parser as the text between the quotes only when the quotes
            // stand at both ends, alone, and a blank puts them into two tokens.
            const bool quotedWhole = value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
                                     value.find('"', 1) == value.size() - 1 && blank;
            if (!quotedWhole)
                throw CommandLineError("cannot take option " + std::string(arg.substr(0, colon)) +
                                       ": its value holds a double quote, which the generator's command line "
                                       "cannot carry; nothing stored");
            line += arg;
        } else if (blank && !holdsQuote(value)) {
            line += head;
            line += '"';
            line += value;
            line += '"';
        } else {
            line += arg;
        }
    }
    return line;
}

}  // namespace quarn::shell
