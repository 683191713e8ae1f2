#!/usr/bin/env bash
# Builds Cantrel Player and runs every test: the normal build (all tests, real
# windows under Xvfb when there is no display), an AddressSanitizer +
# UndefinedBehaviorSanitizer build (clang) with a 60 s run of the state fuzzer,
# and a ThreadSanitizer build of the tests that run several threads. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Let ccache reuse results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

scripts/install-deps.sh

jobs=$(nproc)
desktop_script="$PWD/tests/support/desktop.sh"
# The window tests run on a desktop: the current display, or a private Xvfb
# when there is none, with openbox managing the windows unless a window
# manager is already there.
with_display() {
    CANTREL_TEST_SCREEN=1600x1400x24 bash "$desktop_script" run -- "$@"
}

echo "=== Normal build ==="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCANTREL_BUILD_TESTS=ON -DCANTREL_BUILD_BENCH=ON
cmake --build build -j "$jobs"
(cd build && with_display ctest --no-tests=error --output-on-failure -j "$jobs")

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build (clang, with the state fuzzer) ==="
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DCANTREL_SANITIZE=address -DCANTREL_FUZZ=ON -DCANTREL_BUILD_TESTS=ON -DCANTREL_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    with_display ctest --no-tests=error --output-on-failure -j "$jobs" -L "unit|gui")

echo "=== State fuzzer, 60 s ==="
CANTREL_FUZZ_BUILD="$PWD/build-asan" CANTREL_FUZZ_JOBS="$jobs" scripts/run-fuzzer.sh 60

echo "=== ThreadSanitizer build (the tests that run several threads) ==="
# The tuner's accuracy tables (sample sets, case table, synthetic cases) feed
# the analyser one frame at a time: they check readings, not threads, and take
# minutes under this sanitizer. The analyser's own tests cover its threads.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DCANTREL_SANITIZE=thread -DCANTREL_BUILD_TESTS=ON -DCANTREL_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target cantrel_unit_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --no-tests=error --output-on-failure -j "$jobs" \
          -R "Concurrency|PlaybackAudio|TransportOperations|PitchAnalyser|CompressedFormatsThreads|EditorTuning|StateFileReading|ThreadStopping" \
          -E "PitchAnalyserCaseTable|PitchAnalyserSyntheticCases|PitchAnalyserInstruments")

echo "All test runs passed."
