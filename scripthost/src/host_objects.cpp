// Host objects: what every object a script gets from the host shares. The defaults of Object
// (a member that an object does not have is error 438), the check of a call's argument count
// that the objects' tables of members use (internal.h), the listing of those tables, and
// CreateObject, which makes an object by its program id: Scripting.FileSystemObject
// (host_filesystem.cpp), WScript.Shell (host_shell.cpp) and DTS.Package (host_package.cpp).
// The objects that a task's script is bound to, not made by CreateObject, are in
// host_dts_objects.cpp.
#include "internal.h"

namespace vbs {

// ---------------------------------------------------------------------------
// Object defaults: members the object does not have.

Object::~Object() = default;

int Object::memberId(std::string_view) const { return -1; }
Value Object::invoke(Context&, int, std::span<Value>, bool) { raise(438); }
void Object::assign(Context&, int, std::span<Value>, const Value&, bool) { raise(438); }
Value Object::getDefault(Context&, std::span<Value>, bool) { raise(438); }
void Object::putDefault(Context&, std::span<Value>, const Value&, bool) { raise(438); }
int Object::itemIndex(std::string_view) { return -1; }
bool Object::keepsItems() const { return false; }
const Value* Object::itemInPlace(int) const { return nullptr; }
Value Object::item(Context&, int, bool) { raise(438); }
void Object::putItem(Context&, int, const Value&, bool) { raise(438); }
std::vector<Value> Object::enumerate(Context&) { raise(451); }
bool Object::isArgumentlessProperty(int) const { return false; }

bool sameMemberName(std::string_view written, std::string_view member) { return equalNoCase(written, member); }

void argCount(std::span<Value> args, std::size_t min, std::size_t max, const char* member) {
    if (args.size() < min || args.size() > max) raise(450, member);
}

std::vector<HostObjectMembers> hostObjectMembers() {
    std::vector<HostObjectMembers> all;
    for (auto part : {fileSystemObjectMembers, shellMembers, packageMembers, dtsObjectMembers, errMembers})
        for (auto& object : part()) all.push_back(std::move(object));
    return all;
}

// ---------------------------------------------------------------------------
// CreateObject

std::shared_ptr<Object> createObject(Context& ctx, std::string_view progId) {
    std::string id = lowerAscii(progId);
    if (id == "scripting.filesystemobject" && !runsBoundForFuzzing() && ctx.runtime().fileSystemObject) return makeFileSystemObject();
    if (id == "scripting.filesystemobject" && ctx.runtime().leftOut) ctx.runtime().leftOut();
    if (id == "wscript.shell") return makeShell();
    if (id == "dts.package" || id == "dts.package2" || id == "dts.package.1") {
        if (!ctx.runtime().packageLauncher)
            throw RuntimeError(429, errorText(429) + " (no package launcher is registered on this runtime)", 0, {},
                               std::string(progId));
        return makePackage(ctx.runtime().packageLauncher());
    }
    raise(429, progId);
}

}  // namespace vbs
