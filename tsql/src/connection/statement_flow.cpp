// The flow of IF and BEGIN ... END, statement by statement, each translated when its turn
// comes; and scripts, batch by batch, each statement run to its end.
#include "connection/statement_impl.h"

#include <string>

namespace tsql {

namespace detail {

// Runs one parsed statement to its end (scripts, IF branches); returns the rows it changed.
std::int64_t runParsed(Database::Impl* db, std::shared_ptr<const detail::Stmt> parsed) {
    Statement::Impl st;
    st.db = db;
    st.text = detail::sourceText(*parsed);
    st.compile(std::move(parsed), 0);
    while (st.step()) {
    }
    return st.changes;
}

}  // namespace detail

// The branches that a control statement runs, put before the statements still pending: IF's
// by its condition, a block's every one, in order.
void Statement::Impl::takeBranches(const Compiled& control, const std::string& conditionNesting) {
    if (!control.isIf) {
        pending.insert(pending.end(), control.branches.rbegin(), control.branches.rend());
        return;
    }
    const bool bound = detail::boundExpressionDepth(db->db);
    SqliteQuery cond(db->db, control.sql, [&](sqlite3* d) {
        db->throwIfFault("read");
        cannotTranslate(detail::refusedTranslation(sqlite3_errmsg(d), conditionNesting, bound));
    });
    const auto refused = [&](sqlite3* d) { std::rethrow_exception(db->refusal(sqlite3_extended_errcode(d), "read", &control)); };
    cond.failWith(refused);
    if (!cond.step()) refused(db->db);  // a condition gives one row
    const bool truth = cond.integer(0) != 0;
    const std::size_t branch = truth ? 0 : 1;
    if (branch < control.branches.size()) pending.push_back(control.branches[branch]);
}

// Runs the flow of IF and BEGIN ... END statement by statement, each translated when its
// turn comes (so that it sees the tables the ones before it made). A SELECT on the way
// hands out its rows when the statement keeps them, as the server returns its result set;
// otherwise (a script) it runs to its end like any other statement.
bool Statement::Impl::stepControl() {
    if (rows && !rowsDone) {
        if (rows->step()) return true;
        rowsDone = true;
    }
    while (!pending.empty()) {
        const std::shared_ptr<const detail::Stmt> next = pending.back();
        pending.pop_back();
        auto st = std::make_unique<Impl>();
        st->db = db;
        st->text = detail::sourceText(*next);
        st->compile(next, 0);
        if (st->c.kind == Compiled::Kind::Control) {
            takeBranches(st->c, st->nesting);
            continue;
        }
        if (keepsRows && st->c.kind == Compiled::Kind::Query) {
            rows = std::move(st);
            rowsDone = false;
            if (rows->step()) return true;
            rowsDone = true;
            continue;
        }
        while (st->step()) {
        }
        changes = st->changes;
    }
    return false;
}

std::int64_t Database::executeScript(std::string_view script) {
    std::int64_t changes = 0;
    for (const auto& batch : detail::splitBatches(script)) {
        int parameterCount = 0;
        std::vector<std::shared_ptr<const detail::Stmt>> parsed;
        try {
            parsed = detail::parseBatch(batch, parameterCount);
        } catch (const detail::TranslateError& e) {
            throw Error("Cannot translate batch \"" + detail::shortText(batch) + "\": " + e.what());
        }
        if (parameterCount > 0) throw Error("Cannot run batch \"" + detail::shortText(batch) + "\": a script takes no parameters");
        impl_->session.scopeIdentity.reset();  // a batch is a scope
        for (auto& stmt : parsed) {
            const std::string text = detail::sourceText(*stmt);
            try {
                changes = detail::runParsed(impl_.get(), std::move(stmt));  // let go once translated
            } catch (const DatabaseFault&) {
                throw;  // the database, not the statement, failed: its line says which
            } catch (const Error& e) {
                const std::string what = e.what();
                if (what.rfind("Cannot translate", 0) == 0) throw;
                throw Error(what + " (statement \"" + detail::shortText(text) + "\")");
            }
        }
    }
    return changes;
}

}  // namespace tsql
