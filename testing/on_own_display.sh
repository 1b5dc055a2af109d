#!/usr/bin/env bash
# Runs a command on a virtual X display of its own: an Xvfb that picks a free display number itself
# (-displayfd) and says which, so that any number of display tests can start at once without two of
# them taking the same number, as xvfb-run -a can when two start together. The server goes when the
# command ends; the command's exit status is this script's.
# Usage: on_own_display.sh "<screen>" command [arguments...], the screen as "1280x1024x24".
set -u
screen=$1
shift

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
server=$!

# The server writes its number once it accepts connections; a server that fails closes the pipe.
number=""
if ! read -r -t 60 number <"$fifo_dir/display" || [ -z "$number" ]; then
  echo "on_own_display.sh: the virtual display did not start" >&2
  cat "$fifo_dir/log" >&2
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  exit 1
fi

DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
