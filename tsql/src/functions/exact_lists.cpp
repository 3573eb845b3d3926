// The lists of tsql_compare_each and tsql_values (exact_lists.h): the list index of a list's
// constant values, the values read anew on every row, and the answer of the comparisons in
// turn.
#include "functions/exact_lists.h"

#include "numbers/exact_arithmetic.h"
#include "functions/exact_compare.h"
#include "functions/exact_functions.h"
#include "numbers/exact_operations.h"
#include "numbers/exact_storage.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsql::detail {

namespace {

using Base = SqlType::Base;

// The values of tsql_values(v1, …): a list longer than one call of a function takes, handed
// to tsql_compare_each as a pointer (SQLite's pointer passing), each value a copy.
constexpr const char* kValuesPointer = "tsql_values";

struct Values {
    std::vector<HeldValue> values;
};

void deleteValues(void* p) { delete static_cast<Values*>(p); }

// The values of arguments [from, argc): each value, and the values of each tsql_values among them.
template <typename Add>
void eachValue(int argc, sqlite3_value** argv, int from, Add add) {
    for (int i = from; i < argc; ++i) {
        if (const auto* list = static_cast<const Values*>(sqlite3_value_pointer(argv[i], kValuesPointer)))
            for (const auto& v : list->values) add(v.get());
        else
            add(argv[i]);
    }
}

// tsql_values(v1, …): the values as one argument of tsql_compare_each (tsql_values among them
// give their values in their place).
void fnValues(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto list = std::make_unique<Values>();
    bool fine = true;
    eachValue(argc, argv, 0, [&](sqlite3_value* v) {
        list->values.emplace_back(sqlite3_value_dup(v));
        fine = fine && list->values.back();
    });
    if (!fine) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_pointer(ctx, list.release(), kValuesPointer, deleteValues);
}

// A 128-bit number in words of 8 bytes, so that a key and its position take 24 bytes.
struct ExactKey {
    std::int64_t high = 0;
    std::uint64_t low = 0;

    static ExactKey of(Int128 v) {
        return {static_cast<std::int64_t>(v >> 64), static_cast<std::uint64_t>(static_cast<UInt128>(v))};
    }
    bool operator<(const ExactKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};

// A value's key for one operation, with its position in the list.
template <typename Key>
struct Keyed {
    Key key;
    std::uint32_t at;
};

constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();

// The constant values of a list that meet the operand by one operation, each converted once to
// what the operation compares (its digits at the pair's common scale, its float, its datetime),
// sorted, so that a row's operand, converted once too, is looked up among them.
struct ValueGroup {
    std::uint32_t operation = 0;
    // The first position at which a comparison of this operation reads the operand (by its
    // digits a Null value's comparison reads none): a failure of the operand's conversion
    // is met there.
    std::uint32_t first = kNoPosition;
    std::vector<Keyed<ExactKey>> exact;
    std::vector<Keyed<double>> floats;
    std::vector<Keyed<std::string>> dates;

    template <typename Key>
    static void sort(std::vector<Keyed<Key>>& keys) {
        std::sort(keys.begin(), keys.end(), [](const Keyed<Key>& a, const Keyed<Key>& b) {
            return a.key < b.key || (!(b.key < a.key) && a.at < b.at);
        });
        keys.shrink_to_fit();
    }
    // The first position of a value equal to `key`.
    template <typename Key>
    static std::uint32_t find(const std::vector<Keyed<Key>>& keys, const Key& key) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                         [](const Keyed<Key>& a, const Key& k) { return a.key < k; });
        return it != keys.end() && !(key < it->key) ? it->at : kNoPosition;
    }
};

// The constant values of tsql_compare_each's list, as the comparisons in turn would meet them:
// each group's keys, whether one is Null, the first value whose conversion fails, and the
// runs of values read anew on every row.
struct ListIndex {
    std::vector<ValueGroup> groups;
    bool anyNull = false;
    struct Failure {
        std::uint32_t at = kNoPosition;
        std::string message;
        bool evenForNull = false;  // met where the operand is Null too (a float's or datetime's conversion)
    } failure;
    bool perRow = false;                 // values that are read anew on every row
    std::vector<sqlite3_value*> values;  // the values of a row, kept for the next
};

