// The resolver: binds every name of a parsed script to its variable slot, constant,
// procedure or built-in, folds constant expressions, and raises the compile errors that
// need the script's declarations (a name declared twice, a constant that is not one).
#include "compiler.h"

namespace vbs::compiling {
namespace {

class Resolver {
public:
    Resolver(Script::Impl& s, Declarations& d) : s_(s), d_(d) {}

    void run() {
        // Script-level declarations: constants, variables, procedures.
        for (auto& [n, e] : d_.globalConsts) declareConst(globalConsts_, n, e, true);
        for (auto& [n, bounds] : d_.globalDims) declareVar(globalVars_, s_.global, n, bounds, true);
        // Script-level code first, so that procedures see its implicit variables.
        resolveBlock(s_.global.body);
        for (std::size_t k = 0; k < s_.procs.size(); ++k) {
            Proc& proc = s_.procs[k];
            auto& decl = d_.procDecls[k];
            auto& locals = d_.procLocals[k];
            locals_.clear();
            localConsts_.clear();
            implicitLocals_.clear();
            proc_ = &proc;
            int slot = 0;
            if (proc.isFunction) locals_[lowerAscii(proc.name)] = slot++;
            proc.firstParam = slot;
            for (auto& pn : decl.params) {
                if (locals_.count(pn)) syntax(1041, proc.line, 1, s_.name);
                locals_[pn] = slot++;
            }
            proc.slotCount = slot;
            for (auto& [n, e] : locals.consts) declareConst(localConsts_, n, e, false);
            for (auto& [n, bounds] : locals.dims) declareVar(locals_, proc, n, bounds, false);
            resolveBlock(proc.body);
        }
        proc_ = nullptr;
    }

private:
    Script::Impl& s_;
    Declarations& d_;
    std::unordered_map<std::string, int> globalVars_, locals_;
    std::unordered_map<std::string, Value> globalConsts_, localConsts_;
    std::unordered_map<std::string, int> externals_;
    Proc* proc_ = nullptr;

    void declareConst(std::unordered_map<std::string, Value>& into, const std::string& name, ExprP& e, bool global) {
        resolve(e);
        if (e->kind != Ek::Literal) syntax(1045, e->line, 1, s_.name);
        std::string key = lowerAscii(name);
        if (into.count(key) || (global ? globalVars_.count(key) : locals_.count(key))) syntax(1041, e->line, 1, s_.name);
        into[key] = e->value;
    }

    void declareVar(std::unordered_map<std::string, int>& into, Proc& owner, const std::string& name,
                    std::vector<ExprP>& bounds, bool global) {
        std::string key = lowerAscii(name);
        auto& consts = global ? globalConsts_ : localConsts_;
        if (consts.count(key)) syntax(1041, owner.line, 1, s_.name);
        int slot;
        auto it = into.find(key);
        if (it != into.end()) {
            slot = it->second;
        } else {
            slot = owner.slotCount++;
            into[key] = slot;
        }
        if (!bounds.empty() && !bounds[0]) {
            owner.fixedArrays.push_back(FixedArray{slot, {}});  // no sizes: a dynamic array
        } else if (!bounds.empty()) {
            FixedArray fa{slot, {}};
            for (auto& b : bounds) {
                resolve(b);
                if (b->kind != Ek::Literal || !b->value.isNumeric()) syntax(1026, b->line, 1, s_.name);
                fa.uppers.push_back(static_cast<std::int32_t>(b->value.toLong()));
            }
            owner.fixedArrays.push_back(std::move(fa));
        }
    }

    void resolveBlock(Block& b) {
        for (auto& st : b) resolveStmt(*st);
    }

    void resolveStmt(Stmt& st) {
        if (stackExhausted()) syntax(28, st.line, 1, s_.name);
        if (st.target) resolve(st.target);
        if (st.expr) resolve(st.expr);
        if (st.to) resolve(st.to);
        if (st.step) resolve(st.step);
        for (auto& [c, b] : st.branches) {
            resolve(c);
            resolveBlock(b);
        }
        for (auto& [vals, b] : st.cases) {
            for (auto& v : vals) resolve(v);
            resolveBlock(b);
        }
        resolveBlock(st.body);
        resolveBlock(st.elseBody);
        for (auto& [t, bounds] : st.redims) {
            resolve(t);
            for (auto& b : bounds) resolve(b);
        }
        if ((st.kind == Sk::For || st.kind == Sk::ForEach) &&
            !st.target->isVariable())
            syntax(1040, st.line, 1, s_.name);
    }

