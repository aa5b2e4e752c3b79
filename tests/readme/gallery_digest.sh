#!/usr/bin/env bash
# What the README's picture shows, as a digest: the gallery of the sample, drawn at a fixed moment
# in English, every file of it. gallery_digest.sh WIDGETS [FOLDER]: prints the digest, and leaves
# the gallery in FOLDER when given (scripts/readme-picture photographs it from there).
set -euo pipefail
widgets=$1
out=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$out" ] || out=$work/gallery
# Its own raster cache: the pictures are the same bytes with it as without it.
XDG_CACHE_HOME=$work/cache "$widgets" gallery --sample --now 2026-06-01T12:00:00Z --locale en --out "$out" \
  >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
(cd "$out" && find . -type f | LC_ALL=C sort | xargs sha256sum) | sha256sum | cut -d' ' -f1
