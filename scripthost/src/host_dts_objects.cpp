// The package objects of dts.h that a task's or a transformation's script is bound to
// (defineDtsObjects): DTSGlobalVariables with its variables, and the data pump's rows,
// DTSSource and DTSDestination with their columns, and its DTSLookups. The runner implements
// the rows and lookups behind them; these objects are the script's view of them.
#include "internal.h"
#include "vbs/dts.h"

namespace vbs {

SourceRow::~SourceRow() = default;
const Value* SourceRow::valueInPlace(int) const { return nullptr; }
DestinationRow::~DestinationRow() = default;
LookupProvider::~LookupProvider() = default;

// ---------------------------------------------------------------------------
// Global variables

namespace {

// The members of a collection (the global variables, a row's columns): Item, its default
// member, which gives one of its items by its key, and Count.
template <class Collection>
const HostMembers<Collection>& collectionMembers() {
    static const HostMembers<Collection> table{
        {"Item", 1, 1, [](Collection& c, Context& ctx, std::span<Value> args, bool wantObject) {
             return c.getDefault(ctx, args, wantObject);
         }},
        {"Count", 0, 0, [](Collection& c, Context&, std::span<Value>, bool) {
             return Value(static_cast<std::int32_t>(c.count()));
         }},
    };
    return table;
}

}  // namespace

// A variable's Value (its default member, which a script may assign) and Name.
const HostMembers<GlobalVariable>& GlobalVariable::members() {
    static const HostMembers<GlobalVariable> table{
        {"Value", 0, 0, [](GlobalVariable& v, Context&, std::span<Value>, bool) { return v.get(); },
         [](GlobalVariable& v, const Value& value) { v.set(value); }},
        {"Name", 0, 0, [](GlobalVariable& v, Context&, std::span<Value>, bool) { return Value(v.name()); }},
    };
    return table;
}

Value GlobalVariable::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}
void GlobalVariable::set(Value v) {
    std::lock_guard lock(mutex_);
    value_ = std::move(v);
}
void GlobalVariable::assign(Context&, int id, std::span<Value> args, const Value& value, bool) {
    members().assign(*this, id, args, value);
}
Value GlobalVariable::getDefault(Context&, std::span<Value> args, bool) {
    argCount(args, 0, 0, "Value");
    return get();
}
void GlobalVariable::putDefault(Context&, std::span<Value> args, const Value& value, bool) {
    argCount(args, 0, 0, "Value");
    set(value);
}

std::shared_ptr<GlobalVariable> GlobalVariables::variable(std::string_view name) {
    std::lock_guard lock(mutex_);
    std::string key = lowerAscii(name);
    auto it = index_.find(key);
    if (it != index_.end()) return vars_[it->second];
    vars_.push_back(std::make_shared<GlobalVariable>(std::string(name), mutex_));
    index_[key] = vars_.size() - 1;
    return vars_.back();
}
Value GlobalVariables::get(std::string_view name) const {
    std::shared_ptr<GlobalVariable> v;
    {
        std::lock_guard lock(mutex_);
        auto it = index_.find(lowerAscii(name));
        if (it == index_.end()) return Value();
        v = vars_[it->second];
    }
    return v->get();
}
void GlobalVariables::set(std::string_view name, Value value) { variable(name)->set(std::move(value)); }
bool GlobalVariables::contains(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return index_.count(lowerAscii(name)) != 0;
}
std::vector<std::string> GlobalVariables::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> r;
    for (auto& v : vars_) r.push_back(v->name());
    return r;
}
std::size_t GlobalVariables::count() const {
    std::lock_guard lock(mutex_);
    return vars_.size();
}
const HostMembers<GlobalVariables>& GlobalVariables::members() { return collectionMembers<GlobalVariables>(); }
Value GlobalVariables::getDefault(Context&, std::span<Value> args, bool wantObject) {
    argCount(args, 1, 1, "DTSGlobalVariables");
    auto v = variable(args[0].toString());
    return wantObject ? Value(std::static_pointer_cast<Object>(v)) : v->get();
}
void GlobalVariables::putDefault(Context&, std::span<Value> args, const Value& value, bool) {
    argCount(args, 1, 1, "DTSGlobalVariables");
    variable(args[0].toString())->set(value);
}
int GlobalVariables::itemIndex(std::string_view key) {
    variable(key);
    std::lock_guard lock(mutex_);
    return static_cast<int>(index_.at(lowerAscii(key)));
}
Value GlobalVariables::item(Context&, int index, bool wantObject) {
    std::shared_ptr<GlobalVariable> v;
    {
        std::lock_guard lock(mutex_);
        v = vars_.at(static_cast<std::size_t>(index));
    }
    return wantObject ? Value(std::static_pointer_cast<Object>(v)) : v->get();
}
void GlobalVariables::putItem(Context&, int index, const Value& value, bool) {
    std::shared_ptr<GlobalVariable> v;
    {
        std::lock_guard lock(mutex_);
        v = vars_.at(static_cast<std::size_t>(index));
    }
    v->set(value);
}

