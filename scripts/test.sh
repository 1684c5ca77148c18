#!/bin/sh
# The suite's test command: installs and builds (setup.sh), runs every test, then runs each
# fuzz target for a short while under libFuzzer with sanitizers.
# SANITIZE=1 instead builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-san/ and runs every test there (see scripts/sanitize-env.sh).
set -eu
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen

if [ "${SANITIZE:-0}" = "1" ]; then
    SKIP_BUILD=1 scripts/setup.sh
    cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARKHALL_ONLY= \
        -DMARKHALL_SANITIZE=ON -DMARKHALL_BENCH=OFF
    # JOBS=n shares the machine: the build and the tests then take n cores.
    cmake --build build-san -j "${JOBS:-$(nproc)}"
    . scripts/sanitize-env.sh
    ctest --test-dir build-san --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 1800
    echo "all tests passed under the sanitizers"
    exit 0
fi

scripts/setup.sh

ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900

# Fuzz targets: a separate clang build of the parsing libraries only.
if [ "${SKIP_FUZZ:-0}" != "1" ] && [ -d fuzz ] && ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMARKHALL_FUZZ=ON \
        -DMARKHALL_TESTS=OFF -DMARKHALL_BENCH=OFF -DMARKHALL_ONLY= -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build-fuzz -j "$(nproc)"
    for f in build-fuzz/fuzzers/*; do
        case "$f" in *.seeds) continue ;; esac
        [ -x "$f" ] || continue
        seeds=""
        [ -f "$f.seeds" ] && seeds="$(cat "$f.seeds")"
        corpus="build-fuzz/corpus/$(basename "$f")"
        mkdir -p "$corpus"
        echo "fuzzing $(basename "$f") for ${FUZZ_SECONDS:-30} s"
        # shellcheck disable=SC2086
        if ! "$f" -max_total_time="${FUZZ_SECONDS:-30}" -rss_limit_mb=2048 -print_final_stats=1 \
            "$corpus" $seeds >"$corpus.log" 2>&1; then
            tail -n 60 "$corpus.log"
            echo "fuzz target $(basename "$f") failed"
            exit 1
        fi
        tail -n 8 "$corpus.log"
    done
fi
echo "all tests passed"
