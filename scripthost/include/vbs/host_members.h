// Objects whose members are one table: each member a row of its name, the argument counts a
// call of it takes and what the call does. The host's objects (scripthost/src/host_*.cpp), the
// Err object and the objects that a program gives its scripts (quarn_vbs's WScript) are made so.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "vbs/vbs.h"

namespace vbs {

// True when a script's name of a member is the table's name, compared without regard to case.
bool sameMemberName(std::string_view written, std::string_view member);

// Raises error 450 (Wrong number of arguments) naming the member unless the call has from
// `min` to `max` arguments.
void argCount(std::span<Value> args, std::size_t min, std::size_t max, const char* member);

// One member of a host object: its name, from how many to how many arguments a call of it
// takes, what a call does, and, for a property that a script may assign, what the assignment
// does (nullptr: it may not).
template <class Host>
struct HostMember {
    const char* name;
    std::size_t minArgs, maxArgs;
    Value (*call)(Host& self, Context& ctx, std::span<Value> args, bool wantObject);
    void (*put)(Host& self, const Value& value) = nullptr;
};

// A member as the listing of the host objects shows it: its name and its argument counts.
struct MemberShape {
    std::string_view name;
    std::size_t minArgs, maxArgs;
};

// The members of a host object, one table: a member's id is its row, found by its name
// (without regard to case). A call with a number of arguments that the row does not take,
// and an assignment of a member that takes none or of one with arguments, is error 450
// naming the member.
template <class Host>
class HostMembers {
public:
    HostMembers(std::initializer_list<HostMember<Host>> rows) : rows_(rows) {}

    // The id of the member of this name, -1 when the object has none.
    int find(std::string_view name) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (sameMemberName(name, rows_[i].name)) return static_cast<int>(i);
        return -1;
    }
    Value call(Host& self, Context& ctx, int id, std::span<Value> args, bool wantObject) const {
        const HostMember<Host>& m = row(id);
        argCount(args, m.minArgs, m.maxArgs, m.name);
        return m.call(self, ctx, args, wantObject);
    }
    // True when a script may assign the member (its row has a put).
    bool assignable(int id) const { return row(id).put != nullptr; }
    void assign(Host& self, int id, std::span<Value> args, const Value& value) const {
        const HostMember<Host>& m = row(id);
        if (!m.put || !args.empty()) raise(450, m.name);
        m.put(self, value);
    }
    std::vector<MemberShape> shapes() const {
        std::vector<MemberShape> r;
        for (const auto& m : rows_) r.push_back({m.name, m.minArgs, m.maxArgs});
        return r;
    }

private:
    const HostMember<Host>& row(int id) const {
        if (id < 0 || static_cast<std::size_t>(id) >= rows_.size()) raise(438);
        return rows_[static_cast<std::size_t>(id)];
    }
    std::vector<HostMember<Host>> rows_;
};

// An object whose members are the table Host::members() (a HostMembers<Host>).
template <class Host>
class TableObject : public Object {
public:
    int memberId(std::string_view name) const override { return Host::members().find(name); }
    Value invoke(Context& ctx, int id, std::span<Value> args, bool wantObject) override {
        return Host::members().call(static_cast<Host&>(*this), ctx, id, args, wantObject);
    }
};

}  // namespace vbs
