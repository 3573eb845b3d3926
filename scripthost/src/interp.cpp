// The interpreter: runs the tree of a compiled script on a context.
#include <array>
#include <deque>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "internal.h"

namespace vbs {

namespace {
thread_local Context* t_context = nullptr;

struct Slot {
    Value v;
    Value* ref = nullptr;
};

enum class Flow { Normal, ExitFor, ExitDo, ExitProc };

struct Frame {
    Slot* slots;
    const Proc* proc;
    bool resumeNext = false;
};

constexpr std::size_t kChunk = 4096;
constexpr int kMaxDepth = 800;

// The Err object of a context.
class ErrObject final : public Object {
public:
    std::int32_t number = 0;
    std::string description, source;

    std::string typeName() const override { return "ErrObject"; }
    int memberId(std::string_view n) const override {
        static const char* names[] = {"number", "description", "source", "clear", "raise", "helpfile", "helpcontext"};
        for (int i = 0; i < 7; ++i)
            if (equalNoCase(n, names[i])) return i;
        return -1;
    }
    Value invoke(Context&, int id, std::span<Value> args, bool) override {
        switch (id) {
            case 0: return Value(number);
            case 1: return Value(description);
            case 2: return Value(source);
            case 3: clear(); return Value();
            case 4: {
                if (args.empty() || args[0].isEmpty()) raise(450, "Raise");
                std::int32_t n = args[0].toLong();
                RuntimeError e(n, args.size() > 2 && !args[2].isEmpty() ? args[2].toString() : errorText(n));
                if (args.size() > 1 && !args[1].isEmpty()) e.source = args[1].toString();
                throw e;
            }
            case 5: return Value("");
            default: return Value(static_cast<std::int32_t>(0));
        }
    }
    void assign(Context&, int id, std::span<Value>, const Value& v, bool) override {
        if (id == 0) number = v.toLong();
        else if (id == 1) description = v.toString();
        else if (id == 2) source = v.toString();
        else raise(438);
    }
    Value getDefault(Context&, std::span<Value> args, bool) override {
        if (!args.empty()) raise(450);
        return Value(number);
    }
    void clear() {
        number = 0;
        description.clear();
        source.clear();
    }
};

// The run-time error that a failure of the host's own code (not a RuntimeError) raises in
// the script: memory the machine cannot give is the language's "Out of memory"; anything
// else an unspecified failure with the host's message.
RuntimeError scriptError(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return RuntimeError(7, errorText(7));
    return RuntimeError(-2147467259, e.what());
}

}  // namespace

Context* currentContext() { return t_context; }

namespace {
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

struct Context::Impl {
    Context* self = nullptr;
    std::shared_ptr<const Script> scriptPtr;
    const Script::Impl& s;
    std::shared_ptr<const Runtime> rt;
    std::vector<Slot> globals;
    std::vector<Value*> ext;
    std::deque<std::pair<std::string, Value>> defined;
    struct Cache {
        const Object* obj = nullptr;
        const std::type_info* cls = nullptr;
        int id = -1;
        std::shared_ptr<Object> keep;
        // A keyed item that is itself an object the host keeps (DTSLookups("Name")): taken
        // once and kept here, so that member calls on it take no reference of their own.
        std::shared_ptr<Object> item;
    };
    std::vector<Cache> cache;
    std::shared_ptr<ErrObject> err = std::make_shared<ErrObject>();
    bool started = false;
    int depth = 0;
    std::vector<std::unique_ptr<Slot[]>> chunks;
    std::size_t chunk = 0, used = 0;

    Impl(std::shared_ptr<const Script> sc, std::shared_ptr<const Runtime> r)
        : scriptPtr(std::move(sc)), s(scriptPtr->impl()), rt(r ? std::move(r) : std::make_shared<Runtime>()) {}

