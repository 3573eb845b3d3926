// The interpreter's statements (see interpreter.h): blocks with On Error Resume Next (and
// the runtime's stop and deadline, checked as each block is entered), assignments, the
// conditions and loops, ReDim and Erase, and the bound on the steps of a run for fuzzing.
#include <stdexcept>
#include <typeinfo>

#include "interpreter.h"

namespace vbs {

namespace {

// The run-time error that a failure of the host's own code (not a RuntimeError) raises in
// the script: memory the machine cannot give is the language's "Out of memory"; anything
// else an unspecified failure with the host's message.
RuntimeError scriptError(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return RuntimeError(7, errorText(7));
    return RuntimeError(-2147467259, e.what());
}

thread_local bool t_bounded = false;
thread_local std::uint64_t t_stepsLeft = 0;

void takeStep() {
    if (!t_bounded) return;
    if (t_stepsLeft == 0) throw StepLimitReached{};
    --t_stepsLeft;
}

// The elements of an array in the order For Each visits them: the first index varies
// fastest, a(0, 0), a(1, 0), a(0, 1), a(1, 1). The elements are kept with the last index
// varying fastest.
std::vector<Value> inStorageOrder(const Array& a) {
    if (a.bounds.size() < 2) return a.data;
    std::vector<std::size_t> extent;
    for (const auto& b : a.bounds) extent.push_back(static_cast<std::size_t>(b.upper - b.lower + 1));
    std::vector<Value> items;
    items.reserve(a.data.size());
    std::vector<std::size_t> idx(extent.size(), 0);
    for (std::size_t n = 0; n < a.data.size(); ++n) {
        std::size_t flat = 0;
        for (std::size_t d = 0; d < extent.size(); ++d) flat = flat * extent[d] + idx[d];
        items.push_back(a.data[flat]);
        for (std::size_t d = 0; d < idx.size(); ++d) {
            if (++idx[d] < extent[d]) break;
            idx[d] = 0;
        }
    }
    return items;
}

}  // namespace

void boundRunsForFuzzing(std::uint64_t steps) {
    t_bounded = steps != 0;
    t_stepsLeft = steps;
}
bool runsBoundForFuzzing() { return t_bounded; }

Flow Context::Impl::execBlock(const Block& b, Frame& f) {
    checkInterrupt();
    if (stackExhausted()) raise(28);
    takeStep();
    for (const auto& st : b) {
        takeStep();
        try {
            Flow fl = exec(*st, f);
            if (fl != Flow::Normal) return fl;
        } catch (const RuntimeError& e) {
            if (!f.resumeNext) throw located(e, st->line);
            setErr(e);
        } catch (const SyntaxError&) {
            throw;
        } catch (const Interrupted&) {
            throw;
        } catch (const std::exception& e) {
            RuntimeError re = scriptError(e);
            if (!f.resumeNext) throw located(re, st->line);
            setErr(re);
        }
    }
    return Flow::Normal;
}

void Context::Impl::assign(const Expr& t, Frame& f, Value v, bool isSet) {
    switch (t.kind) {
        case Ek::Local: case Ek::Global: case Ek::External:
            *varRef(t, f) = std::move(v);
            return;
        case Ek::Index: {
            Value* var = varRef(*t.base, f);
            if (var->isArray()) {
                const std::size_t i = elementIndex(t, f, *var);
                var->mutableArray().data[i] = std::move(v);
                return;
            }
            if (var->isObject()) {
                Object& obj = needObject(*var, t.base->name);
                int idx = itemIndexCached(t, obj);
                if (idx >= 0) return obj.putItem(*self, idx, v, isSet);
                Args a;
                evalArgs(t.args, f, a);
                return obj.putDefault(*self, a.span, v, isSet);
            }
            raise(13, t.base->name);
        }
        case Ek::Member: {
            Value held;
            Object& obj = memberBase(*t.base, f, held, t.base->name);
            int id = memberIdCached(t, obj);
            if (id < 0) raise(438, t.name);
            Args a;
            evalArgs(t.args, f, a);
            obj.assign(*self, id, a.span, v, isSet);
            return;
        }
        case Ek::Element: {
            // a(0)(1) = v writes into the array kept in a(0); the default member of an object
            // given by the base takes the value with the arguments.
            Args a;
            evalArgs(t.args, f, a);
            Value* holder = writablePlace(*t.base, f);
            Value temporary;
            if (!holder) holder = &(temporary = eval(*t.base, f, true));
            if (holder->isArray()) {
                Array& arr = holder->mutableArray();
                arr.data[flatIndex(arr, a.span)] = std::move(v);
                return;
            }
            if (holder->isObject()) return needObject(*holder, t.base->name).putDefault(*self, a.span, v, isSet);
            raise(13, t.base->name);
        }
        case Ek::Literal: raise(501, t.name);
        default: raise(501, t.name);
    }
}

void Context::Impl::assignFrom(const Expr& t, Frame& f, const Value& v) {
    if (t.kind == Ek::Index) {
        Object& obj = *varRef(*t.base, f)->object();
        return obj.putItem(*self, itemIndexCached(t, obj), v, false);
    }
    *varRef(t, f) = v;
}

Flow Context::Impl::exec(const Stmt& st, Frame& f) {
    switch (st.kind) {
        case Sk::Call: {
            const Expr& t = *st.target;
            if (t.kind == Ek::External && !ext[static_cast<std::size_t>(t.slot)]) raise(13, t.name);
            if (t.kind == Ek::Index && t.base->kind == Ek::External && !ext[static_cast<std::size_t>(t.base->slot)])
                raise(13, t.base->name);
            eval(t, f, false);
            return Flow::Normal;
        }
        case Sk::Let: {
            // A variable or array element is copied straight into the target, which keeps
            // its own text buffer (DTSDestination("NAME1") = lSource(1)).
            const Value* from = place(*st.expr, f);
            if (from && !from->isObject() && !from->isArray() && plainTarget(*st.target, f)) {
                assignFrom(*st.target, f, *from);
                return Flow::Normal;
            }
            Value v = from ? *from : eval(*st.expr, f, false);
            if (v.isObject()) v = objectDefault(v);
            assign(*st.target, f, std::move(v), false);
            return Flow::Normal;
        }
        case Sk::Set: {
            Value v = eval(*st.expr, f, true);
            if (!v.isObject()) raise(424);
            assign(*st.target, f, std::move(v), true);
            return Flow::Normal;
        }
        case Sk::If: {
            for (const auto& [cond, block] : st.branches) {
                bool c;
                try {
                    c = truth(eval(*cond, f, false));
                } catch (const RuntimeError& e) {
                    if (!f.resumeNext) throw;
                    // As the original engine does: resume with the next statement, which is
                    // the first statement of the branch.
                    setErr(e);
                    c = true;
                }
                if (c) return execBlock(block, f);
            }
            if (st.hasElse) return execBlock(st.elseBody, f);
            return Flow::Normal;
        }
        case Sk::For: return execFor(st, f);
        case Sk::ForEach: {
            Value coll = eval(*st.expr, f, true);
            std::vector<Value> items;
            if (coll.isArray()) items = inStorageOrder(*coll.arrayRef());
            else if (coll.isObject() && coll.object()) items = coll.object()->enumerate(*self);
            else raise(451);
            for (auto& it : items) {
                *varRef(*st.target, f) = it;
                Flow fl = execBlock(st.body, f);
                if (fl == Flow::ExitFor) break;
                if (fl != Flow::Normal) return fl;
            }
            return Flow::Normal;
        }
        case Sk::Do: {
            for (;;) {
                if (st.loop == LoopKind::WhileTop && !truth(eval(*st.expr, f, false))) break;
                if (st.loop == LoopKind::UntilTop && truth(eval(*st.expr, f, false))) break;
                Flow fl = execBlock(st.body, f);
                if (fl == Flow::ExitDo) break;
                if (fl != Flow::Normal) return fl;
                if (st.loop == LoopKind::WhileBottom && !truth(eval(*st.expr, f, false))) break;
                if (st.loop == LoopKind::UntilBottom && truth(eval(*st.expr, f, false))) break;
            }
            return Flow::Normal;
        }
        case Sk::While: {
            while (truth(eval(*st.expr, f, false))) {
                Flow fl = execBlock(st.body, f);
                if (fl == Flow::ExitDo) break;
                if (fl != Flow::Normal) return fl;
            }
            return Flow::Normal;
        }
        case Sk::Select: {
            Value subject = eval(*st.expr, f, false);
            for (const auto& [values, block] : st.cases) {
                for (const auto& v : values) {
                    if (truth(compare(Op::Eq, subject, eval(*v, f, false), st.expr->hard, v->hard)))
                        return execBlock(block, f);
                }
            }
            if (st.hasElse) return execBlock(st.elseBody, f);
            return Flow::Normal;
        }
        case Sk::Exit:
            return st.exit == ExitKind::For ? Flow::ExitFor : st.exit == ExitKind::Do ? Flow::ExitDo : Flow::ExitProc;
        case Sk::OnErrorResume:
            f.resumeNext = true;
            err->clear();
            return Flow::Normal;
        case Sk::OnErrorGoto0:
            f.resumeNext = false;
            err->clear();
            return Flow::Normal;
        case Sk::ReDim: {
            for (const auto& [target, bounds] : st.redims) {
                Value* var = varRef(*target, f);
                if (var->isArray() && var->arrayRef()->fixed) raise(10);
                auto a = std::make_shared<Array>();
                std::size_t total = 1;
                for (const auto& b : bounds) {
                    std::int32_t u = eval(*b, f, false).toLong();
                    if (u < -1) raise(9);
                    a->bounds.push_back({0, u});
                    total = arrayElements(total, static_cast<std::size_t>(static_cast<std::int64_t>(u) + 1));
                }
                checkArrayMemory(total);
                a->data.resize(total);
                if (st.preserve && var->isArray() && !var->arrayRef()->bounds.empty()) {
                    const Array& old = *var->arrayRef();
                    if (old.bounds.size() != a->bounds.size()) raise(9);
                    for (std::size_t d = 0; d + 1 < old.bounds.size(); ++d)
                        if (old.bounds[d].upper != a->bounds[d].upper) raise(9);
                    // Only the last dimension may change: copy the common part.
                    std::size_t inner = 1;
                    for (std::size_t d = 0; d + 1 < old.bounds.size(); ++d) inner *= static_cast<std::size_t>(old.bounds[d].upper + 1);
                    std::size_t oldLast = static_cast<std::size_t>(old.bounds.back().upper + 1);
                    std::size_t newLast = static_cast<std::size_t>(a->bounds.back().upper + 1);
                    std::size_t keep = std::min(oldLast, newLast);
                    // Row-major: the last index varies fastest.
                    for (std::size_t r = 0; r < inner; ++r)
                        for (std::size_t k = 0; k < keep; ++k) a->data[r * newLast + k] = old.data[r * oldLast + k];
                }
                *var = Value::array(std::move(a));
            }
            return Flow::Normal;
        }
        case Sk::Erase: {
            Value* var = varRef(*st.redims[0].first, f);
            if (!var->isArray()) raise(13);
            if (var->arrayRef()->fixed) {
                Array& arr = var->mutableArray();
                for (auto& x : arr.data) x = Value();
            } else {
                // A dynamic array keeps being an array, without elements until the next ReDim:
                // its bounds and its elements are then error 9.
                *var = Value::array(std::make_shared<Array>());
            }
            return Flow::Normal;
        }
    }
    return Flow::Normal;
}

Flow Context::Impl::execFor(const Stmt& st, Frame& f) {
    Value start = eval(*st.expr, f, false);
    Value end = eval(*st.to, f, false);
    Value step = st.step ? eval(*st.step, f, false) : Value(static_cast<std::int16_t>(1));
    double e = end.toDouble(), inc = step.toDouble();
    *varRef(*st.target, f) = start;
    for (;;) {
        Value* var = varRef(*st.target, f);
        double cur = var->toDouble();
        if (inc >= 0 ? cur > e : cur < e) break;
        Flow fl = execBlock(st.body, f);
        if (fl == Flow::ExitFor) break;
        if (fl != Flow::Normal) return fl;
        var = varRef(*st.target, f);
        *var = arith(Op::Add, *var, step);
    }
    return Flow::Normal;
}

}  // namespace vbs
