#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: an optimised build and
# a build with AddressSanitizer and UndefinedBehaviorSanitizer (halting on the
# first error). Tests that open windows get a display from Xvfb when none is
# set. QUOLEN_JOBS limits the parallel build and test jobs; QUOLEN_FUZZ_SECONDS
# sets the fuzzers' shared time budget.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUOLEN_JOBS:-$(nproc)}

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

# Fuzzing: each libFuzzer target (a clang build with the sanitizers) runs
# from seeds that the project's fixture writers make; a finding fails the
# run. The targets share one time budget, split evenly between them, so that
# adding a target never lengthens the whole run.
#   target  seed-writer  [libFuzzer options]
fuzz_targets=(
  "program_loaders_fuzz program_fuzz_seeds"
  "pack_reader_fuzz pack_fuzz_seeds -max_len=65536"
  "interpreter_fuzz interpreter_fuzz_seeds"
  "expression_fuzz expression_fuzz_seeds"
  "qcg_decoder_fuzz qcg_fuzz_seeds -max_len=65536"
  "bmp_decoder_fuzz bmp_fuzz_seeds -max_len=65536"
  "gif_decoder_fuzz gif_fuzz_seeds -max_len=65536"
  "png_decoder_fuzz png_fuzz_seeds -max_len=65536"
  "jpeg_decoder_fuzz jpeg_fuzz_seeds -max_len=65536"
  "save_reader_fuzz save_fuzz_seeds"
  "headless_input_fuzz headless_input_fuzz_seeds -max_len=4096"
  "sound_wav_fuzz wav_fuzz_seeds -max_len=65536"
  "sound_ogg_fuzz ogg_fuzz_seeds -max_len=65536"
  "inflate_fuzz inflate_fuzz_seeds -max_len=65536"
)
fuzz_budget=${QUOLEN_FUZZ_SECONDS:-270}
fuzz_build="$here/build/fuzz"
if [ ! -f "$fuzz_build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOLEN_FUZZ=ON -DQUOLEN_SANITIZE=ON -DQUOLEN_BENCH=OFF
fi
fuzz_programs=()
for t in "${fuzz_targets[@]}"; do
  read -r target seeds _ <<<"$t"
  fuzz_programs+=("$target" "$seeds")
done
cmake --build "$fuzz_build" --target "${fuzz_programs[@]}" -j "$jobs"
per_target=$(( fuzz_budget / ${#fuzz_targets[@]} ))
[ "$per_target" -ge 1 ] || per_target=1
for t in "${fuzz_targets[@]}"; do
  read -r target seeds options <<<"$t"
  echo "== fuzzing $target for ${per_target} s"
  corpus="$fuzz_build/corpus/$target"
  mkdir -p "$corpus"
  "$fuzz_build/fuzz/$seeds" "$corpus"
  # shellcheck disable=SC2086
  "$fuzz_build/fuzz/$target" -max_total_time="$per_target" -timeout=10 -print_final_stats=1 $options "$corpus"
done