    // --- frames ---------------------------------------------------------------
    Slot* allocSlots(std::size_t n) {
        if (chunks.empty()) chunks.push_back(std::make_unique<Slot[]>(kChunk));
        if (n > kChunk) raise(28);
        if (used + n > kChunk) {
            ++chunk;
            if (chunk == chunks.size()) chunks.push_back(std::make_unique<Slot[]>(kChunk));
            used = 0;
        }
        Slot* p = chunks[chunk].get() + used;
        used += n;
        for (std::size_t i = 0; i < n; ++i) p[i].ref = &p[i].v;
        return p;
    }

    void initFixedArrays(const Proc& p, Slot* slots) {
        for (auto& fa : p.fixedArrays) {
            auto a = std::make_shared<Array>();
            std::size_t total = 1;
            for (auto u : fa.uppers) {
                if (u < -1) raise(9);
                a->bounds.push_back({0, u});
                total = arrayElements(total, static_cast<std::size_t>(static_cast<std::int64_t>(u) + 1));
            }
            if (fa.uppers.empty()) total = 0;
            checkArrayMemory(total);
            a->data.resize(total);
            a->fixed = !fa.uppers.empty();  // "Dim a()" declares a dynamic array without elements
            slots[fa.slot].v = Value::array(std::move(a));
        }
    }

    // The slots of one procedure call, released (and emptied) when the call ends.
    struct FrameScope {
        Impl& im;
        std::size_t chunkMark, usedMark;
        Slot* slots;
        int n;
        FrameScope(Impl& impl, const Proc& p)
            : im(impl), chunkMark(impl.chunk), usedMark(impl.used),
              slots(impl.allocSlots(static_cast<std::size_t>(p.slotCount))), n(p.slotCount) {
            if (++im.depth > kMaxDepth || stackExhausted()) {
                release();
                raise(28);
            }
        }
        ~FrameScope() { release(); }
        void release() {
            if (!slots) return;
            for (int i = 0; i < n; ++i) slots[i].v = Value();
            im.chunk = chunkMark;
            im.used = usedMark;
            --im.depth;
            slots = nullptr;
        }
    };

    // --- errors ----------------------------------------------------------------
    RuntimeError located(const RuntimeError& e, int line) const {
        return e.line() > 0 ? e : e.withLine(line, s.name);
    }

    void setErr(const RuntimeError& e) {
        err->number = e.number();
        err->description = e.description();
        err->source = e.source.empty() ? "Microsoft VBScript runtime error" : e.source;
    }

    // --- variables ---------------------------------------------------------------
    Value* varRef(const Expr& e, Frame& f) {
        switch (e.kind) {
            case Ek::Local: return f.slots[e.slot].ref;
            case Ek::Global: return globals[static_cast<std::size_t>(e.slot)].ref;
            case Ek::External: {
                if (Value* v = ext[static_cast<std::size_t>(e.slot)]) return v;
                if (e.fallback < 0) raise(500, e.name);
                return e.fallbackGlobal ? globals[static_cast<std::size_t>(e.fallback)].ref : f.slots[e.fallback].ref;
            }
            default: return nullptr;
        }
    }

    // --- evaluation --------------------------------------------------------------
    // The evaluated arguments of one call. Up to kInline of them live in place and only
    // as many values are made as there are arguments; more go to the heap.
    struct Args {
        static constexpr std::size_t kInline = 6;
        union {
            Value small[kInline];
        };
        std::size_t made = 0;  // values made in `small`
        std::vector<Value> big;
        std::span<Value> span;
        Args() {}
        Args(const Args&) = delete;
        Args& operator=(const Args&) = delete;
        ~Args() {
            for (std::size_t i = 0; i < made; ++i) small[i].~Value();
        }
    };

    void evalArgs(const std::vector<ExprP>& src, Frame& f, Args& out) {
        const std::size_t n = src.size();
        if (n != 0 && stackExhausted()) raise(28);
        if (n <= Args::kInline) {
            for (std::size_t i = 0; i < n; ++i) {
                if (src[i]->kind == Ek::Missing) new (&out.small[i]) Value();
                else new (&out.small[i]) Value(eval(*src[i], f, false));
                out.made = i + 1;
            }
            out.span = std::span<Value>(out.small, n);
            return;
        }
        out.big.resize(n);
        for (std::size_t i = 0; i < n; ++i) out.big[i] = src[i]->kind == Ek::Missing ? Value() : eval(*src[i], f, false);
        out.span = std::span<Value>(out.big);
    }

