// WScript.Shell: its RegRead, which answers the time-zone bias of the running context (the
// one registry value the package scripts read) and an error for any other key.
#include "internal.h"

namespace vbs {

namespace {

class Shell final : public TableObject<Shell> {
public:
    std::string typeName() const override { return "IWshShell3"; }
    static const HostMembers<Shell>& members() {
        static const HostMembers<Shell> table{
            {"RegRead", 1, 1, [](Shell&, Context& ctx, std::span<Value> args, bool) { return regRead(ctx, args[0].toString()); }},
        };
        return table;
    }

private:
    static Value regRead(Context& ctx, const std::string& key) {
        std::string k = lowerAscii(key);
        if (k.rfind("hkey_local_machine\\", 0) == 0) k = "hklm\\" + k.substr(19);
        if (k == "hklm\\system\\currentcontrolset\\control\\timezoneinformation\\bias")
            return Value(timeZoneBias(ctx.runtime()));
        throw RuntimeError(-2147024894, "Unable to open registry key \"" + key + "\" for reading.");
    }
};

}  // namespace

std::shared_ptr<Object> makeShell() { return std::make_shared<Shell>(); }

std::vector<HostObjectMembers> shellMembers() { return {{"WScript.Shell", "IWshShell3", Shell::members().shapes()}}; }

}  // namespace vbs
