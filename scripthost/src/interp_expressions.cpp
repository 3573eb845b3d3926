// The interpreter's evaluation of expressions (see interpreter.h): variables, calls of built-ins
// and procedures, operators, the indexes of arrays and the members and default members of
// objects, with the call-site caches that keep a member's or a keyed item's resolution.
#include "interpreter.h"

namespace vbs {

void Context::Impl::evalArgs(const std::vector<ExprP>& src, Frame& f, Args& out) {
    const std::size_t n = src.size();
    if (n != 0 && stackExhausted()) raise(28);
    if (n <= Args::kInline) {
        for (std::size_t i = 0; i < n; ++i) {
            const Expr& a = *src[i];
            if (a.kind == Ek::Missing) new (&out.small[i]) Value();
            else if (a.kind == Ek::Local) new (&out.small[i]) Value(*f.slots[a.slot].ref);  // copied once
            else new (&out.small[i]) Value(eval(a, f, false));
            out.made = i + 1;
        }
        out.span = std::span<Value>(out.small, n);
        return;
    }
    out.big.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.big[i] = src[i]->kind == Ek::Missing ? Value() : eval(*src[i], f, false);
    out.span = std::span<Value>(out.big);
}

std::span<const Value> Context::Impl::literalIndex(const Expr& e) {
    if (e.args.size() != 1 || e.args[0]->kind != Ek::Literal) return {};
    return std::span<const Value>(&e.args[0]->value, 1);
}

std::size_t Context::Impl::elementIndex(const Expr& e, Frame& f, const Value& var) {
    if (const auto lit = literalIndex(e); !lit.empty()) return flatIndex(*var.arrayRef(), lit);
    Args a;
    evalArgs(e.args, f, a);
    if (!var.isArray()) raise(13, e.base->name);
    return flatIndex(*var.arrayRef(), a.span);
}

int Context::Impl::memberIdCached(const Expr& e, Object& obj) {
    Cache& c = cacheFor(e);
    const std::type_info* cls = &typeid(obj);
    if (c.cls == cls) return c.id;
    int id = obj.memberId(e.name);
    c.cls = cls;
    c.id = id;
    return id;
}

Object& Context::Impl::needObject(const Value& v, const std::string& name) {
    if (v.type() != Type::Object) raise(424, name);
    if (!v.object()) raise(91, name);
    return *v.object();
}

int Context::Impl::itemIndexCached(const Expr& e, Object& obj) {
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

Object& Context::Impl::memberBase(const Expr& b, Frame& f, Value& held, const std::string& shownName) {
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

const Value* Context::Impl::place(const Expr& e, Frame& f) {
    switch (e.kind) {
        case Ek::Local: case Ek::Global: case Ek::External:
            return varRef(e, f);
        case Ek::Index: {
            if (!e.base->isVariable()) return nullptr;
            Value* var = varRef(*e.base, f);
            if (var && var->isObject() && var->object()) {
                // A keyed item that the object keeps (DTSSource("Col001")). A key that it does
                // not know is left to the ordinary way, which reports it.
                Object& obj = *var->object();
                int idx;
                try {
                    idx = itemIndexCached(e, obj);
                } catch (const RuntimeError&) {
                    return nullptr;
                }
                return idx >= 0 ? obj.itemInPlace(idx) : nullptr;
            }
            if (!var || !var->isArray()) return nullptr;
            const std::size_t i = elementIndex(e, f, *var);
            return &var->arrayRef()->data[i];
        }
        default: return nullptr;
    }
}

bool Context::Impl::plainTarget(const Expr& t, Frame& f) {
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

Value Context::Impl::indexGet(const Expr& e, Frame& f, bool wantObject) {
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

Value Context::Impl::defaultOf(Object& obj, std::span<Value> args, bool wantObject) {
    if (args.empty() || !obj.isArgumentlessProperty(Object::kDefaultMember))
        return obj.getDefault(*self, args, wantObject);
    return indexValue(obj.getDefault(*self, {}, true), args, wantObject, obj.typeName());
}

Value Context::Impl::indexValue(const Value& v, std::span<Value> args, bool wantObject, const std::string& name) {
    if (v.isArray()) return v.arrayRef()->data[flatIndex(*v.arrayRef(), args)];
    if (v.isObject()) return defaultOf(needObject(v, name), args, wantObject);
    raise(13, name);
}

Value Context::Impl::elementGet(const Expr& e, Frame& f, bool wantObject) {
    if (stackExhausted()) raise(28);
    Value v = eval(*e.base, f, true);
    Args a;
    evalArgs(e.args, f, a);
    return indexValue(v, a.span, wantObject, e.base->name);
}

Value* Context::Impl::writablePlace(const Expr& e, Frame& f) {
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

Value Context::Impl::memberGet(const Expr& e, Frame& f, bool wantObject) {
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

Value Context::Impl::eval(const Expr& e, Frame& f, bool wantObject) {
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
}  // namespace vbs
