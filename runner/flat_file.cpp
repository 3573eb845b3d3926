#include "runner/flat_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quarn::runner {

std::string hostPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

namespace {

// The template's delimiters, where a connection gives none.
FlatFileFormat withDefaults(FlatFileFormat format) {
    if (format.rowDelimiter.empty()) format.rowDelimiter.assign({'\r', '\n'});
    if (format.columnDelimiter.empty()) format.columnDelimiter.assign(1, '\t');
    return format;
}

}  // namespace

FlatFileReader::FlatFileReader(const std::string& path, FlatFileFormat format)
    : format_(withDefaults(std::move(format))) {
    file_ = std::fopen(hostPath(path).c_str(), "rb");
    if (!file_) throw std::runtime_error("cannot open the source file '" + path + "': " + std::strerror(errno));
    for (int i = 0; i < format_.skipRows; ++i)
        if (!readRecord()) break;
}

FlatFileReader::~FlatFileReader() {
    if (file_) std::fclose(file_);
}

// Reads up to the next row delimiter that stands outside a qualified field. As in
// next(), a qualifier opens a qualified field only as the field's first character; a
// qualifier inside an unqualified field is data.
bool FlatFileReader::readRecord() {
    raw_.clear();
    const std::string& delim = format_.rowDelimiter;
    const std::string& sep = format_.columnDelimiter;
    auto endsWith = [this](const std::string& d) {
        return raw_.size() >= d.size() && raw_.compare(raw_.size() - d.size(), d.size(), d) == 0;
    };
    enum class State { FieldStart, Plain, Qualified, QualifierSeen } state = State::FieldStart;
    int c;
    bool any = false;
    while ((c = getc_unlocked(file_)) != EOF) {
        any = true;
        raw_.push_back(static_cast<char>(c));
        const bool qualifier = format_.textQualifier && c == *format_.textQualifier;
        switch (state) {
        case State::FieldStart: state = qualifier ? State::Qualified : State::Plain; break;
        case State::Qualified: if (qualifier) state = State::QualifierSeen; break;
        case State::QualifierSeen: state = qualifier ? State::Qualified : State::Plain; break;  // doubled: data
        case State::Plain: break;
        }
        if (state == State::Qualified) continue;
        if (endsWith(delim)) {
            raw_.resize(raw_.size() - delim.size());
            return true;
        }
        if (endsWith(sep)) state = State::FieldStart;
    }
    return any;  // a last row without its delimiter still counts
}

bool FlatFileReader::next(std::vector<Field>& fields, std::string& problem) {
    problem.clear();
    if (!readRecord()) return false;
    ++row_;
    fields.clear();
    const std::string& sep = format_.columnDelimiter;
    const std::string& s = raw_;
    std::size_t i = 0;
    for (;;) {
        Field f;
        if (format_.textQualifier && i < s.size() && s[i] == *format_.textQualifier) {
            // A qualified field: doubled qualifiers are one qualifier of the data.
            const char q = *format_.textQualifier;
            ++i;
            while (i < s.size()) {
                if (s[i] == q) {
                    if (i + 1 < s.size() && s[i + 1] == q) {
                        f.text.push_back(q);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f.text.push_back(s[i++]);
            }
            // Anything up to the next delimiter belongs to the field as well.
            std::size_t end = s.find(sep, i);
            f.text.append(s, i, (end == std::string::npos ? s.size() : end) - i);
            i = end == std::string::npos ? s.size() : end;
        } else {
            std::size_t end = s.find(sep, i);
            f.text.assign(s, i, (end == std::string::npos ? s.size() : end) - i);
            i = end == std::string::npos ? s.size() : end;
        }
        f.null = f.text.empty();
        if (f.text.size() > format_.maxColumnLength && problem.empty())
            problem = "column " + std::to_string(fields.size() + 1) + " holds " + std::to_string(f.text.size()) +
                      " characters, more than the " + std::to_string(format_.maxColumnLength) + " allowed";
        fields.push_back(std::move(f));
        if (i >= s.size()) break;
        i += sep.size();
        if (i == s.size()) {  // a delimiter at the end: one more, empty field
            fields.push_back(Field{});
            break;
        }
    }
    return true;
}

}  // namespace quarn::runner
