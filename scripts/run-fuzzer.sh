#!/usr/bin/env bash
# Fuzzes the processor's state restore for a bounded time.
#   scripts/run-fuzzer.sh [seconds]      (default 60)
# Configures build-fuzz with clang-14 (libFuzzer + AddressSanitizer on the
# whole program), builds only the state fuzzer and runs it on a copy of the
# seed corpus. Exits non-zero when an input crashes, hangs or breaks a check;
# the input is then saved in build-fuzz/state-fuzz-artifacts/.
# Extra libFuzzer options can be given in CANTREL_FUZZ_OPTIONS.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CANTREL_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${CANTREL_FUZZ_JOBS:-4}"

if [ ! -f "$build/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCANTREL_FUZZ=ON -DCANTREL_BUILD_BENCH=OFF
fi

nice ninja -C "$build" -j "$jobs" cantrel_state_fuzzer

# The committed seeds stay as they are; new inputs go to a working copy.
work="$build/state-fuzz-corpus"
artifacts="$build/state-fuzz-artifacts"
mkdir -p "$work" "$artifacts"
cp -n "$root"/tests/fuzz/corpus/* "$root"/tests/fuzz/regressions/* "$work"/

# -timeout: one input running longer than 10 s counts as a hang.
# shellcheck disable=SC2086
"$build/tests/fuzz/cantrel_state_fuzzer" \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=4096 \
    -max_len=16384 \
    -dict="$root/tests/fuzz/state.dict" \
    -artifact_prefix="$artifacts/" \
    -print_final_stats=1 \
    ${CANTREL_FUZZ_OPTIONS:-} \
    "$work"