// The order of the operand with each operation: the common scale of a pair compared by its digits.
int commonScale(const ExactOperation& o) { return std::max(exactScale(o.left), exactScale(o.right)); }

// A value read by the right side of its operation, as exactOrder and pairOrder read it.
void addToIndex(ListIndex& index, ValueGroup& g, const ExactOperation& o, sqlite3_value* v, std::uint32_t at) {
    const bool null = sqlite3_value_type(v) == SQLITE_NULL;
    index.anyNull = index.anyNull || null;
    // By their digits a comparison with Null reads neither side; as floats or datetimes it
    // reads both, the operand first.
    if (o.op == ExactOp::CompareDigits && null) return;
    g.first = std::min(g.first, at);
    try {
        if (o.op == ExactOp::CompareDigits) {
            Int128 b = exactOperand(v, o.right, o.rightScaled);
            if (o.right.base == Base::BigInt && o.left.base == Base::Money) checkWithinMoney(b);
            // A value beyond 38 digits at the common scale is larger by far than any operand.
            if (scaledUp(b, commonScale(o) - exactScale(o.right), b)) g.exact.push_back({ExactKey::of(b), at});
        } else if (o.op == ExactOp::CompareDateTimes) {
            if (auto b = asDateTime(v, o.right, o.rightScaled, o.result)) g.dates.push_back({std::move(*b), at});
        } else if (const auto b = asFloat(v, o.right, o.rightScaled, o.result)) {
            g.floats.push_back({*b, at});
        }
    } catch (const Error& e) {
        if (at < index.failure.at) index.failure = {at, e.what(), o.op != ExactOp::CompareDigits};
    }
}

// The pairs of tsql_compare_each, decoded once a statement (see PairsText), with the list
// index of their constant values: made on the first row, and kept while the pairs are, which
// SQLite keeps for one run of the statement, as it keeps the values.
struct IndexedPairs : Pairs {
    mutable std::unique_ptr<ListIndex> index;
};

std::unique_ptr<ListIndex> indexOf(const Pairs& pairs, const std::vector<sqlite3_value*>& values) {
    auto index = std::make_unique<ListIndex>();
    std::vector<std::size_t> groupOf(pairs.operations.size(), kNoPosition);
    std::uint32_t at = 0;
    for (const Pairs::Run& run : pairs.runs) {
        index->perRow = index->perRow || !run.constant;
        if (!run.constant) {
            at += run.count;
            continue;
        }
        if (groupOf[run.operation] == kNoPosition) {
            groupOf[run.operation] = index->groups.size();
            index->groups.emplace_back().operation = run.operation;
        }
        ValueGroup& g = index->groups[groupOf[run.operation]];
        const ExactOperation& o = pairs.operations[run.operation];
        for (std::uint32_t i = 0; i < run.count && at < values.size(); ++i, ++at)
            addToIndex(*index, g, o, values[at], at);
    }
    for (ValueGroup& g : index->groups) {
        ValueGroup::sort(g.exact);
        ValueGroup::sort(g.floats);
        ValueGroup::sort(g.dates);
    }
    return index;
}

// The first position in the group of a value equal to the operand x (not Null), kNoPosition
// for none. Throws Error where x cannot be read as the operation's left side.
std::uint32_t findOperand(sqlite3_value* x, const ValueGroup& g, const ExactOperation& o) {
    if (o.op == ExactOp::CompareDigits) {
        Int128 a = exactOperand(x, o.left, o.leftScaled);
        if (o.left.base == Base::BigInt && o.right.base == Base::Money) checkWithinMoney(a);
        if (!scaledUp(a, commonScale(o) - exactScale(o.left), a)) return kNoPosition;
        return ValueGroup::find(g.exact, ExactKey::of(a));
    }
    if (o.op == ExactOp::CompareDateTimes) {
        const auto a = asDateTime(x, o.left, o.leftScaled, o.result);
        return a ? ValueGroup::find(g.dates, *a) : kNoPosition;
    }
    const auto a = asFloat(x, o.left, o.leftScaled, o.result);
    return a ? ValueGroup::find(g.floats, *a) : kNoPosition;
}