    Cache& cacheFor(const Expr& e) { return cache[static_cast<std::size_t>(e.cache)]; }

    // The index of `name(index)` when it is one literal (lSource(1)): read where it stands,
    // without an argument value made for it. Null for other arguments.
    static std::span<const Value> literalIndex(const Expr& e) {
        if (e.args.size() != 1 || e.args[0]->kind != Ek::Literal) return {};
        return std::span<const Value>(&e.args[0]->value, 1);
    }

    // The flat index of the element of the array in `var` that `e` (name(indexes)) names. A
    // literal index is read where it stands; other indexes are evaluated first, and script
    // code they run may have put something other than an array into the variable.
    std::size_t elementIndex(const Expr& e, Frame& f, const Value& var) {
        if (const auto lit = literalIndex(e); !lit.empty()) return flatIndex(*var.arrayRef(), lit);
        Args a;
        evalArgs(e.args, f, a);
        if (!var.isArray()) raise(13, e.base->name);
        return flatIndex(*var.arrayRef(), a.span);
    }

    int memberIdCached(const Expr& e, Object& obj) {
        Cache& c = cacheFor(e);
        const std::type_info* cls = &typeid(obj);
        if (c.cls == cls) return c.id;
        int id = obj.memberId(e.name);
        c.cls = cls;
        c.id = id;
        return id;
    }

    Object& needObject(const Value& v, const std::string& name) {
        if (v.type() != Type::Object) raise(424, name);
        if (!v.object()) raise(91, name);
        return *v.object();
    }

    // A constant string key resolved once per call site (DTSSource("Col001")).
    int itemIndexCached(const Expr& e, Object& obj) {
        if (e.args.size() != 1 || e.args[0]->kind != Ek::Literal || !e.args[0]->value.isString()) return -1;
        Cache& c = cacheFor(e);
        if (c.obj == &obj && c.cls == nullptr) return c.id;
        int id = obj.itemIndex(e.args[0]->value.str());
        c.obj = &obj;
        c.cls = nullptr;
        c.id = id;
        c.keep = obj.shared_from_this();
        c.item.reset();
        return id;
    }

    // The object that a member call goes to: a keyed item that the host keeps is taken once
    // per call site, anything else is evaluated (into `held`, which keeps it alive).
    Object& memberBase(const Expr& b, Frame& f, Value& held, const std::string& shownName) {
        if (b.kind == Ek::Index) {
            Value* v = varRef(*b.base, f);
            if (v && v->isObject() && v->object()) {
                Object& obj = *v->object();
                int idx = itemIndexCached(b, obj);
                if (idx >= 0 && obj.keepsItems()) {
                    Cache& c = cacheFor(b);
                    if (!c.item) {
                        Value item = obj.item(*self, idx, true);
                        if (item.isObject() && item.object()) c.item = item.object();
                        else return needObject(held = std::move(item), shownName);
                    }
                    return *c.item;
                }
            }
        }
        held = eval(b, f, true);
        return needObject(held, shownName);
    }

    // Where an expression's value is kept, when it can be read without a copy: a variable
    // or an element of an array variable (its indexes evaluated here). Null otherwise, and
    // then nothing of the expression has been evaluated yet.
    const Value* place(const Expr& e, Frame& f) {
        switch (e.kind) {
            case Ek::Local: case Ek::Global: case Ek::External:
                return varRef(e, f);
            case Ek::Index: {
                if (!e.base->isVariable()) return nullptr;
                Value* var = varRef(*e.base, f);
                if (!var || !var->isArray()) return nullptr;
                const std::size_t i = elementIndex(e, f, *var);
                return &var->arrayRef()->data[i];
            }
            default: return nullptr;
        }
    }

