#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for a while.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   each target SECONDS long (default 600); targets:
#                                           command_line vbs flat_file tsql package (default: all)
#   scripts/fuzz.sh build [TARGET...]       builds them and runs nothing (as CI does)
#   FUZZ_JOBS=2 scripts/fuzz.sh 600         two targets side by side (default 1)
#   FUZZ_BUILD_JOBS=8 scripts/fuzz.sh ...   compilers side by side while it builds (default 3)
# Each target reads its seed corpus fuzz/corpus/<target> and its regression inputs
# fuzz/regressions/<target>, and keeps the inputs it finds in out/fuzz/<target>/corpus.
# A crash, hang or memory blow-up is written to out/fuzz/<target>/ (crash-*, timeout-*,
# oom-*) and the target stops; once the fault is mended, copy the input into
# fuzz/regressions/<target>/ under a name that says what it was: the tests replay it.
# Needs clang and its runtime (Debian: clang, libclang-rt-14-dev), which it installs where
# they are missing, as scripts/test.sh installs what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(command_line vbs flat_file tsql package)
jobs="${FUZZ_JOBS:-1}"

scripts/install-deps.sh fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_FUZZ=ON \
      -DQUARN_TESTS=OFF -DQUARN_WERROR=ON >/dev/null
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-3}" --target "${targets[@]/#/fuzz_}"
[ "$seconds" = build ] && exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run() {
    local target="$1" out="out/fuzz/$1" dict=()
    mkdir -p "$out/corpus"
    [ -f "fuzz/dictionaries/$target.dict" ] && dict=(-dict="fuzz/dictionaries/$target.dict")
    echo "== $target: $seconds s (log: $out/fuzz.log)"
    if "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
           -malloc_limit_mb=1024 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$out/" \
           "$out/corpus" "fuzz/corpus/$target" "fuzz/regressions/$target" >"$out/fuzz.log" 2>&1; then
        echo "== $target: no finding ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz.log" | grep -o '[0-9]*$') runs)"
    else
        echo "== $target: FINDING, see $out/fuzz.log and $(ls "$out"/crash-* "$out"/timeout-* "$out"/oom-* "$out"/leak-* 2>/dev/null | tr '\n' ' ')"
        return 1
    fi
}

status=0
pids=()
for target in "${targets[@]}"; do
    run "$target" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
