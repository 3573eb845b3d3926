// In-memory rows and lookups for driving scripts in tests and benchmarks.
#pragma once

#include <functional>

#include "vbs/dts.h"

namespace vbs::testing {

class MemoryRow final : public SourceRow, public DestinationRow {
public:
    explicit MemoryRow(std::vector<std::string> names) : names_(std::move(names)), values_(names_.size(), Value::null()) {}
    int columnCount() const override { return static_cast<int>(names_.size()); }
    const std::string& columnName(int i) const override { return names_.at(static_cast<std::size_t>(i)); }
    Value value(int i) const override { return values_.at(static_cast<std::size_t>(i)); }
    void setValue(int i, Value v) override { values_.at(static_cast<std::size_t>(i)) = std::move(v); }
    Value& operator[](std::string_view name) {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) return values_[i];
        throw std::out_of_range(std::string(name));
    }
    void clear() { for (auto& v : values_) v = Value::null(); }

private:
    std::vector<std::string> names_;
    std::vector<Value> values_;
};

// Lookups answered by a callback: (lookup name, keys) -> row, or nullopt for no row.
class MemoryLookups final : public LookupProvider {
public:
    using Fn = std::function<std::optional<std::vector<Value>>(const std::string&, std::span<const Value>)>;
    MemoryLookups(std::vector<std::string> names, Fn fn) : names_(std::move(names)), fn_(std::move(fn)) {}
    int find(std::string_view name) const override {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].size() != name.size()) continue;
            bool eq = true;
            for (std::size_t k = 0; k < name.size(); ++k)
                eq = eq && std::tolower(static_cast<unsigned char>(names_[i][k])) == std::tolower(static_cast<unsigned char>(name[k]));
            if (eq) return static_cast<int>(i);
        }
        return -1;
    }
    const std::string& lookupName(int i) const override { return names_.at(static_cast<std::size_t>(i)); }
    bool execute(int i, std::span<const Value> keys, std::vector<Value>& row) override {
        ++calls;
        auto r = fn_(names_.at(static_cast<std::size_t>(i)), keys);
        if (!r) return false;
        row = std::move(*r);
        return true;
    }
    int calls = 0;

private:
    std::vector<std::string> names_;
    Fn fn_;
};

}  // namespace vbs::testing