    // True when assigning to the target evaluates nothing and runs no script code, so that
    // a value read in place stays where it is until it has been assigned. Raises nothing:
    // a target in error takes the ordinary way, which reports it.
    bool plainTarget(const Expr& t, Frame& f) {
        auto bound = [&](const Expr& v) {
            if (!v.isVariable()) return false;
            return v.kind != Ek::External || ext[static_cast<std::size_t>(v.slot)] || v.fallback >= 0;
        };
        switch (t.kind) {
            case Ek::Local: case Ek::Global: case Ek::External: {
                // A variable that holds an array or object could own the value read in place.
                if (!bound(t)) return false;
                const Value* var = varRef(t, f);
                return !var->isArray() && !var->isObject();
            }
            case Ek::Index: {
                const Expr& b = *t.base;
                if (!bound(b)) return false;
                Value* var = varRef(b, f);
                if (!var->isObject() || !var->object()) return false;
                try {
                    return itemIndexCached(t, *var->object()) >= 0;
                } catch (const RuntimeError&) {
                    return false;
                }
            }
            default: return false;
        }
    }

    Value indexGet(const Expr& e, Frame& f, bool wantObject) {
        Value* v = varRef(*e.base, f);
        if (v->isArray()) {
            const std::size_t i = elementIndex(e, f, *v);
            return v->arrayRef()->data[i];
        }
        if (v->isObject()) {
            Object& obj = needObject(*v, e.name);
            int idx = itemIndexCached(e, obj);
            if (idx >= 0) return obj.item(*self, idx, wantObject);
            Args a;
            evalArgs(e.args, f, a);
            return defaultOf(obj, a.span, wantObject);
        }
        raise(13, e.base->name);
    }

    // The default member of an object with arguments; a default property that takes none
    // gives its value, which the arguments index in turn.
    Value defaultOf(Object& obj, std::span<Value> args, bool wantObject) {
        if (args.empty() || !obj.isArgumentlessProperty(Object::kDefaultMember))
            return obj.getDefault(*self, args, wantObject);
        return indexValue(obj.getDefault(*self, {}, true), args, wantObject, obj.typeName());
    }

    // A value indexed: an array gives its element, an object its default member with the
    // indexes; anything else is a type mismatch naming what was indexed.
    Value indexValue(const Value& v, std::span<Value> args, bool wantObject, const std::string& name) {
        if (v.isArray()) return v.arrayRef()->data[flatIndex(*v.arrayRef(), args)];
        if (v.isObject()) return defaultOf(needObject(v, name), args, wantObject);
        raise(13, name);
    }

    // The value that an Element node indexes: an array gives its element, an object its
    // default member with the arguments; anything else is a type mismatch.
    Value elementGet(const Expr& e, Frame& f, bool wantObject) {
        if (stackExhausted()) raise(28);
        Value v = eval(*e.base, f, true);
        Args a;
        evalArgs(e.args, f, a);
        return indexValue(v, a.span, wantObject, e.base->name);
    }

    // Where the value of a variable, or of an element of an array kept in one (at any depth:
    // a(0)(1)), is kept for writing; null for a value that no variable keeps (a call's).
    Value* writablePlace(const Expr& e, Frame& f) {
        switch (e.kind) {
            case Ek::Local: case Ek::Global: case Ek::External:
                return varRef(e, f);
            case Ek::Index: {
                Value* var = varRef(*e.base, f);
                if (!var || !var->isArray()) return nullptr;
                Args a;
                evalArgs(e.args, f, a);
                if (!var->isArray()) raise(13, e.base->name);  // the indexes' code changed the variable
                Array& arr = var->mutableArray();
                return &arr.data[flatIndex(arr, a.span)];
            }
            case Ek::Element: {
                // The indexes first: code they run may change the arrays the place is in.
                Args a;
                evalArgs(e.args, f, a);
                Value* holder = writablePlace(*e.base, f);
                if (!holder || !holder->isArray()) return nullptr;
                Array& arr = holder->mutableArray();
                return &arr.data[flatIndex(arr, a.span)];
            }
            default: return nullptr;
        }
    }

