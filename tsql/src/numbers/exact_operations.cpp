// The text forms of the number functions' operations (exact_operations.h): written by the
// translator into the SQL it makes, read back by the SQL functions once a statement. Both
// directions of each form stand here, side by side.
#include "numbers/exact_operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tsql::detail {

namespace {

// How an operand or a result comes: scaled or as a value.
constexpr char kScaled = 's', kAsValue = 'v';
// A run of values constant for a run of the statement, or read anew on every row.
constexpr char kConstantRun = 'k', kPerRowRun = 'r';

std::string runText(std::size_t operation, bool constant, std::size_t count) {
    return std::to_string(operation) + (constant ? kConstantRun : kPerRowRun) + std::to_string(count);
}

}  // namespace

std::string encodeType(const SqlType& t) {
    return std::to_string(static_cast<int>(t.base)) + "," + std::to_string(t.precision) + "," + std::to_string(t.scale);
}

SqlType decodeType(const char*& p) {
    SqlType t;
    char* end = nullptr;
    t.base = static_cast<SqlType::Base>(std::strtol(p, &end, 10));
    t.precision = static_cast<int>(std::strtol(end + 1, &end, 10));
    t.scale = static_cast<int>(std::strtol(end + 1, &end, 10));
    p = end;
    return t;
}

std::string encodeOperation(const ExactOperation& o) {
    const auto form = [](bool scaled) { return scaled ? kScaled : kAsValue; };
    return std::string(1, codeOf(o.op)) + "|" + encodeType(o.left) + "|" + encodeType(o.right) + "|" +
           encodeType(o.result) + "|" + form(o.leftScaled) + form(o.rightScaled) + form(o.resultScaled);
}

ExactOperation decodeOperation(const char* p) {
    ExactOperation o;
    o.op = exactOpOf(*p).value_or(ExactOp::Add);
    p += 2;
    o.left = decodeType(p);
    o.right = decodeType(++p);
    o.result = decodeType(++p);
    if (*p == '|' && p[1] && p[2] && p[3]) {
        o.leftScaled = p[1] == kScaled;
        o.rightScaled = p[2] == kScaled;
        o.resultScaled = p[3] == kScaled;
    }
    return o;
}

std::string encodeArgument(const SqlType& t, bool scaled) {
    return encodeType(t) + (scaled ? std::string(",") + kScaled : "");
}

SqlType decodeArgument(const char* p, bool& scaled) {
    const SqlType t = decodeType(p);
    scaled = p[0] == ',' && p[1] == kScaled;
    return t;
}

void PairsText::add(const ExactOperation& o, bool constant) {
    const std::string encoded = encodeOperation(o);
    const auto found = std::find(operations_.begin(), operations_.end(), encoded);
    const auto index = static_cast<std::size_t>(found - operations_.begin());
    if (found == operations_.end()) operations_.push_back(encoded);
    if (count_ > 0 && index == last_ && constant == lastConstant_) {
        ++count_;
        return;
    }
    if (count_ > 0) runs_ += runText(last_, lastConstant_, count_) + ",";
    last_ = index;
    lastConstant_ = constant;
    count_ = 1;
}

std::string PairsText::text() const {
    std::string r(1, codeOf(kind_));
    for (const std::string& o : operations_) r += ";" + o;
    r += ":" + runs_;
    if (count_ > 0) r += runText(last_, lastConstant_, count_);
    return r;
}

const ExactOperation& Pairs::operationAt(std::size_t position) const {
    for (const Run& r : runs) {
        if (position < r.count) return operations.at(r.operation);
        position -= r.count;
    }
    return operations.at(0);
}

Pairs decodePairs(const std::string& encoded) {
    Pairs decoded;
    decoded.kind = encoded.empty() ? CompareEachKind::In : compareEachKindOf(encoded[0]).value_or(CompareEachKind::In);
    const std::size_t runsAt = encoded.find(':');
    const std::string operations = encoded.substr(0, runsAt);
    for (std::size_t at = operations.find(';'); at != std::string::npos; at = operations.find(';', at + 1))
        decoded.operations.push_back(decodeOperation(operations.c_str() + at + 1));
    if (runsAt == std::string::npos || decoded.operations.empty()) return decoded;
    for (const char* p = encoded.c_str() + runsAt + 1; *p;) {
        char* end = nullptr;
        Pairs::Run run;
        run.operation = static_cast<std::uint32_t>(std::strtoul(p, &end, 10));
        run.constant = *end == kConstantRun;
        run.count = static_cast<std::uint32_t>(std::strtoul(end + 1, &end, 10));
        if (run.operation < decoded.operations.size()) decoded.runs.push_back(run);
        p = *end == ',' ? end + 1 : end;
        if (*end != ',') break;
    }
    return decoded;
}

Error notComputed(ExactOp op, std::string_view of) {
    return Error("The number operation " + std::string(nameOf(op)) + " is not computed for " + std::string(of) + ".");
}

}  // namespace tsql::detail