// ---------------------------------------------------------------------------
// DTSSource, DTSDestination, DTSLookups

namespace {

// Finds a column by name (case-insensitive) or by ordinal from 1.
template <class Row>
int columnOf(const Row& row, const Value& key) {
    if (key.isString()) {
        for (int i = 0; i < row.columnCount(); ++i)
            if (equalNoCase(row.columnName(i), key.str())) return i;
        raise(9, key.str());
    }
    std::int32_t n = key.toLong();
    if (n < 1 || n > row.columnCount()) raise(9);
    return n - 1;
}

class Column;

// Shared base of the two row objects: keyed access by name or ordinal.
class RowObject : public TableObject<RowObject> {
public:
    std::vector<std::shared_ptr<Column>> columns;  // created once, handed out as objects
    virtual int count() const = 0;
    virtual int find(const Value& key) = 0;
    virtual Value valueAt(int i) const = 0;
    virtual void setAt(int i, const Value& v) = 0;
    virtual const std::string& nameAt(int i) const = 0;

    std::shared_ptr<Column> columnObject(int i);

    // Item (a column by name or ordinal) and Count.
    static const HostMembers<RowObject>& members() { return collectionMembers<RowObject>(); }
    Value getDefault(Context&, std::span<Value> args, bool wantObject) override {
        argCount(args, 1, 1, "Item");
        int i = find(args[0]);
        return wantObject ? Value(std::static_pointer_cast<Object>(columnObject(i))) : valueAt(i);
    }
    void putDefault(Context&, std::span<Value> args, const Value& value, bool) override {
        argCount(args, 1, 1, "Item");
        setAt(find(args[0]), value);
    }
    int itemIndex(std::string_view key) override {
        Value k{std::string(key)};
        return find(k);
    }
    Value item(Context&, int index, bool wantObject) override {
        return wantObject ? Value(std::static_pointer_cast<Object>(columnObject(index))) : valueAt(index);
    }
    void putItem(Context&, int index, const Value& value, bool) override { setAt(index, value); }
    bool keepsItems() const override { return true; }
    std::vector<Value> enumerate(Context&) override {
        std::vector<Value> r;
        for (int i = 0; i < count(); ++i) r.emplace_back(std::static_pointer_cast<Object>(columnObject(i)));
        return r;
    }
};

class Column final : public TableObject<Column> {
public:
    Column(RowObject& row, int index) : row_(row), index_(index) {}
    std::string typeName() const override { return "Column"; }
    // Value (the default member, which a script may assign), Name and Ordinal (from 1).
    static const HostMembers<Column>& members() {
        static const HostMembers<Column> table{
            {"Value", 0, 0, [](Column& c, Context&, std::span<Value>, bool) { return c.row_.valueAt(c.index_); },
             [](Column& c, const Value& v) { c.row_.setAt(c.index_, v); }},
            {"Name", 0, 0, [](Column& c, Context&, std::span<Value>, bool) { return Value(c.row_.nameAt(c.index_)); }},
            {"Ordinal", 0, 0, [](Column& c, Context&, std::span<Value>, bool) {
                 return Value(static_cast<std::int32_t>(c.index_ + 1));
             }},
        };
        return table;
    }
    bool isArgumentlessProperty(int) const override { return true; }
    void assign(Context&, int id, std::span<Value> args, const Value& v, bool) override {
        members().assign(*this, id, args, v);
    }
    Value getDefault(Context&, std::span<Value> args, bool) override {
        argCount(args, 0, 0, "Value");
        return row_.valueAt(index_);
    }
    void putDefault(Context&, std::span<Value> args, const Value& v, bool) override {
        argCount(args, 0, 0, "Value");
        row_.setAt(index_, v);
    }

private:
    RowObject& row_;
    int index_;
};

std::shared_ptr<Column> RowObject::columnObject(int i) {
    if (columns.size() < static_cast<std::size_t>(count())) columns.resize(static_cast<std::size_t>(count()));
    auto& c = columns.at(static_cast<std::size_t>(i));
    if (!c) c = std::make_shared<Column>(*this, i);
    return c;
}

class SourceObject final : public RowObject {
public:
    explicit SourceObject(const SourceRow* row) : row_(row) {}
    std::string typeName() const override { return "Columns"; }
    int count() const override { return row_->columnCount(); }
    int find(const Value& key) override { return columnOf(*row_, key); }
    Value valueAt(int i) const override { return row_->value(i); }
    const Value* itemInPlace(int i) const override { return row_->valueInPlace(i); }
    void setAt(int, const Value&) override { raise(438, "DTSSource"); }
    const std::string& nameAt(int i) const override { return row_->columnName(i); }

private:
    const SourceRow* row_;
};

class DestinationObject final : public RowObject {
public:
    explicit DestinationObject(DestinationRow* row) : row_(row) {}
    std::string typeName() const override { return "Columns"; }
    int count() const override { return row_->columnCount(); }
    int find(const Value& key) override { return columnOf(*row_, key); }
    Value valueAt(int i) const override { return row_->value(i); }
    void setAt(int i, const Value& v) override { row_->assignValue(i, v); }
    const std::string& nameAt(int i) const override { return row_->columnName(i); }

private:
    DestinationRow* row_;
};

class LookupObject final : public TableObject<LookupObject> {
public:
    LookupObject(LookupProvider& p, int index) : p_(p), index_(index) {}
    std::string typeName() const override { return "Lookup"; }
    // Execute with the lookup's parameters, and Name.
    static const HostMembers<LookupObject>& members() {
        static const HostMembers<LookupObject> table{
            {"Execute", 0, SIZE_MAX, [](LookupObject& l, Context&, std::span<Value> args, bool) { return l.execute(args); }},
            {"Name", 0, 0, [](LookupObject& l, Context&, std::span<Value>, bool) { return Value(l.p_.lookupName(l.index_)); }},
        };
        return table;
    }

private:
    Value execute(std::span<Value> args) {
        // The array of the last row is filled again once the script holds it no longer (the
        // variable it went to ends with the call of Main): its values keep their buffers.
        if (!row_ || row_.use_count() > 1) row_ = std::make_shared<Array>();
        std::vector<Value>& values = row_->data;
        if (!p_.execute(index_, args, values)) return Value();
        if (values.size() == 1) return values[0];
        row_->bounds.assign(1, {0, static_cast<std::int32_t>(values.size()) - 1});
        row_->fixed = false;
        return Value::array(row_);
    }

