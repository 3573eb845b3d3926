// Every script text that the generators write compiles in the script host, so that a
// syntax error in a generated script fails here and not when a package runs.
#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/support/test_support.h"
#include "vbs/vbs.h"

namespace {

using namespace quarn::testing;

// Every generator program of the build, separated by "|".
std::vector<std::string> generators() {
    std::vector<std::string> out;
    std::string all = QUARN_GENERATOR_BINS;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = all.find('|', start);
        out.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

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

TEST(GeneratedScripts, EveryScriptOfEveryGeneratorCompilesAndHasItsEntry) {
    TestServer srv;
    const auto programs = generators();
    ASSERT_GE(programs.size(), 4u);
    // Settings with a quote: the literals must stay well formed.
    for (const auto& program : programs) {
        auto r = runProgram(program, {"/DBSERVER:" + srv.folder.string(), "/PWD:" + srv.password, "/VER:2.6",
                                      "/WEBSERVER:web01", "/USER:sa",
                                      // a quoted value swallows the options after it: keep it last
                                      "/LOG:C:\\lo\"gs"});
        ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    }
    quarn::store::Server server(srv.folder);
    const auto packages = server.listPackages();
    EXPECT_EQ(packages.size(), programs.size());
    for (const auto& info : packages) {
        auto pkg = server.loadPackage(info.name, "sa", srv.password);
        const auto scripts = scriptsOf(*pkg);
        EXPECT_FALSE(scripts.empty()) << info.name;
        for (const auto& [task, text] : scripts) {
            SCOPED_TRACE(info.name + " / " + task);
            std::shared_ptr<const vbs::Script> script;
            ASSERT_NO_THROW(script = vbs::Script::compile(text, task));
            EXPECT_TRUE(script->hasProcedure("Main"));
        }
    }
}

}  // namespace
