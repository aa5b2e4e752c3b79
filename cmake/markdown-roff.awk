# A page of docs/ (the Markdown the project writes) as sections of a man page, so that the man
# page and the page say the same: awk -f markdown-roff.awk PAGE.md
# The page's title is the man page's own and is left out; "## Heading" becomes a section, a
# paragraph a paragraph, "- item" a bulleted item (its further lines indented), a fenced block a
# literal block, a table's rows each an item. `code` and **strong** are bold; a link keeps its text.

function escape(text) {
  gsub(/\\/, "\\e", text)
  gsub(/-/, "\\-", text)
  return text
}
# A line as roff: escaped, inline markup made fonts, never a request by accident.
function inline(text,    out, c, rest) {
  text = escape(text)
  # [text](address) keeps its text.
  while (match(text, /\[[^]]*\]\([^)]*\)/)) {
    rest = substr(text, RSTART, RLENGTH)
    sub(/\]\([^)]*\)$/, "", rest)
    text = substr(text, 1, RSTART - 1) substr(rest, 2) substr(text, RSTART + RLENGTH)
  }
  while (match(text, /\*\*[^*]+\*\*/)) {
    text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 2, RLENGTH - 4) "\\fR" substr(text, RSTART + RLENGTH)
  }
  while (match(text, /`[^`]+`/)) {
    text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 1, RLENGTH - 2) "\\fR" substr(text, RSTART + RLENGTH)
  }
  if (text ~ /^[.']/) text = "\\&" text
  return text
}
function cells(row,    n, parts, i, out) {
  sub(/^ *\| */, "", row)
  sub(/ *\| *$/, "", row)
  n = split(row, parts, / *\| */)
  out = ".TP\n" inline(parts[1]) "\n"
  for (i = 2; i <= n; i++) out = out inline(parts[i]) (i < n ? " \\(em " : "") (i < n ? "" : "\n")
  return out
}

BEGIN { fenced = 0; started = 0 }
/^```/ {
  if (!fenced) { print ".PP\n.RS\n.nf"; fenced = 1 } else { print ".fi\n.RE"; fenced = 0; paragraph = 0 }
  next
}
fenced { print escape($0) ~ /^[.']/ ? "\\&" escape($0) : escape($0); next }
/^# / { next }
/^## / { print ".SH " toupper(inline(substr($0, 4))); paragraph = 0; next }
/^### / { print ".SS " inline(substr($0, 5)); paragraph = 0; next }
/^\|[- |]*\|$/ { next }
/^\|/ { printf "%s", cells($0); paragraph = 0; next }
/^ *$/ { paragraph = 0; next }
/^- / { print ".IP \\(bu 2"; print inline(substr($0, 3)); paragraph = 1; next }
/^  +[^ ]/ && paragraph { sub(/^ +/, ""); print inline($0); next }
{
  if (!paragraph) print ".PP"
  print inline($0)
  paragraph = 1
}
