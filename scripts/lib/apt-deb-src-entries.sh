#!/usr/bin/env bash
# Prints deb-src entries (deb822) mirroring the machine's own Debian entries,
# so source packages come from the same archive and release the binaries do.
# Only entries whose suites belong to this release (its codename, or
# codename-updates, codename-security ...) are kept; other vendors'
# repositories ship no sources. The system's configuration is only read.
#   scripts/lib/apt-deb-src-entries.sh > private.sources
set -euo pipefail

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }

shopt -s nullglob
one_line_files=()
[ -f /etc/apt/sources.list ] && one_line_files+=(/etc/apt/sources.list)
one_line_files+=(/etc/apt/sources.list.d/*.list)
deb822_files=(/etc/apt/sources.list.d/*.sources)

# One-line format: "deb [options] URI SUITE COMPONENTS...".
for f in "${one_line_files[@]}"; do
  awk -v codename="$codename" '
    $1 != "deb" { next }
    {
      options = ""; i = 2
      if ($2 ~ /^\[/) {
        while (i <= NF) { options = options " " $i; if ($i ~ /\]$/) break; i++ }
        i++
      }
      uri = $i; suite = $(i + 1)
      if (suite != codename && index(suite, codename "-") != 1) next
      components = ""
      for (j = i + 2; j <= NF; j++) components = components " " $j
      sub(/^ \[ */, "", options); sub(/ *\]$/, "", options)
      print "Types: deb-src"
      print "URIs: " uri
      print "Suites: " suite
      print "Components:" components
      n = split(options, kv, " ")
      for (k = 1; k <= n; k++) if (kv[k] ~ /^signed-by=/) { sub(/^signed-by=/, "", kv[k]); print "Signed-By: " kv[k] }
      print ""
    }' "$f"
done

# deb822 format: one stanza per paragraph; continuation lines (Signed-By may
# hold a whole key) stay with their field.
for f in "${deb822_files[@]}"; do
  awk -v codename="$codename" '
    function flush(   i, n, s, keep, suites, out, enabled) {
      if (nfields == 0) return
      enabled = 1; keep = ""
      for (i = 1; i <= nfields; i++) {
        if (tolower(name[i]) == "enabled" && tolower(value[i]) ~ /^ *no/) enabled = 0
        if (tolower(name[i]) == "types" && value[i] !~ /(^|[ \t])deb([ \t]|$)/) enabled = 0
        if (tolower(name[i]) == "suites") {
          n = split(value[i], suites, /[ \t]+/)
          for (s = 1; s <= n; s++)
            if (suites[s] == codename || index(suites[s], codename "-") == 1) keep = keep " " suites[s]
        }
      }
      if (enabled && keep != "") {
        for (i = 1; i <= nfields; i++) {
          out = value[i]
          if (tolower(name[i]) == "types") out = " deb-src"
          if (tolower(name[i]) == "suites") out = keep
          print name[i] ":" out
        }
        print ""
      }
      nfields = 0
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { value[nfields] = value[nfields] "\n" $0; next }
    {
      nfields++
      name[nfields] = substr($0, 1, index($0, ":") - 1)
      value[nfields] = substr($0, index($0, ":") + 1)
    }
    END { flush() }' "$f"
done
