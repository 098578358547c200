# Sourced by test stages: named checks whose verdicts add up in `failed`, the
# stage's exit status. status_is and output_has keep the last command's output
# in $work/last.out, so the caller sets work before using them.
failed=0

check() {  # check NAME COMMAND...: the command's success is the verdict
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failed=1; fi
}

# status_is EXPECTED COMMAND...: the command exits with EXPECTED; its output
# goes to $work/last.out, shown when the status differs.
status_is() {
  local expected=$1 status=0
  shift
  "$@" >"$work/last.out" 2>&1 </dev/null || status=$?
  [ "$status" -eq "$expected" ] && return 0
  echo "  exit $status, expected $expected:"
  sed 's/^/  | /' "$work/last.out" | head -20
  return 1
}

# output_has TEXT...: the last command's output holds every TEXT.
output_has() {
  local text
  for text in "$@"; do
    grep -qF -- "$text" "$work/last.out" ||
      { echo "  no \"$text\" in the output:"; sed 's/^/  | /' "$work/last.out" | head -30; return 1; }
  done
}
