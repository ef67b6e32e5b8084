#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) and runs each from its seed corpus: a fixed number of runs (default 100,000; the test
# command uses this), or for as long as wanted with RUNS=0 (then one target: TARGET=...).
#   scripts/fuzz.sh                      every target, 100,000 runs each
#   RUNS=0 TARGET=SqlParserFuzz scripts/fuzz.sh   until stopped
# A crash leaves its input in build-fuzz/crash-*; make it a statement-file case.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNEVRAL_FUZZ=ON \
  -DNEVRAL_BUILD_TESTS=OFF -DNEVRAL_BUILD_BENCH=OFF >/dev/null
targets=(SqlParserFuzz SqlSessionFuzz PlsqlParserFuzz NevsqlFuzz ManagerLineFuzz)
[ -n "${TARGET:-}" ] && targets=("$TARGET")
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

runs="${RUNS:-100000}"
# A fixed number of runs starts from a fixed seed and an empty working corpus, so that the test
# command's runs are the same everywhere (Qt's hash tables too: their order changes which code
# an input reaches, and so which inputs the fuzzer keeps); an open-ended run explores anew and
# keeps its finds.
seed=()
if [ "$runs" != 0 ]; then
  seed=(-seed=1)
  export QT_HASH_SEED=0
  rm -rf "$build/corpus"
else
  runs=-1
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt}"
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  seeds="fuzz/corpus/$target"
  work="$build/corpus/$target"
  mkdir -p "$work"
  start=$(date +%s)
  (cd "$build" && "./bin/$target" "${seed[@]}" -runs="$runs" -max_len=4096 -timeout=10 \
    -rss_limit_mb=4096 "$PWD/../$work" "$PWD/../$seeds" 2>"$target.log") || {
    echo "fuzz: $target failed; see $build/$target.log"; tail -40 "$build/$target.log"; exit 1; }
  echo "fuzz: $target clean after $runs runs ($(( $(date +%s) - start )) s)"
done