    Value memberGet(const Expr& e, Frame& f, bool wantObject) {
        if (stackExhausted()) raise(28);
        Value held;
        Object& obj = memberBase(*e.base, f, held, e.base->name.empty() ? e.name : e.base->name);
        int id = memberIdCached(e, obj);
        if (id < 0) raise(438, e.name);
        Args a;
        evalArgs(e.args, f, a);
        if (!a.span.empty() && obj.isArgumentlessProperty(id))
            return indexValue(obj.invoke(*self, id, {}, true), a.span, wantObject, e.name);
        return obj.invoke(*self, id, a.span, wantObject);
    }

    Value eval(const Expr& e, Frame& f, bool wantObject) {
        switch (e.kind) {
            case Ek::Literal: return e.value;
            case Ek::Local: return *f.slots[e.slot].ref;
            case Ek::Global: return *globals[static_cast<std::size_t>(e.slot)].ref;
            case Ek::External: return *varRef(e, f);
            case Ek::Nothing: return Value::nothing();
            case Ek::Missing: return Value();
            case Ek::Paren:
                if (stackExhausted()) raise(28);
                return eval(*e.lhs, f, false);
            case Ek::Unary: {
                if (stackExhausted()) raise(28);
                Value v = eval(*e.lhs, f, false);
                return e.op == Op::Neg ? negate(v) : notOp(v);
            }
            case Ek::Binary: {
                if (stackExhausted()) raise(28);
                Value a = eval(*e.lhs, f, false);
                Value b = eval(*e.rhs, f, false);
                switch (e.op) {
                    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: case Op::Is:
                        return compare(e.op, a, b, e.lhs->hard, e.rhs->hard);
                    case Op::And: case Op::Or: case Op::Xor: case Op::Eqv: case Op::Imp:
                        return logical(e.op, a, b);
                    default:
                        return arith(e.op, a, b);
                }
            }
            case Ek::Proc: return callProc(s.procs[static_cast<std::size_t>(e.slot)], e.args, f, e.line);
            case Ek::Builtin: {
                const BuiltinInfo& b = builtins()[static_cast<std::size_t>(e.slot)];
                if (static_cast<int>(e.args.size()) < b.minArgs || static_cast<int>(e.args.size()) > b.maxArgs)
                    raise(450, b.name);
                Args a;
                evalArgs(e.args, f, a);
                if (*b.nulls && nullArguments(b.nulls, a.span)) return Value::null();
                return b.fn(*self, a.span);
            }
            case Ek::Index: return indexGet(e, f, wantObject);
            case Ek::Element: return elementGet(e, f, wantObject);
            case Ek::Member: return memberGet(e, f, wantObject);
            case Ek::Name: break;
        }
        raise(51);
    }

    // An element of an array kept in a variable (a(1), a(0)(1)), passed ByRef: the variable
    // and the indexes of each level, evaluated once, outermost first.
    struct ElementPath {
        const Expr* variable = nullptr;
        std::vector<std::vector<Value>> levels;
    };

    // The path of an argument that names an element of an array variable; false (with
    // nothing evaluated) for any other argument.
    bool elementPath(const Expr& e, Frame& f, ElementPath& path) {
        if (stackExhausted()) raise(28);
        if (e.kind == Ek::Index) {
            const Value* var = e.base->isVariable() ? varRef(*e.base, f) : nullptr;
            if (!var || !var->isArray()) return false;
            path.variable = e.base.get();
        } else if (e.kind != Ek::Element || !elementPath(*e.base, f, path)) {
            return false;
        }
        Args a;
        evalArgs(e.args, f, a);
        path.levels.emplace_back(a.span.begin(), a.span.end());
        return true;
    }