    LookupProvider& p_;
    int index_;
    std::shared_ptr<Array> row_;
};

class LookupsObject final : public TableObject<LookupsObject> {
public:
    explicit LookupsObject(LookupProvider* p) : p_(p) {}
    std::string typeName() const override { return "Lookups"; }
    // Item (the default member: a lookup by its name).
    static const HostMembers<LookupsObject>& members() {
        static const HostMembers<LookupsObject> table{
            {"Item", 1, 1, [](LookupsObject& l, Context& ctx, std::span<Value> args, bool wantObject) {
                 return l.getDefault(ctx, args, wantObject);
             }},
        };
        return table;
    }
    Value getDefault(Context& ctx, std::span<Value> args, bool wantObject) override {
        argCount(args, 1, 1, "DTSLookups");
        return item(ctx, find(args[0].toString()), wantObject);
    }
    int itemIndex(std::string_view key) override { return find(key); }
    bool keepsItems() const override { return true; }
    Value item(Context&, int index, bool) override {
        auto& l = lookups_[static_cast<std::size_t>(index)];
        if (!l) l = std::make_shared<LookupObject>(*p_, index);
        return Value(std::static_pointer_cast<Object>(l));
    }

private:
    int find(std::string_view name) {
        int i = p_->find(name);
        if (i < 0) raise(9, name);
        if (lookups_.size() <= static_cast<std::size_t>(i)) lookups_.resize(static_cast<std::size_t>(i) + 1);
        return i;
    }
    LookupProvider* p_;
    std::vector<std::shared_ptr<LookupObject>> lookups_;
};

}  // namespace

std::vector<HostObjectMembers> dtsObjectMembers() {
    return {{"DTSGlobalVariables", "GlobalVariables", GlobalVariables::members().shapes()},
            {"DTSGlobalVariables", "GlobalVariable", GlobalVariable::members().shapes()},
            {"DTSSource", "Columns", RowObject::members().shapes()},
            {"DTSSource", "Column", Column::members().shapes()},
            {"DTSDestination", "Columns", RowObject::members().shapes()},
            {"DTSDestination", "Column", Column::members().shapes()},
            {"DTSLookups", "Lookups", LookupsObject::members().shapes()},
            {"DTSLookups", "Lookup", LookupObject::members().shapes()}};
}

void defineDtsObjects(Context& ctx, const DtsBinding& b) {
    if (b.globals) ctx.define("DTSGlobalVariables", Value(std::static_pointer_cast<Object>(b.globals)));
    if (b.source) ctx.define("DTSSource", Value(std::make_shared<SourceObject>(b.source)));
    if (b.destination) ctx.define("DTSDestination", Value(std::make_shared<DestinationObject>(b.destination)));
    if (b.lookups) ctx.define("DTSLookups", Value(std::make_shared<LookupsObject>(b.lookups)));
}

}  // namespace vbs
