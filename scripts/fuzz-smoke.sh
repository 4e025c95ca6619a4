#!/usr/bin/env bash
# scripts/fuzz-smoke.sh BUILD_DIR [SECONDS]: runs every fuzz target over its seed corpus,
# plus SECONDS of fresh fuzzing each (default 0: seeds only). The targets run side by side,
# each named in the output with its seed count. A target that fails leaves its log and the inputs
# that made it fail in BUILD_DIR/fuzz-findings/, named in the output.
set -euo pipefail
dir=$1; secs=${2:-0}
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="$dir/fuzz/korvane_fuzz"
findings="$(cd "$dir" && pwd)/fuzz-findings"
rm -rf "$findings"; mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
targets=$("$exe" -targets)
results=$(mktemp -d)

run_target() { # NAME
  local name=$1 corpus="$root/tests/fuzz/corpus/$1" work seeds=0
  work=$(mktemp -d)
  local args=(-target="$name" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/$name-")
  if [ "$secs" -gt 0 ]; then args+=(-max_total_time="$secs"); else args+=(-runs=0); fi
  if [ -d "$corpus" ]; then
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    seeds=$(find "$corpus" -type f | wc -l)
  fi
  # What the readers write beside their work (kept copies' records, settings, temporary files)
  # goes to a home of the run's own, never to the user's.
  local home="$work.home"
  mkdir -p "$home/tmp"
  if HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
     XDG_STATE_HOME="$home/.local/state" KORVANE_REGISTRY_DIR="$home/registry" TMPDIR="$home/tmp" \
     "$exe" "${args[@]}" "$work" >"$work.log" 2>&1; then
    echo "fuzz target $name: $seeds seeds, passed" >"$results/$name"
  else
    cp "$work.log" "$findings/$name.log"
    { echo "fuzz target $name: $seeds seeds, FAILED (log and inputs in $findings/$name*):"; tail -40 "$work.log"; } >"$results/$name"
  fi
  rm -rf "$work" "$work".*
}
export -f run_target
export root exe secs results findings
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} bash -c 'run_target {}'

passed=0; failed=0
for name in $targets; do
  cat "$results/$name"
  if head -1 "$results/$name" | grep -q ', passed$'; then passed=$((passed+1)); else failed=$((failed+1)); fi
done
rm -rf "$results"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
