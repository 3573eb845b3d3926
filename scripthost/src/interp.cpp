// The interpreter's calls and frames (see interpreter.h): the slots of a procedure call, the
// arguments passed to it ByVal and ByRef, and the context's own calls: its start, which runs
// the script-level code, and the calls of its procedures by the host.
#include <new>

#include "interpreter.h"

namespace vbs {

namespace {
thread_local Context* t_context = nullptr;
}  // namespace

Context* currentContext() { return t_context; }

void checkRunInterrupt(Context& ctx) { ctx.impl().checkInterrupt(); }

Slot* Context::Impl::allocSlots(std::size_t n) {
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

void Context::Impl::initFixedArrays(const Proc& p, Slot* slots) {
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

RuntimeError Context::Impl::located(const RuntimeError& e, int line) const {
    return e.line() > 0 ? e : e.withLine(line, s.name);
}

void Context::Impl::setErr(const RuntimeError& e) {
    err->number = e.number();
    err->description = e.description();
    err->source = e.source.empty() ? "Microsoft VBScript runtime error" : e.source;
}

Value* Context::Impl::externalFallback(const Expr& e, Frame& f) {
    if (e.fallback < 0) raise(500, e.name);
    return e.fallbackGlobal ? globals[static_cast<std::size_t>(e.fallback)].ref : f.slots[e.fallback].ref;
}

bool Context::Impl::elementPath(const Expr& e, Frame& f, ElementPath& path) {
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

Value* Context::Impl::elementAt(const ElementPath& path, Frame& f, bool write) {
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

Value Context::Impl::callProc(const Proc& p, const std::vector<ExprP>& args, Frame& caller, int /*line*/) {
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

Value Context::Impl::run(const Proc& p, Slot* slots) {
    initFixedArrays(p, slots);
    Frame f{slots, &p};
    execBlock(p.body, f);
    if (p.isFunction) return std::move(*slots[0].ref);
    return Value();
}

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
}  // namespace vbs
