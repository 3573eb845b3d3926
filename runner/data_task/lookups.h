#pragma once
// The lookups of a data task: each a statement on its connection's database that the
// transformation script runs with keys, and the texts it was run with for the row, by which
// the row's destination refuses text that would be cut.
#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/run_state.h"
#include "runner/values.h"
#include "vbs/dts.h"

namespace quarn::runner::data {

// One run of a statement: it is reset as the run ends, however the run ends, so that it
// holds no read of the database between two runs and the next run finds it ready (with
// no reset of its own).
class StatementRun {
public:
    explicit StatementRun(tsql::Statement& st) : st_(st) {}
    ~StatementRun() { st_.reset(); }
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

private:
    tsql::Statement& st_;
};

class Lookups final : public vbs::LookupProvider {
public:
    Lookups(const dts::Collection& lookups, TaskDatabases& dbs) {
        for (const auto& l : lookups.items()) {
            const std::string name = l->get("Name").asText();
            tsql::Database& db = dbs.forConnection(static_cast<std::int32_t>(l->get("ConnectionID").asNumber()));
            try {
                entries_.push_back({name, std::make_unique<tsql::Statement>(db, l->get("Query").asText())});
            } catch (const std::exception& e) {
                throw std::runtime_error("lookup " + name + ": " + e.what());
            }
        }
    }
    int find(std::string_view name) const override {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (dts::equalNoCase(entries_[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    const std::string& lookupName(int i) const override { return entries_[static_cast<std::size_t>(i)].name; }
    // The texts that the lookups were run with since the row began: the values the row is
    // found by.
    void newRow() { keyCount_ = 0; }
    std::span<const std::string> rowKeys() const { return {keys_.data(), keyCount_}; }
    bool execute(int i, std::span<const vbs::Value> keys, std::vector<vbs::Value>& row) override {
        auto& e = entries_[static_cast<std::size_t>(i)];
        tsql::Statement& st = *e.statement;
        const StatementRun run(st);
        const int parameters = st.parameterCount();
        const int n = std::min<int>(parameters, static_cast<int>(keys.size()));
        for (int k = 0; k < n; ++k) {
            const vbs::Value& key = keys[static_cast<std::size_t>(k)];
            if (key.isString()) {
                st.bindText(k + 1, key.str());
                remember(key.str());
            } else {
                const tsql::Value value = toParameter(key);
                if (!value.isNull()) remember(value.toString());
                st.bind(k + 1, value);
            }
        }
        for (int k = n; k < parameters; ++k) st.bindNull(k + 1);
        bool found;
        try {
            found = st.step();
        } catch (const tsql::DatabaseFault& ex) {
            // Kept beside the script's error: a script that goes on past it (On Error Resume
            // Next) does not keep the task from failing.
            fault_ = "lookup " + e.name + " failed: " + ex.what();
            throw vbs::RuntimeError(-2147467259, fault_);
        } catch (const std::exception& ex) {
            throw vbs::RuntimeError(-2147467259, "lookup " + e.name + " failed: " + ex.what());
        }
        if (found) {
            // Text goes straight from SQLite into the script values of the last row found.
            const int columns = st.columnCount();
            row.resize(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                auto& value = row[static_cast<std::size_t>(c)];
                if (const auto text = st.columnText(c)) value.setText(*text);
                else if (st.columnIsNull(c)) value.setNull();
                else value = toScript(st.column(c));
            }
        }
        return found;
    }

    // Whether a lookup met a database that cannot be used, and that failure thrown.
    bool metDatabaseFault() const { return !fault_.empty(); }
    void throwDatabaseFault() const {
        if (!fault_.empty()) throw tsql::DatabaseFault(fault_);
    }

private:
    struct Entry {
        std::string name;
        std::unique_ptr<tsql::Statement> statement;
    };
    std::string fault_;
    void remember(std::string_view key) {
        if (keyCount_ == keys_.size()) keys_.emplace_back();
        keys_[keyCount_++].assign(key);  // the strings' buffers serve row after row
    }
    std::vector<Entry> entries_;
    std::vector<std::string> keys_;
    std::size_t keyCount_ = 0;
};

}  // namespace quarn::runner::data
