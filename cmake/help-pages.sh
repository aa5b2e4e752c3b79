#!/usr/bin/env bash
# Writes a program's man page and bash completion from its own --help texts, so neither can drift
# from the command line, and the man page's guide from the program's page in docs/, so that the
# two say the same: help-pages.sh PROGRAM NAME VERSION MAN_FILE COMPLETION_FILE [PAGE.md]
# Every subcommand's --help is read, nested ones too. Run by the build after the program is linked.
set -euo pipefail
program=$1 name=$2 version=$3 man_file=$4 completion_file=$5 page=${6:-}
function=_${name//-/_}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One command's help text on standard input (its path, e.g. "metronome-widgets activity render",
# in `path`) made into its section of the man page (appended to $work/man), its line of the
# completion's tables (to $work/completion) and its subcommands' names (on standard output). The
# program's own options (in $work/global once it is described) also follow any subcommand.
# CLI11 prints what the command does, "Usage: ...", then sections ("Positionals:", "Options:",
# "Subcommands:") of entries: two spaces and the entry, padded to the description's column (where
# the description of -h,--help starts), then the description; an entry too long for its column,
# and a long description's further lines, continue on lines indented to that column.
describe() {
  awk -v path="$1" -v name="$name" -v fn="$function" -v man="$work/man" -v completion="$work/completion" \
    -v global="$(cat "$work/global" 2>/dev/null)" -v globalFile="$work/global" '
    function roff(text) {
      gsub(/\\/, "\\e", text)
      gsub(/-/, "\\-", text)
      if (text ~ /^[.\047]/) text = "\\&" text
      return text
    }
    function trim(text) { sub(/^ +/, "", text); sub(/ +$/, "", text); return text }
    function flush(    words, flags, n, i, shown, condition) {
      if (entry == "") return
      if (section == "Subcommands") { commands = commands (commands == "" ? "" : " ") entry; print entry }
      # "--json TEXT Excludes: --file": the condition is said with the description.
      if (match(entry, / (Excludes|Needs): /)) {
        condition = substr(entry, RSTART + 1)
        entry = substr(entry, 1, RSTART - 1)
        text = text (text == "" ? "" : " ") "(" condition ")"
      }
      if (section == "Options") {
        n = split(entry, words, " ")
        split(words[1], flags, ",")
        for (i = 1; i in flags; i++) {
          options = options (options == "" ? "" : " ") flags[i]
          # "--store DIR": a value follows.
          if (n > 1) valued = valued " " flags[i]
        }
      }
      shown = entry
      gsub(/,/, ", ", shown)
      # Every command takes -h and --help, and has its own section; the program says so once.
      if (!(path != name && entry == "-h,--help") && !(path == name && section == "Subcommands"))
        printf ".TP\n.B %s\n%s\n", roff(shown), roff(text) >> man
      entry = ""; text = ""
    }
    function handle(line, following,    alone) {
      # The options of the program, listed again after those of a command: said once, with it.
      if (line ~ /^Options of every command/) { flush(); ended = 1 }
      if (ended) return
      if (!seenUsage && sub(/^Usage: /, "", line)) {
        seenUsage = 1
        if (path == name) {
          sub("^" name " ", "", line)
          sub("^" name ": ", "", about)
          printf ".SH SYNOPSIS\n.B %s\n%s\n.SH DESCRIPTION\n%s\n.SH OPTIONS\n", roff(name), roff(line), roff(about) >> man
        } else {
          printf ".SS \"%s\"\n%s\n", roff(line), roff(about) >> man
        }
      } else if (!seenUsage) {
        about = about (about == "" ? "" : " ") line
      } else if (line ~ /^[A-Za-z]+:$/) {
        flush()
        section = substr(line, 1, length(line) - 1)
      } else if (line ~ /^  [^ ]/) {
        flush()
        # A long entry alone on its line (its description on the next) may have a space at the
        # column; an entry padded to it has none in the middle but before its description.
        alone = following ~ ("^" pad "[^ ]") && substr(line, 3) !~ /  /
        if (length(line) > width && substr(line, width, 1) == " " && !alone) {
          entry = trim(substr(line, 3, width - 2))
          text = substr(line, width + 1)
        } else {
          entry = trim(line)
        }
      } else if (line ~ /^   +[^ ]/) {
        text = text (text == "" ? "" : " ") trim(line)
      }
    }
    { lines[++count] = $0 }
    END {
      for (i = 1; i <= count && !width; i++) if (match(lines[i], /^  -h,--help +/)) width = RLENGTH
      if (!width) { print "help-pages: no -h,--help in the help of " path > "/dev/stderr"; exit 1 }
      pad = sprintf("%" width "s", "")
      for (i = 1; i <= count; i++) handle(lines[i], lines[i + 1])
      flush()
      if (path == name) print options > globalFile
      n = split(global, words, " ")
      for (i = 1; i <= n; i++) if (index(" " options " ", " " words[i] " ") == 0) options = options " " words[i]
      printf "%s_commands[\"%s\"]=\"%s\"\n%s_options[\"%s\"]=\"%s\"\n", fn, path, commands, fn, path, options >> completion
      printf "%s_valued+=\"%s\"\n", fn, valued >> completion
    }
  '
}

# Depth first: the program, then "NAME activity", "NAME activity render", ...
walk() {
  local path=$1 sub subs
  # shellcheck disable=SC2086 # the path after the name is words
  subs=$("$program" ${path#"$name"} --help | describe "$path")
  [ "$path" = "$name" ] && printf '.SH COMMANDS\n' >>"$work/man"
  for sub in $subs; do walk "$path $sub"; done
}

# What the program does: its help text's first line, less the name it starts with.
about=$("$program" --help | head -n 1)
about=${about#"$name: "}
escape() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g'; }
other=metronome-app
[ "$name" = metronome-app ] && other=metronome-widgets
{
  printf '.TH %s 1 "" "%s %s" "User Commands"\n' "$(escape <<<"${name^^}")" "$name" "$version"
  printf '.SH NAME\n%s \\- %s\n' "$(escape <<<"$name")" "$(escape <<<"$about")"
} >"$work/man"
walk "$name"
[ -z "$page" ] || awk -f "$(dirname "$0")/markdown-roff.awk" "$page" >>"$work/man"
printf '.SH SEE ALSO\n.BR %s (1)\n' "$(escape <<<"$other")" >>"$work/man"

# The completion: each command path's subcommands and options, and the options that take a value
# (whose words are completed as files).
{
  printf '# bash completion for %s %s, made from its --help texts.\n' "$name" "$version"
  printf 'declare -gA %s_commands=() %s_options=()\n%s_valued=""\n' "$function" "$function" "$function"
  cat "$work/completion"
  cat <<EOF
$function() {
    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD - 1]} path=$name word i
    # The subcommands given so far, skipping options and their values.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=\${COMP_WORDS[i]}
        if [[ \$word == -* ]]; then
            [[ \$word != *=* && "\$${function}_valued " == *" \$word "* ]] && ((i++))
        elif [[ " \${${function}_commands[\$path]} " == *" \$word "* ]]; then
            path="\$path \$word"
        fi
    done
    COMPREPLY=()
    # An option's value: the shell's own completion (files).
    [[ \$prev == -* && "\$${function}_valued " == *" \$prev "* ]] && return 0
    if [[ \$cur == -* ]]; then
        COMPREPLY=(\$(compgen -W "\${${function}_options[\$path]}" -- "\$cur"))
    else
        COMPREPLY=(\$(compgen -W "\${${function}_commands[\$path]}" -- "\$cur"))
    fi
}
complete -o default -F $function $name
EOF
} >"$completion_file.new"
cp "$work/man" "$man_file.new"
mv "$completion_file.new" "$completion_file"
mv "$man_file.new" "$man_file"
