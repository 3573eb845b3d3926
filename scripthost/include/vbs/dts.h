// The package objects that task and transformation scripts see: DTSGlobalVariables,
// DTSSource, DTSDestination, DTSLookups and the result constants (the constants are
// built into the engine, so every script finds them).
#pragma once

#include <map>
#include <mutex>

#include "vbs/host_members.h"
#include "vbs/vbs.h"

namespace vbs {

// Result constants of transformations and tasks.
inline constexpr std::int32_t DTSTransformStat_OK = 1;
inline constexpr std::int32_t DTSTransformStat_SkipRow = 2;
inline constexpr std::int32_t DTSTransformStat_SkipFetch = 4;
inline constexpr std::int32_t DTSTransformStat_SkipInsert = 8;
inline constexpr std::int32_t DTSTransformStat_InsertQuery = 16;
inline constexpr std::int32_t DTSTransformStat_UpdateQuery = 32;
inline constexpr std::int32_t DTSTransformStat_DeleteQuery = 64;
inline constexpr std::int32_t DTSTransformStat_UserQuery = 128;
inline constexpr std::int32_t DTSTransformStat_Info = 4096;
inline constexpr std::int32_t DTSTransformStat_OKInfo = 4097;
inline constexpr std::int32_t DTSTransformStat_SkipRowInfo = 4098;
inline constexpr std::int32_t DTSTransformStat_Error = 8192;
inline constexpr std::int32_t DTSTransformStat_ErrorSkipRow = 8194;
inline constexpr std::int32_t DTSTransformStat_ExceptionRow = 8448;
inline constexpr std::int32_t DTSTransformStat_AbortPump = 16384;
inline constexpr std::int32_t DTSTransformStat_NoMoreRows = 32768;
inline constexpr std::int32_t DTSTaskExecResult_Success = 0;
inline constexpr std::int32_t DTSTaskExecResult_Failure = 1;
inline constexpr std::int32_t DTSTaskExecResult_RetryStep = 2;

// One package global variable; the object that DTSGlobalVariables(name) gives.
class GlobalVariable final : public TableObject<GlobalVariable> {
public:
    explicit GlobalVariable(std::string name, std::mutex& mutex) : name_(std::move(name)), mutex_(mutex) {}
    std::string typeName() const override { return "GlobalVariable"; }
    static const HostMembers<GlobalVariable>& members();  // Value and Name
    void assign(Context& ctx, int id, std::span<Value> args, const Value& value, bool isSet) override;
    Value getDefault(Context& ctx, std::span<Value> args, bool wantObject) override;
    void putDefault(Context& ctx, std::span<Value> args, const Value& value, bool isSet) override;
    // Value (the default member) and Name.
    bool isArgumentlessProperty(int) const override { return true; }

    Value get() const;
    void set(Value v);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::mutex& mutex_;
    Value value_;
};

// The global variables of one package run, shared by all its scripts (which may
// run on different threads one after the other). Names are case-insensitive; a
// name used for the first time is created holding Empty.
class GlobalVariables final : public TableObject<GlobalVariables> {
public:
    GlobalVariables() = default;
    std::string typeName() const override { return "GlobalVariables"; }

    Value get(std::string_view name) const;  // Empty when the name does not exist
    void set(std::string_view name, Value value);
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;  // in creation order
    std::shared_ptr<GlobalVariable> variable(std::string_view name);  // created on first use
    std::size_t count() const;  // how many there are

    static const HostMembers<GlobalVariables>& members();  // Item and Count
    Value getDefault(Context& ctx, std::span<Value> args, bool wantObject) override;
    void putDefault(Context& ctx, std::span<Value> args, const Value& value, bool isSet) override;
    int itemIndex(std::string_view key) override;
    Value item(Context& ctx, int index, bool wantObject) override;
    void putItem(Context& ctx, int index, const Value& value, bool isSet) override;
    bool keepsItems() const override { return true; }

private:
    mutable std::mutex mutex_;  // guards the map and every variable's value
    std::map<std::string, std::size_t> index_;  // lower-case name -> position
    std::vector<std::shared_ptr<GlobalVariable>> vars_;
};

// The current source row, implemented by the runner. Column names are fixed for a
// task; values change per row. Indexes are 0-based; an empty field is Null.
class SourceRow {
public:
    virtual ~SourceRow();
    virtual int columnCount() const = 0;
    virtual const std::string& columnName(int index) const = 0;
    virtual Value value(int index) const = 0;
    // Where the row keeps the value of a column, for reading it without a copy while the row
    // stands; null where it keeps none (value() gives it).
    virtual const Value* valueInPlace(int index) const;
};

// The current destination row, implemented by the runner.
class DestinationRow {
public:
    virtual ~DestinationRow();
    virtual int columnCount() const = 0;
    virtual const std::string& columnName(int index) const = 0;
    virtual Value value(int index) const = 0;
    virtual void setValue(int index, Value value) = 0;
    // Assignment from a value that the script keeps. A row that holds its values may copy
    // into the value it holds, reusing its text buffer; by default setValue takes a copy.
    virtual void assignValue(int index, const Value& value) { setValue(index, value); }
};

// The lookups of a task, implemented by the runner.
class LookupProvider {
public:
    virtual ~LookupProvider();
    // Index of a lookup by name (case-insensitive), -1 when unknown.
    virtual int find(std::string_view name) const = 0;
    virtual const std::string& lookupName(int index) const = 0;
    // Runs the lookup with the keys bound to its markers in order. Fills row with
    // the values of the row found and returns true, or returns false for no row. The row
    // holds the values of an earlier call (or nothing): a provider may convert into them.
    virtual bool execute(int index, std::span<const Value> keys, std::vector<Value>& row) = 0;
};

// What a task's script sees; the pointers may be null when a task has no such part
// (the script then gets "Object required" when it uses it).
struct DtsBinding {
    std::shared_ptr<GlobalVariables> globals;
    const SourceRow* source = nullptr;
    DestinationRow* destination = nullptr;
    LookupProvider* lookups = nullptr;
};

// Defines DTSGlobalVariables, DTSSource, DTSDestination and DTSLookups on a context
// (before Context::start). The rows may be switched per row behind the pointers:
// the engine reads them at every access.
void defineDtsObjects(Context& ctx, const DtsBinding& binding);

}  // namespace vbs