// tsql_compare_each(x, 'pairs', v1, …): the operand, written once, compared with each value
// by the rules of its own pair of types (see PairsText); a tsql_values among the arguments gives
// its values in its place. IN: 1 when one equals it, else Null when one is unknown, else 0.
// BETWEEN: 0 when a bound is passed, else Null when one is unknown, else 1. WHEN: the
// position of the first value equal to it, 0 for none. The answer, and the failure of a
// conversion, are those of comparing the values one after the other up to the first equal
// one; the constant values are converted once a run of the statement and looked up, so that a
// row costs about the same whatever the length of the list.
void fnCompareEach(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const IndexedPairs* pairs = decodedOnce(ctx, argv, 1, "", [](const char* text) {
        return IndexedPairs{decodePairs(text), nullptr};
    });
    if (!pairs) return;
    try {
        if (pairs->kind == CompareEachKind::Between) {
            std::vector<sqlite3_value*> values;
            eachValue(argc, argv, 2, [&](sqlite3_value* v) { values.push_back(v); });
            if (values.size() == 2)
                resultBetween(ctx, pairOrder(argv[0], values[0], pairs->operationAt(0)),
                              pairOrder(argv[0], values[1], pairs->operationAt(1)));
            else
                sqlite3_result_null(ctx);
            return;
        }
        if (!pairs->index) {
            std::vector<sqlite3_value*> values;
            eachValue(argc, argv, 2, [&](sqlite3_value* v) { values.push_back(v); });
            pairs->index = indexOf(*pairs, values);
        }
        ListIndex& index = *pairs->index;
        const bool xNull = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        // The first position where the comparisons in turn would stop: an equal value, or a
        // failure (`failed`).
        std::uint32_t stop = kNoPosition;
        std::optional<std::string> failed;
        if (index.failure.at != kNoPosition && (!xNull || index.failure.evenForNull)) {
            stop = index.failure.at;
            failed = index.failure.message;
        }
        if (!xNull) {
            for (const ValueGroup& g : index.groups) {
                // The operand is read before the value at the same position.
                if (g.first > stop || (g.first == stop && !failed)) continue;
                try {
                    if (const std::uint32_t at = findOperand(argv[0], g, pairs->operations[g.operation]); at < stop) {
                        stop = at;
                        failed.reset();
                    }
                } catch (const Error& e) {
                    stop = g.first;
                    failed = e.what();
                }
            }
        }
        bool unknown = xNull ? !pairs->runs.empty() : index.anyNull;
        if (index.perRow) {
            index.values.clear();
            eachValue(argc, argv, 2, [&](sqlite3_value* v) { index.values.push_back(v); });
            std::uint32_t at = 0;
            for (const Pairs::Run& run : pairs->runs) {
                if (at >= stop || at >= index.values.size()) break;
                if (run.constant) {
                    at += run.count;
                    continue;
                }
                const ExactOperation& o = pairs->operations[run.operation];
                for (std::uint32_t i = 0; i < run.count && at < stop && at < index.values.size(); ++i, ++at) {
                    const auto order = pairOrder(argv[0], index.values[at], o);
                    if (order && *order == 0) {
                        stop = at;
                        failed.reset();
                        break;
                    }
                    unknown = unknown || !order;
                }
            }
        }
        if (failed) {
            sqlite3_result_error(ctx, failed->c_str(), -1);
        } else if (stop != kNoPosition) {
            sqlite3_result_int64(ctx, pairs->kind == CompareEachKind::When ? static_cast<std::int64_t>(stop) + 1 : 1);
        } else if (pairs->kind != CompareEachKind::When && unknown) {
            sqlite3_result_null(ctx);
        } else {
            sqlite3_result_int(ctx, 0);
        }
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

constexpr SqliteFunction kListFunctions[] = {
    {.name = "tsql_compare_each", .args = 3, .argsUpTo = 2 + kMostCompared, .call = fnCompareEach},
    {.name = "tsql_values", .args = 1, .argsUpTo = kMostCompared, .call = fnValues},
};

}  // namespace

std::span<const SqliteFunction> exactListFunctions() { return kListFunctions; }

}  // namespace tsql::detail
