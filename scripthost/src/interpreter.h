#pragma once
// The interpreter: runs the tree of a compiled script (internal.h) on a context. Its parts,
// as the compiler's steps are parts of compiler.h: the calls of procedures and their frames
// of variables, with the context's own calls (interp.cpp), the evaluation of expressions
// (interp_expressions.cpp), the statements (interp_statements.cpp), and the Err object
// (err_object.cpp). Context::Impl holds a context's state and the members that run it.
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "internal.h"

namespace vbs {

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
class ErrObject final : public TableObject<ErrObject> {
public:
    std::int32_t number = 0;
    std::string description, source;

    std::string typeName() const override { return "ErrObject"; }
    static const HostMembers<ErrObject>& members();
    // Number, Description and Source may be assigned; any other member is error 438.
    void assign(Context&, int id, std::span<Value> args, const Value& v, bool) override;
    Value getDefault(Context&, std::span<Value> args, bool) override;
    void clear();
};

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

    // --- frames (interp.cpp) ------------------------------------------------
    Slot* allocSlots(std::size_t n);

    void initFixedArrays(const Proc& p, Slot* slots);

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
            for (int i = 0; i < n; ++i) slots[i].v.setEmpty();
            im.chunk = chunkMark;
            im.used = usedMark;
            --im.depth;
            slots = nullptr;
        }
    };

    // --- errors (interp.cpp) ------------------------------------------------
    RuntimeError located(const RuntimeError& e, int line) const;

    void setErr(const RuntimeError& e);

    // --- variables (interp.cpp) ---------------------------------------------
    // Where a variable's value is kept; null for an expression that is no variable. Inline:
    // every statement and expression that reads or writes a variable asks.
    Value* varRef(const Expr& e, Frame& f) {
        switch (e.kind) {
            case Ek::Local: return f.slots[e.slot].ref;
            case Ek::Global: return globals[static_cast<std::size_t>(e.slot)].ref;
            case Ek::External:
                if (Value* v = ext[static_cast<std::size_t>(e.slot)]) return v;
                return externalFallback(e, f);
            default: return nullptr;
        }
    }
    // A name of the host that the host did not define: the script's own variable of that
    // name where it has one, otherwise the error.
    Value* externalFallback(const Expr& e, Frame& f);

    // --- evaluation (interp_expressions.cpp) ------------------------------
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

    void evalArgs(const std::vector<ExprP>& src, Frame& f, Args& out);

    Cache& cacheFor(const Expr& e) { return cache[static_cast<std::size_t>(e.cache)]; }

    // The index of `name(index)` when it is one literal (lSource(1)): read where it stands,
    // without an argument value made for it. Null for other arguments.
    static std::span<const Value> literalIndex(const Expr& e);

    // The flat index of the element of the array in `var` that `e` (name(indexes)) names. A
    // literal index is read where it stands; other indexes are evaluated first, and script
    // code they run may have put something other than an array into the variable.
    std::size_t elementIndex(const Expr& e, Frame& f, const Value& var);

    int memberIdCached(const Expr& e, Object& obj);

    Object& needObject(const Value& v, const std::string& name);

    // A constant string key resolved once per call site (DTSSource("Col001")).
    int itemIndexCached(const Expr& e, Object& obj);

    // The object that a member call goes to: a keyed item that the host keeps is taken once
    // per call site, anything else is evaluated (into `held`, which keeps it alive).
    Object& memberBase(const Expr& b, Frame& f, Value& held, const std::string& shownName);

    // Where an expression's value is kept, when it can be read without a copy: a variable,
    // an element of an array variable (its indexes evaluated here) or a keyed item that an
    // object keeps (Object::itemInPlace). Null otherwise, and then nothing of the expression
    // has been evaluated yet.
    const Value* place(const Expr& e, Frame& f);

    // True when assigning to the target evaluates nothing and runs no script code, so that
    // a value read in place stays where it is until it has been assigned. Raises nothing:
    // a target in error takes the ordinary way, which reports it.
    bool plainTarget(const Expr& t, Frame& f);

    Value indexGet(const Expr& e, Frame& f, bool wantObject);

    // The default member of an object with arguments; a default property that takes none
    // gives its value, which the arguments index in turn.
    Value defaultOf(Object& obj, std::span<Value> args, bool wantObject);

    // A value indexed: an array gives its element, an object its default member with the
    // indexes; anything else is a type mismatch naming what was indexed.
    Value indexValue(const Value& v, std::span<Value> args, bool wantObject, const std::string& name);

    // The value that an Element node indexes: an array gives its element, an object its
    // default member with the arguments; anything else is a type mismatch.
    Value elementGet(const Expr& e, Frame& f, bool wantObject);

    // Where the value of a variable, or of an element of an array kept in one (at any depth:
    // a(0)(1)), is kept for writing; null for a value that no variable keeps (a call's).
    Value* writablePlace(const Expr& e, Frame& f);

    Value memberGet(const Expr& e, Frame& f, bool wantObject);

    Value eval(const Expr& e, Frame& f, bool wantObject);

    // --- calls (interp.cpp) -------------------------------------------------
    // An element of an array kept in a variable (a(1), a(0)(1)), passed ByRef: the variable
    // and the indexes of each level, evaluated once, outermost first.
    struct ElementPath {
        const Expr* variable = nullptr;
        std::vector<std::vector<Value>> levels;
    };

    // The path of an argument that names an element of an array variable; false (with
    // nothing evaluated) for any other argument.
    bool elementPath(const Expr& e, Frame& f, ElementPath& path);

    // The element a path names, for reading (a level that is no array is a type mismatch)
    // or, with `write`, for writing (null when the arrays changed shape meanwhile).
    Value* elementAt(const ElementPath& path, Frame& f, bool write);

    Value callProc(const Proc& p, const std::vector<ExprP>& args, Frame& caller, int /*line*/);

    Value run(const Proc& p, Slot* slots);

    // --- statements (interp_statements.cpp) -------------------------------
    // Ends the run (vbs::Interrupted) where the runtime's stop is set or its deadline has passed.
    // The deadline is held against the clock at every call (interruptClock, a read of a few
    // nanoseconds), so that it holds whatever a script does between two blocks; the built-ins
    // that may run long on their own check it as they go (checkRunInterrupt).
    void checkInterrupt() {
        if (rt->stop && rt->stop->load(std::memory_order_relaxed)) throw Interrupted(false);
        if (rt->deadline && interruptClock() >= *rt->deadline) throw Interrupted(true);
    }

    Flow execBlock(const Block& b, Frame& f);

    void assign(const Expr& t, Frame& f, Value v, bool isSet);

    // Assignment of a value read in place to a target that plainTarget accepted.
    void assignFrom(const Expr& t, Frame& f, const Value& v);

    Flow exec(const Stmt& st, Frame& f);

    Flow execFor(const Stmt& st, Frame& f);
};

}  // namespace vbs
