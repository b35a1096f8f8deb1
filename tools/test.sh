#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: an optimised build and
# a build with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the
# first error). Tests that open windows get a display from Xvfb when none is
# set.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$here/tools/setup.sh" release "$here/build/release"
"$here/tools/setup.sh" asan "$here/build/asan"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi

echo "== optimised build"
ctest --test-dir "$here/build/release" --output-on-failure -j "$jobs"

echo "== sanitizer build"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs"

# Fuzzing: the compiled-program readers and the script linker run for 60
# seconds under libFuzzer (a clang build with the sanitizers), from seeds
# that the program writer makes. A finding fails the run.
echo "== fuzzing the compiled-program readers"
fuzz_build="$here/build/fuzz"
if [ ! -f "$fuzz_build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOLEN_FUZZ=ON -DQUOLEN_SANITIZE=ON -DQUOLEN_BENCH=OFF
fi
cmake --build "$fuzz_build" --target program_loaders_fuzz program_fuzz_seeds -j "$jobs"
corpus="$fuzz_build/corpus/program_loaders"
mkdir -p "$corpus"
"$fuzz_build/fuzz/program_fuzz_seeds" "$corpus"
"$fuzz_build/fuzz/program_loaders_fuzz" -max_total_time=60 -print_final_stats=1 "$corpus"

# The pack directory and member reader, the same way: 60 seconds from seeds
# that the pack writer makes (well-formed and damaged packs).
echo "== fuzzing the pack reader"
cmake --build "$fuzz_build" --target pack_reader_fuzz pack_fuzz_seeds -j "$jobs"
corpus="$fuzz_build/corpus/pack_reader"
mkdir -p "$corpus"
"$fuzz_build/fuzz/pack_fuzz_seeds" "$corpus"
"$fuzz_build/fuzz/pack_reader_fuzz" -max_total_time=60 -max_len=65536 -timeout=10 -print_final_stats=1 "$corpus"

# Script bodies linked and run by the interpreter, the same way: 60 seconds
# from seeds of the shapes games use.
echo "== fuzzing the interpreter"
cmake --build "$fuzz_build" --target interpreter_fuzz interpreter_fuzz_seeds -j "$jobs"
corpus="$fuzz_build/corpus/interpreter"
mkdir -p "$corpus"
"$fuzz_build/fuzz/interpreter_fuzz_seeds" "$corpus"
"$fuzz_build/fuzz/interpreter_fuzz" -max_total_time=60 -timeout=10 -print_final_stats=1 "$corpus"
