# Sourced by the scripts that build before they run (run.sh, tools/web/build.sh):
#
#   build_step "script: building X in DIR" LOG COMMAND...
#
# says what it builds in one line on standard error and runs COMMAND (a program or a shell
# function) with everything it prints going to LOG. On a terminal, ninja's "[N/M]" count
# stands at the end of that line while it runs. When COMMAND fails, the end of LOG is shown
# and where the whole of it is, and the script ends with COMMAND's exit code; otherwise the
# compilers' warnings in LOG are shown (but those matching $BUILD_STEP_KNOWN_WARNINGS, an
# extended regular expression). The scripts run with `set -o pipefail`, which
# gives the pipe below COMMAND's exit code.

build_step() {
  local say=$1 log=$2 status=0
  shift 2
  mkdir -p "$(dirname "$log")"
  if [ -t 2 ]; then
    printf '%s' "$say" >&2
    "$@" 2>&1 | tee "$log" | while IFS= read -r line; do
      case $line in
        \[[0-9]*/[0-9]*\]*) printf '\r%s %s\033[K' "$say" "${line%%]*}]" >&2 ;;
      esac
    done || status=$?
    printf '\r%s\033[K\n' "$say" >&2
  else
    echo "$say" >&2
    "$@" >"$log" 2>&1 || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "${say%%:*}: that failed (exit code $status); all it printed is in $log" >&2
    exit "$status"
  fi
  grep -E 'warning:' "$log" | grep -Ev "${BUILD_STEP_KNOWN_WARNINGS:-^$}" >&2 || true
}
