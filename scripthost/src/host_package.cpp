// DTS.Package: the object a script loads a stored package with (LoadFromSQLServer) and runs
// it (Execute), through the runtime's PackageLauncher, which the host implements.
#include "internal.h"

namespace vbs {

PackageLauncher::~PackageLauncher() = default;

namespace {

class Package final : public TableObject<Package> {
public:
    explicit Package(std::unique_ptr<PackageLauncher> l) : launcher_(std::move(l)) {}
    std::string typeName() const override { return "Package2"; }
    static const HostMembers<Package>& members() {
        static const HostMembers<Package> table{
            {"LoadFromSQLServer", 4, 9, [](Package& p, Context&, std::span<Value> args, bool) { return p.load(args); }},
            {"Execute", 0, 0, [](Package& p, Context&, std::span<Value>, bool) { return p.execute(); }},
            // The package holds nothing that it would have to give back.
            {"UnInitialize", 0, 0, [](Package&, Context&, std::span<Value>, bool) { return Value(); }},
        };
        return table;
    }

private:
    Value load(std::span<Value> args) {
        PackageLauncher::LoadRequest r;
        auto text = [&](std::size_t i) { return i < args.size() && !args[i].isEmpty() && !args[i].isObject() ? args[i].toString() : std::string(); };
        r.server = text(0);
        r.login = text(1);
        r.password = text(2);
        r.flags = args[3].isEmpty() ? 0 : args[3].toLong();
        r.packagePassword = text(4);
        r.packageGuid = text(5);
        r.packageVersionGuid = text(6);
        r.packageName = text(7);
        launcher_->load(r);
        loaded_ = true;
        return Value();
    }
    Value execute() {
        if (!loaded_) throw RuntimeError(-2147467259, "DTS.Package: Execute called before a package was loaded");
        launcher_->execute();
        return Value();
    }

    std::unique_ptr<PackageLauncher> launcher_;
    bool loaded_ = false;
};

}  // namespace

std::shared_ptr<Object> makePackage(std::unique_ptr<PackageLauncher> launcher) {
    return std::make_shared<Package>(std::move(launcher));
}

std::vector<HostObjectMembers> packageMembers() { return {{"DTS.Package", "Package2", Package::members().shapes()}}; }

}  // namespace vbs