    // The element a path names, for reading (a level that is no array is a type mismatch)
    // or, with `write`, for writing (null when the arrays changed shape meanwhile).
    Value* elementAt(const ElementPath& path, Frame& f, bool write) {
        Value* v = varRef(*path.variable, f);
        for (const auto& idx : path.levels) {
            if (!v->isArray()) {
                if (write) return nullptr;
                raise(13, path.variable->name);
            }
            if (!write) {
                v = &v->arrayRef()->data[flatIndex(*v->arrayRef(), idx)];
                continue;
            }
            Array& arr = v->mutableArray();
            try {
                v = &arr.data[flatIndex(arr, idx)];
            } catch (const RuntimeError&) {
                return nullptr;
            }
        }
        return v;
    }

    Value callProc(const Proc& p, const std::vector<ExprP>& args, Frame& caller, int /*line*/) {
        if (static_cast<int>(args.size()) != p.paramCount) raise(450, p.name);
        FrameScope scope(*this, p);
        Slot* slots = scope.slots;
        // Array elements passed ByRef take their value in and give the parameter's value back
        // when the procedure ends, also when it ends in an error.
        std::vector<std::pair<int, ElementPath>> elements;
        for (int i = 0; i < p.paramCount; ++i) {
            const Expr& a = *args[static_cast<std::size_t>(i)];
            Slot& sl = slots[p.firstParam + i];
            ElementPath path;
            if (p.byRef[static_cast<std::size_t>(i)] && a.isVariable()) {
                sl.ref = varRef(a, caller);
            } else if (p.byRef[static_cast<std::size_t>(i)] && elementPath(a, caller, path)) {
                sl.v = *elementAt(path, caller, false);
                elements.emplace_back(p.firstParam + i, std::move(path));
            } else {
                sl.v = a.kind == Ek::Missing ? Value() : eval(a, caller, false);
            }
        }
        if (elements.empty()) return run(p, slots);
        auto giveBack = [&] {
            for (auto& [slot, path] : elements)
                if (Value* place = elementAt(path, caller, true)) *place = slots[slot].v;
        };
        Value result;
        try {
            result = run(p, slots);
        } catch (const RuntimeError&) {
            giveBack();
            throw;
        }
        giveBack();
        return result;
    }

    Value run(const Proc& p, Slot* slots) {
        initFixedArrays(p, slots);
        Frame f{slots, &p};
        execBlock(p.body, f);
        if (p.isFunction) return std::move(*slots[0].ref);
        return Value();
    }

    // --- statements ----------------------------------------------------------------
    Flow execBlock(const Block& b, Frame& f) {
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
            } catch (const std::exception& e) {
                RuntimeError re = scriptError(e);
                if (!f.resumeNext) throw located(re, st->line);
                setErr(re);
            }
        }
        return Flow::Normal;
    }

