// WScript.Shell: its RegRead, which answers the time-zone bias of the running context (the
// one registry value the package scripts read) and an error for any other key.
#include "internal.h"

namespace vbs {

namespace {

class Shell final : public Object {
public:
    std::string typeName() const override { return "IWshShell3"; }
    int memberId(std::string_view name) const override { return memberIndex(name, {"RegRead"}); }
    Value invoke(Context& ctx, int, std::span<Value> args, bool) override {
        argCount(args, 1, 1, "RegRead");
        std::string key = args[0].toString();
        std::string k = lowerAscii(key);
        if (k.rfind("hkey_local_machine\\", 0) == 0) k = "hklm\\" + k.substr(19);
        if (k == "hklm\\system\\currentcontrolset\\control\\timezoneinformation\\bias")
            return Value(timeZoneBias(ctx.runtime()));
        throw RuntimeError(-2147024894, "Unable to open registry key \"" + key + "\" for reading.");
    }
};

}  // namespace

std::shared_ptr<Object> makeShell() { return std::make_shared<Shell>(); }

}  // namespace vbs
