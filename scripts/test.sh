#!/usr/bin/env bash
# Installs what is missing, builds Quorrix with its tests and runs the whole suite; then builds it
# again with AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on) and runs the whole
# suite there; then builds the libFuzzer targets with clang and runs each for a short while from its
# committed corpus. Exits non-zero on any failure, sanitizer report or fuzzing finding.
#
# Build folders: build (Release), build-asan (sanitizers), build-fuzz (clang, fuzz targets).
# FUZZ_SECONDS sets how long each fuzz target runs (default 30). Each stage's time is printed when
# it ends, and all of them at the end (ctest prints each test's own). The full proof that two
# builds give the same packages is scripts/check-reproducible.sh, not run here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# stage NAME: ends the stage before (printing its time) and starts NAME; "stage" alone ends the last.
stage_times=()
stage_name=
stage_start=$SECONDS
stage() {
    if [ -n "$stage_name" ]; then
        local took=$((SECONDS - stage_start))
        stage_times+=("$(printf '%-34s %3d:%02d' "$stage_name" $((took / 60)) $((took % 60)))")
        echo "-- $stage_name: $((took / 60)) min $((took % 60)) s"
    fi
    stage_name=${1:-}
    stage_start=$SECONDS
    [ -n "$stage_name" ] && echo "== $stage_name"
    return 0
}
report_times() {
    stage
    echo "== Stage times (min:s)"
    printf '%s\n' "${stage_times[@]}"
    printf '%-34s %3d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60))
}
trap report_times EXIT

stage "Setup"
# clang and its runtime libraries (libFuzzer, the sanitizers) build the fuzz targets; llvm brings
# llvm-symbolizer, which puts source lines into their reports.
scripts/setup.sh clang libclang-rt-14-dev llvm
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

stage "Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
stage "Release tests"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

stage "Sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORRIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
stage "Sanitizer tests (address, undefined, leaks)"
# Every report fails its test: the build stops at the first undefined behaviour
# (-fno-sanitize-recover), and ASan and LSan end the process with a non-zero status.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

stage "Fuzz build"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORRIX_FUZZ=ON -DQUORRIX_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
stage "Fuzz targets (${fuzz_seconds} s each)"
passed=0
failed=0
for target in fuzz_decrypt fuzz_textcipher fuzz_normalizepath fuzz_restorename fuzz_strongheader fuzz_strongbody; do
    # New inputs go to a scratch folder, so the committed corpus stays as it is.
    scratch=$(mktemp -d)
    log="$root/build-fuzz/fuzz/$target.log"
    if "$root/build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$root/build-fuzz/fuzz/$target-" "$scratch" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
        passed=$((passed + 1))
        echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions, no finding"
    else
        failed=$((failed + 1))
        echo "$target: FINDING (input saved as build-fuzz/fuzz/$target-*)"
        tail -n 60 "$log"
    fi
    rm -rf "$scratch"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
