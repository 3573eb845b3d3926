// Every script text that the generators write compiles in the script host, so that a
// syntax error in a generated script fails here and not when a package runs.
#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/support/test_support.h"
#include "vbs/vbs.h"

namespace {

using namespace quarn::testing;

struct Generator {
    const char* program;
    const char* job;
};

const Generator kGenerators[] = {
    {QUARN_CUSTOMER_BIN, "Quarn_2.6_2_ImportCustomerData"},
    {QUARN_COMMON_BIN, "Quarn_2.6_2_ImportCommonData"},
    {QUARN_TERMS_BIN, "Quarn_2.6_2_ImportTermsData"},
    {QUARN_MASTER_BIN, "Quarn_2.6_2_Master"},
};

// The scripts of a package: each task's ActiveX script and each transformation's text.
std::vector<std::pair<std::string, std::string>> scriptsOf(const dts::Object& package) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& task : package.collection("Tasks").items()) {
        auto custom = task->child("CustomTask");
        const std::string name = custom->get("Name").asText();
        if (custom->className() == "DTSActiveScriptTask") out.emplace_back(name, custom->get("ActiveXScript").asText());
        if (custom->className() == "DTSDataPumpTask" || custom->className() == "DTSDataDrivenQueryTask")
            for (const auto& t : custom->collection("Transformations").items())
                out.emplace_back(name, t->collection("TransformServerProperties").Item("Text")->get("Value").asText());
    }
    return out;
}

TEST(GeneratedScripts, EveryScriptCompilesAndHasItsEntry) {
    TestServer srv;
    // Settings with a quote and blanks: the literals must stay well formed.
    for (const auto& g : kGenerators) {
        auto r = runProgram(g.program, {"/DBSERVER:" + srv.folder.string(), "/PWD:" + srv.password, "/VER:2.6",
                                        "/WEBSERVER:web01", "/USER:sa",
                                        // a quoted value swallows the options after it: keep it last
                                        "/LOG:C:\\lo\"gs"});
        ASSERT_EQ(r.status, 0) << g.program << ": " << r.err;
    }
    quarn::store::Server server(srv.folder);
    int compiled = 0;
    for (const auto& g : kGenerators) {
        const std::string name = std::string(g.job) + "_2.6_web01";
        auto pkg = server.loadPackage(name, "sa", srv.password);
        for (const auto& [task, text] : scriptsOf(*pkg)) {
            SCOPED_TRACE(name + " / " + task);
            std::shared_ptr<const vbs::Script> script;
            ASSERT_NO_THROW(script = vbs::Script::compile(text, task));
            EXPECT_TRUE(script->hasProcedure("Main"));
            ++compiled;
        }
    }
    // customer 3, common 4, terms 4, master 14
    EXPECT_EQ(compiled, 25);
}

}  // namespace
