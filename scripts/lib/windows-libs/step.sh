# Sourced by scripts/windows-libs.sh and its builders: step, which times one
# phase of the build.

# Sets cpu_ticks to the processor time (user + system, in 1/100 s) of this
# shell's finished children: cutime and cstime from /proc, read by a builtin
# so that the shell reading them is this one, not a $(...) subshell.
read_cpu_ticks() {
  local -a stat
  read -r -a stat <"/proc/$BASHPID/stat"
  cpu_ticks=$((stat[15] + stat[16]))
}

# step NAME COMMAND...: runs one phase of a build and logs its wall and
# processor seconds as "step NAME WALL CPU", which scripts/windows-libs.sh
# reports per library.
step() {
  local name=$1 started_wall=$EPOCHREALTIME started_cpu
  shift
  read_cpu_ticks
  started_cpu=$cpu_ticks
  "$@"
  read_cpu_ticks
  awk -v name="$name" -v w0="$started_wall" -v w1="$EPOCHREALTIME" -v c="$((cpu_ticks - started_cpu))" \
    'BEGIN { printf "step %s %.1f %.1f\n", name, w1 - w0, c / 100 }' >&2
}
