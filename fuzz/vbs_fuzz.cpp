// Fuzz target: the VBScript compiler and interpreter. The input is a script; when it compiles
// it runs on a fixed clock, time zone and locale (the first byte's low bit picks English or
// German), then its Main is called when it has one. A run is bounded to a number of
// statements so that a script that loops for ever ends, one string or array to 64 MiB (the
// language's own limits are far above what the fuzzer lets a run allocate), and it may not create a
// FileSystemObject. Syntax and run-time errors are the script's own outcome.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "internal.h"
#include "vbs/vbs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto runtime = [] {
        auto rt = std::make_shared<vbs::Runtime>();
        rt->clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'071'000'000)); };
        rt->timeZoneBias = -60;
        rt->echo = [](const std::string&) {};
        return rt;
    }();
    static const auto german = [] {
        auto rt = std::make_shared<vbs::Runtime>(*runtime);
        rt->locale = 1031;
        return rt;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<const vbs::Script> script;
    try {
        script = vbs::Script::compile(text, "fuzz.vbs");
    } catch (const vbs::Error&) {
        return 0;
    }
    vbs::boundRunsForFuzzing(20000);
    vbs::boundSizesForFuzzing(64u << 20);  // the script's strings and arrays: 64 MiB at most together
    try {
        vbs::Context ctx(script, size > 0 && (data[0] & 1) ? german : runtime);
        ctx.start();
        if (script->hasProcedure("Main")) ctx.call("Main");
    } catch (const vbs::Error&) {
    } catch (const vbs::StepLimitReached&) {
    }
    vbs::boundRunsForFuzzing(0);
    vbs::boundSizesForFuzzing(0);
    return 0;
}