    void assign(const Expr& t, Frame& f, Value v, bool isSet) {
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

    // Assignment of a value read in place to a target that plainTarget accepted.
    void assignFrom(const Expr& t, Frame& f, const Value& v) {
        if (t.kind == Ek::Index) {
            Object& obj = *varRef(*t.base, f)->object();
            return obj.putItem(*self, itemIndexCached(t, obj), v, false);
        }
        *varRef(t, f) = v;
    }

    Flow exec(const Stmt& st, Frame& f) {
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
                Value v;
                if (const Value* from = place(*st.expr, f)) {
                    if (!from->isObject() && !from->isArray() && plainTarget(*st.target, f)) {
                        assignFrom(*st.target, f, *from);
                        return Flow::Normal;
                    }
                    v = *from;
                } else {
                    v = eval(*st.expr, f, false);
                }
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

    Flow execFor(const Stmt& st, Frame& f) {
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
};

// Sets the running context and locale for the duration of a call.
struct RunScope {
    Context* prev;
    int prevLocale;
    RunScope(Context* c, int locale) : prev(t_context), prevLocale(currentLocale()) {
        t_context = c;
        setThreadLocale(locale);
    }
    ~RunScope() {
        t_context = prev;
        setThreadLocale(prevLocale);
    }
};

const Array& arrayOf(const Value& v) {
    if (!v.isArray()) raise(13);
    return *v.arrayRef();
}

std::size_t flatIndex(const Array& a, std::span<const Value> idx) {
    if (idx.size() != a.bounds.size()) raise(9);
    std::size_t flat = 0;
    for (std::size_t d = 0; d < idx.size(); ++d) {
        std::int32_t i = idx[d].toLong();
        const auto& b = a.bounds[d];
        if (i < b.lower || i > b.upper) raise(9);
        flat = flat * static_cast<std::size_t>(b.upper - b.lower + 1) + static_cast<std::size_t>(i - b.lower);
    }
    return flat;
}

Context::Context(std::shared_ptr<const Script> script, std::shared_ptr<const Runtime> runtime)
    : impl_(std::make_unique<Impl>(std::move(script), std::move(runtime))) {
    impl_->self = this;
    impl_->cache.resize(static_cast<std::size_t>(impl_->s.cacheCount));
}

Context::~Context() {
    RunScope scope(this, impl_->rt->locale);
    impl_->globals.clear();
    impl_->defined.clear();
}

const Runtime& Context::runtime() const { return *impl_->rt; }

void Context::define(std::string_view name, Value value) {
    std::string key = lowerAscii(name);
    for (auto& [n, v] : impl_->defined) {
        if (n == key) {
            v = std::move(value);
            return;
        }
    }
    if (impl_->started) throw RuntimeError(5, "cannot define '" + std::string(name) + "' after the script has started");
    impl_->defined.emplace_back(std::move(key), std::move(value));
}

void Context::start() {
    Impl& im = *impl_;
    if (im.started) return;
    im.started = true;
    RunScope scope(this, im.rt->locale);
    im.ext.assign(im.s.externals.size(), nullptr);
    for (std::size_t i = 0; i < im.s.externals.size(); ++i)
        for (auto& [n, v] : im.defined)
            if (n == im.s.externals[i]) im.ext[i] = &v;
    try {
        im.globals.resize(static_cast<std::size_t>(im.s.global.slotCount));
        for (auto& g : im.globals) g.ref = &g.v;
        im.initFixedArrays(im.s.global, im.globals.data());
        Frame f{im.globals.data(), &im.s.global};
        im.execBlock(im.s.global.body, f);
    } catch (const std::bad_alloc&) {
        // Memory that the script-level variables could not get, outside any statement.
        throw RuntimeError(7, errorText(7));
    }
}

int Context::procedureIndex(std::string_view procedure) const {
    auto it = impl_->s.procIndex.find(lowerAscii(procedure));
    return it == impl_->s.procIndex.end() ? -1 : it->second;
}

Value Context::call(std::string_view procedure, std::span<const Value> args) {
    int idx = procedureIndex(procedure);
    if (idx < 0) throw RuntimeError(13, errorText(13), 0, impl_->s.name, std::string(procedure));
    return call(idx, args);
}

Value Context::call(int procedureIndex, std::span<const Value> args) {
    Impl& im = *impl_;
    if (!im.started) start();
    RunScope scope(this, im.rt->locale);
    const Proc& p = im.s.procs.at(static_cast<std::size_t>(procedureIndex));
    if (static_cast<int>(args.size()) != p.paramCount) throw RuntimeError(450, errorText(450), 0, im.s.name, p.name);
    try {
        Impl::FrameScope frame(im, p);
        Slot* slots = frame.slots;
        for (std::size_t i = 0; i < args.size(); ++i) slots[static_cast<std::size_t>(p.firstParam) + i].v = args[i];
        return im.run(p, slots);
    } catch (const std::bad_alloc&) {
        // Memory that a call's frame or fixed arrays could not get, outside any statement.
        throw RuntimeError(7, errorText(7));
    }
}

// The Err object for the built-in name "Err".
std::shared_ptr<Object> errObject(Context& ctx) { return ctx.impl().err; }

}  // namespace vbs
