#!/usr/bin/env bash
# The examples of the README and the pages of docs/ (their `shell` blocks) run as written, one
# after another in the order the files are given, in a folder of their own with the built programs
# on the path: readme_examples.sh MARKDOWN... -- PROGRAM_FOLDER...
# Fails, saying which line, when one of them does.
set -euo pipefail
pages=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  pages+=("$(realpath "$1")")
  shift
done
shift
for folder in "$@"; do PATH=$(realpath "$folder"):$PATH; done
export PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset METRONOME_APP_GROUP_DIR METRONOME_STATE_DIR
export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
mkdir -p "$HOME"

# Every line between "```shell" and "```", in order, page after page.
for page in "${pages[@]}"; do
  awk '/^```shell$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$page" >>"$work/examples.sh"
done
[ -s "$work/examples.sh" ] || { echo "no shell examples in ${pages[*]}"; exit 1; }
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
