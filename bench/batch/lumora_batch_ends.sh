#!/usr/bin/env bash
# How lumora_batch ends: a run that succeeds leaves every output whole (each decodes with djpeg to
# its input's size: the yardstick turns nothing), exits 0 and leaves none of its
# temporary home (the catalog manager's root database, cache and default catalog) behind; a run
# that fails on a file it cannot open exits 1 and leaves nothing behind either. Each run gets a
# TMPDIR of its own, so that other processes' temporary folders do not count.
#
#   lumora_batch_ends.sh LUMORA_BATCH
#
# Exits 77 (skipped) without djpeg or the shared test images.
set -euo pipefail

program="$1"
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
images="${LUMORA_TEST_IMAGES:-}"
if [ -z "$images" ]; then
  images="$top/../shared/testimages"
  [ -d "$images" ] || images="$top/../../shared/testimages"
fi
camera="$images/jpeg/camera"
command -v djpeg >/dev/null || { echo "skipped: djpeg is missing"; exit 77; }
# Files of 640 x 480, 1152 x 864 and 720 x 480 pixels.
inputs=("$camera/Canon_PowerShot_G2_IMG_0308.JPG" "$camera/Kodak_DC210_DCIMAGES_DCP15614.JPG"
  "$camera/Canon_EOS5D-MIII__K6A7946.JPG")
for f in "${inputs[@]}"; do
  [ -r "$f" ] || { echo "skipped: $f is missing (set LUMORA_TEST_IMAGES)"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The size djpeg decodes a file to, as "width height" (the second line of its PPM header); empty
# when it cannot decode it.
decoded_size() {
  djpeg -outfile "$work/decoded.ppm" "$1" 2>/dev/null && sed -n 2p "$work/decoded.ppm"
}

# $1 the case's name, $2 the exit status expected, then the inputs. Runs the yardstick with a
# TMPDIR and an output folder of the case's own; the output folder is left for the caller.
run_case() {
  local name="$1" expected="$2"
  shift 2
  mkdir -p "$work/$name/tmp" "$work/$name/out"
  local status=0
  TMPDIR="$work/$name/tmp" "$program" 4 jpeg "$work/$name/out" "$@" >"$work/$name/log" 2>&1 || status=$?
  [ "$status" -eq "$expected" ] || { fail "$name: exit status $status, expected $expected"; tail -n 5 "$work/$name/log"; }
  local left
  left="$(find "$work/$name/tmp" -mindepth 1 | head -n 5)"
  [ -z "$left" ] || fail "$name: left behind in its TMPDIR: $left"
}

run_case succeeds 0 "${inputs[@]}"
written=("$work/succeeds/out"/*)
[ "${#written[@]}" -eq "${#inputs[@]}" ] || fail "succeeds: ${#written[@]} outputs for ${#inputs[@]} inputs"
for ((i = 0; i < ${#inputs[@]}; ++i)); do
  input="${inputs[$i]}"
  # The yardstick names each output by its input and its place in the queue.
  output="$(find "$work/succeeds/out" -name "$(basename "${input%.*}")_$(printf '%03d' "$i").*" | head -n 1)"
  [ -n "$output" ] || { fail "succeeds: no output of $(basename "$input")"; continue; }
  expected="$(decoded_size "$input")"
  actual="$(decoded_size "$output" || true)"
  [ "$actual" = "$expected" ] || fail "succeeds: $(basename "$output") decodes to '$actual', expected '$expected'"
done

# A file that is no picture: the run stops with status 1, by the ordinary end.
printf 'not a picture\n' >"$work/not-a-picture.JPG"
run_case fails 1 "${inputs[0]}" "$work/not-a-picture.JPG"

[ "$failures" -eq 0 ] || exit 1
echo "passed"
