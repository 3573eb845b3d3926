// Cost of one call of a transformation's Main: the customer package's postal address
// script, as its generator writes it, with three lookups answered from memory and
// fourteen destination columns.
#include <benchmark/benchmark.h>

#include "jobs/customer/customer_package.h"
#include "memory_host.h"
#include "shell/script_text.h"

namespace {

// The script text that the customer generator stores in the postal address task.
std::string postalAddressScript() {
    return quarn::shell::joinLines(
        quarn::shell::transformScript(quarn::jobs::customer::postalAddressTask().transformation.script));
}

void PostalAddressMain(benchmark::State& state) {
    using vbs::Value;
    auto script = vbs::Script::compile(postalAddressScript(), "address");
    vbs::testing::MemoryRow source{{"Col001", "Col002", "Col003"}};
    vbs::testing::MemoryRow dest{{"ADDRESSID", "COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2",
                                  "STATEPROVINCE", "ZIPCODE", "PHONE", "FAX", "SHORTDESCRIPTION", "KVQADDRESSCODE"}};
    const std::vector<Value> staged = {Value(" DE"), Value("Kunde GmbH"), Value::null(), Value("Hauptstr. 1"),
                                       Value::null(), Value("Berlin"), Value::null(), Value("BE"), Value("10115"),
                                       Value("030 1234"), Value::null()};
    vbs::testing::MemoryLookups lookups{
            {"GetTargetAddress", "GetSourceAddress", "GetTargetAddressAlt"},
            [&](const std::string& name, std::span<const Value>) -> std::optional<std::vector<Value>> {
                if (name == "GetSourceAddress") return staged;
                if (name == "GetTargetAddressAlt") return std::vector<Value>{Value::decimal(42)};
                return std::nullopt;
            }};
    auto globals = std::make_shared<vbs::GlobalVariables>();
    vbs::Context ctx(script);
    vbs::defineDtsObjects(ctx, {globals, &source, &dest, &lookups});
    int main = ctx.procedureIndex("Main");
    if (main < 0) {
        state.SkipWithError("the postal address script has no Main");
        return;
    }
    source["Col001"] = Value("C0001");
    source["Col002"] = Value("0");
    source["Col003"] = Value("  A0001");
    for (auto _ : state) benchmark::DoNotOptimize(ctx.call(main));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PostalAddressMain);

void CompilePostalAddress(benchmark::State& state) {
    const std::string text = postalAddressScript();
    for (auto _ : state) benchmark::DoNotOptimize(vbs::Script::compile(text));
}
BENCHMARK(CompilePostalAddress);

}  // namespace

BENCHMARK_MAIN();
