#!/usr/bin/env bash
# The README's examples (its `shell` blocks) run as written, one after another, in a folder of
# their own with the built programs on the path: readme_examples.sh README PROGRAM_FOLDER...
# Fails, saying which line, when one of them does.
set -euo pipefail
readme=$(realpath "$1")
shift
for folder in "$@"; do PATH=$(realpath "$folder"):$PATH; done
export PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset METRONOME_APP_GROUP_DIR METRONOME_STATE_DIR
export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
mkdir -p "$HOME"

# Every line between "```shell" and "```", in order.
awk '/^```shell$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme" >"$work/examples.sh"
[ -s "$work/examples.sh" ] || { echo "no shell examples in $readme"; exit 1; }
cd "$work"
# Each line is echoed before it runs, so that a failure names it.
bash -euo pipefail -x "$work/examples.sh" >"$work/out" 2>&1 || {
  echo "an example failed:"
  tail -n 20 "$work/out"
  exit 1
}
# What the examples say they do, they do: the tap on the + button taps it.
grep -q '"intent":"AdjustBPMMetronomeWidgetIntent"' "$work/out" || {
  echo "the README's tap on the + button did not tap it:"
  grep -A2 'metronome-widgets tap' "$work/out" | head -n 6
  exit 1
}
echo "$(grep -c '' "$work/examples.sh") lines of examples ran"