    void resolve(ExprP& e) {
        if (!e) return;
        if (stackExhausted()) syntax(28, e->line, 1, s_.name);
        if (e->base) resolve(e->base);
        if (e->lhs) resolve(e->lhs);
        if (e->rhs) resolve(e->rhs);
        for (auto& a : e->args) resolve(a);
        if (e->kind == Ek::Member) e->cache = s_.cacheCount++;
        if (e->kind == Ek::Binary || e->kind == Ek::Unary) fold(e);
        if (e->kind != Ek::Name) return;
        std::string key = lowerAscii(e->name);
        auto asVar = [&](Ek k, int slot) {
            e->kind = e->hasArgs ? Ek::Index : k;
            if (e->hasArgs) {
                // Index keeps the variable in base.
                auto v = std::make_unique<Expr>();
                v->kind = k;
                v->slot = slot;
                v->line = e->line;
                v->name = e->name;
                e->base = std::move(v);
                e->cache = s_.cacheCount++;
            } else {
                e->slot = slot;
            }
        };
        auto asLiteral = [&](const Value& v) {
            e->kind = Ek::Literal;
            e->value = v;
            e->hard = true;
        };
        if (proc_) {
            if (auto c = localConsts_.find(key); c != localConsts_.end()) return asLiteral(c->second);
            if (auto l = locals_.find(key); l != locals_.end()) {
                bool isSelf = proc_->isFunction && l->second == 0;
                if (!(isSelf && e->hasArgs)) return asVar(Ek::Local, l->second);
            }
        }
        if (auto c = globalConsts_.find(key); c != globalConsts_.end()) return asLiteral(c->second);
        if (auto g = globalVars_.find(key); g != globalVars_.end()) return asVar(Ek::Global, g->second);
        if (auto pr = s_.procIndex.find(key); pr != s_.procIndex.end()) {
            e->kind = Ek::Proc;
            e->slot = pr->second;
            return;
        }
        if (const Value* v = findBuiltinConstant(key)) return asLiteral(*v);
        if (int b = findBuiltin(key); b >= 0) {
            e->kind = Ek::Builtin;
            e->slot = b;
            return;
        }
        // Bound when the context starts: a host object, or an implicit variable.
        int ext;
        if (auto x = externals_.find(key); x != externals_.end()) {
            ext = x->second;
        } else {
            ext = static_cast<int>(s_.externals.size());
            externals_[key] = ext;
            s_.externals.push_back(key);
            s_.externalNames.push_back(e->name);
        }
        int fallback = -1;
        bool fallbackGlobal = false;
        if (!s_.optionExplicit) {
            if (auto g = implicitGlobals_.find(key); g != implicitGlobals_.end()) {
                fallback = g->second;
                fallbackGlobal = true;
            } else if (!proc_) {
                fallback = s_.global.slotCount++;
                fallbackGlobal = true;
                implicitGlobals_[key] = fallback;
            } else if (auto l = implicitLocals_.find(key); l != implicitLocals_.end()) {
                fallback = l->second;
            } else {
                fallback = proc_->slotCount++;
                implicitLocals_[key] = fallback;
            }
        }
        auto makeExt = [&](Expr& x) {
            x.kind = Ek::External;
            x.slot = ext;
            x.fallback = fallback;
            x.fallbackGlobal = fallbackGlobal;
        };
        if (e->hasArgs) {
            auto v = std::make_unique<Expr>();
            v->line = e->line;
            v->name = e->name;
            makeExt(*v);
            e->kind = Ek::Index;
            e->base = std::move(v);
            e->cache = s_.cacheCount++;
        } else {
            makeExt(*e);
        }
    }

    std::unordered_map<std::string, int> implicitGlobals_, implicitLocals_;

    // Folds operations on literals (so "-1" and "1 + 2" in Const stay literals).
    void fold(ExprP& e) {
        if (e->kind == Ek::Unary && e->lhs->kind == Ek::Literal && e->op == Op::Neg) {
            try {
                Value v = negate(e->lhs->value);
                e->kind = Ek::Literal;
                e->value = std::move(v);
                e->hard = true;
                e->lhs.reset();
            } catch (const RuntimeError&) {
            }
        }
    }
};

}  // namespace

void resolve(Script::Impl& script, Declarations& declared) { Resolver(script, declared).run(); }

}  // namespace vbs::compiling
