// Cost of one call of a transformation's Main: the postal address script with
// three lookups answered from memory and fourteen destination columns.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "memory_host.h"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUARN_VBS_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void PostalAddressMain(benchmark::State& state) {
  using vbs::Value;
  auto script = vbs::Script::compile(fixture("PostalAddress.vbs"), "address");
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
  source["Col001"] = Value("C0001");
  source["Col002"] = Value("0");
  source["Col003"] = Value("  A0001");
  for (auto _ : state) benchmark::DoNotOptimize(ctx.call(main));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PostalAddressMain);

void CompilePostalAddress(benchmark::State& state) {
  std::string text = fixture("PostalAddress.vbs");
  for (auto _ : state) benchmark::DoNotOptimize(vbs::Script::compile(text));
}
BENCHMARK(CompilePostalAddress);

}  // namespace

BENCHMARK_MAIN();
