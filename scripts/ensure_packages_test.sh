#!/usr/bin/env bash
# The package step on a machine where another process holds the package manager's lock, as
# automatic updates or a second build set up at once do on a fresh machine: the step must wait
# for the lock, both to update the lists and to install, instead of giving up at once.
#
# Stand-ins for dpkg-query (nothing is installed) and apt-get come first on the PATH. The apt-get
# stand-in behaves as apt-get does about its lock (a file locked with flock here): it takes a free
# lock at once; a held one fails at once with "Could not get lock" unless DPkg::Lock::Timeout
# gives it seconds to wait. Another process holds the lock when each of the two calls comes, and
# lets go only once the call has found it held, so a step that does not wait fails.
set -euo pipefail

script="$(cd "$(dirname "$0")" && pwd)/ensure_packages.sh"
work=$(mktemp -d)
holders=()
cleanup() {
  local pid
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/calls" ] && sed 's/^/  apt-get /' "$work/calls" >&2
  exit 1
}

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
cat >"$work/bin/apt-get" <<EOF
#!/usr/bin/env bash
set -u
work="$work"
EOF
cat >>"$work/bin/apt-get" <<'EOF'
timeout=""
action=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o) [[ "${args[i + 1]:-}" == DPkg::Lock::Timeout=* ]] && timeout=${args[i + 1]#*=} ;;
    update | install) [ -z "$action" ] && action=${args[i]} ;;
  esac
done
echo "$*" >>"$work/calls"
if ! flock -n "$work/lock" true; then
  touch "$work/found-held-$action"
  if [ -z "$timeout" ] || ! flock -w "$timeout" "$work/lock" true; then
    echo "E: Could not get lock $work/lock. It is held by process 1 (unattended-upgr)" >&2
    exit 100
  fi
fi
# The next call finds the lock held again.
if [ "$action" = update ]; then
  "$work/hold" install &
  for ((tries = 0; tries < 2400; ++tries)); do
    [ -e "$work/held-install" ] && break
    sleep 0.05
  done
fi
EOF
# Holds the lock until the test lets go or ends: hold NAME signals held-NAME and waits for
# release-NAME.
cat >"$work/hold" <<EOF
#!/usr/bin/env bash
exec flock "$work/lock" bash -c 'touch "$work/held-\$1"
  until [ -e "$work/release-\$1" ] || [ ! -d "$work" ]; do sleep 0.05; done' hold "\$1"
EOF
chmod +x "$work/bin/"* "$work/hold"

# Waits for a file while the step runs, for at most two minutes.
wait_for() {
  local deadline=$((SECONDS + 120))
  until [ -e "$work/$1" ]; do
    if ! kill -0 "$step" 2>/dev/null && [ "${2:-}" != any ]; then return 1; fi
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

"$work/hold" update &
holders+=($!)
step=$$
wait_for held-update any || fail "the lock was not taken"

PATH="$work/bin:$PATH" "$script" >"$work/output" 2>&1 &
step=$!
for action in update install; do
  wait_for "found-held-$action" || break
  touch "$work/release-$action"
done
status=0
wait "$step" || status=$?
[ "$status" -eq 0 ] || { cat "$work/output" >&2; fail "the package step gave up with status $status"; }
[ -e "$work/found-held-update" ] && [ -e "$work/found-held-install" ] ||
  fail "a call did not meet the held lock"
calls=$(awk '{ for (i = 1; i <= NF; ++i) if ($i == "update" || $i == "install") { print $i; break } }' "$work/calls" | tr '\n' ' ')
[ "$calls" = "update install " ] || fail "calls were: $calls"
echo "the package step waited for the lock twice and installed"
