#!/usr/bin/env bash
# scripts/demo beside a person's own console settings: it runs the console on a folder of its
# own, leaves the person's admin.ini byte for byte as it was, refuses a second demo on the same
# port naming the option that moves it, and says when there is no display before it builds.
#
#   demo_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velora-demo-test.XXXXXX")
demo_pid=""
cleanup() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$demo_pid" 2>/dev/null || break
      sleep 0.1
    done
    # A demo that did not stop leaves neither its server nor its console behind.
    pkill -KILL -P "$demo_pid" 2>/dev/null || true
    kill -KILL "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*.out; do
    [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}
source "$(dirname "$0")/ports.sh"
step() { echo "demo_test: $*"; }

# A person's home with their own settings, pointing at a real project.
home=$scratch/home
mkdir -p "$home/.config/velora"
user_ini=$home/.config/velora/admin.ini
printf '[General]\nBackendUrl=https://abcdefghijklmnop.supabase.co\nAnonKey=the-users-own-key\nOrderNotifications=false\n' >"$user_ini"
chmod 600 "$user_ini"
cp -p "$user_ini" "$scratch/admin.ini.before"
ls -la --time-style=full-iso "$home/.config/velora" >"$scratch/listing.before"

port=$(free_port) || fail "no free port found"
# The compiler cache stays the real one, should the demo find something to build.
ccache_dir=${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}
demo_env=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" CCACHE_DIR="$ccache_dir" VELORA_BUILD_DIR="$build"
  VELORA_DEMO_DATA="$scratch/demo" VELORA_DEMO_PORT="$port" QT_QPA_PLATFORM=offscreen
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velora-demo-test-bus QT_LOGGING_RULES=velora.app.debug=true)

step "a demo on port $port, the user's own admin.ini beside it"
"${demo_env[@]}" "$root/scripts/demo" >"$scratch/first.out" 2>&1 &
demo_pid=$!
# The console's last start-up line names the settings it read.
demo_ini=$scratch/demo/console/config/velora/admin.ini
for _ in $(seq 1 600); do
  grep -q "Settings read from " "$scratch/first.out" && break
  kill -0 "$demo_pid" 2>/dev/null || fail "the demo stopped before the console started"
  sleep 0.2
done
grep -qxF "Settings read from $demo_ini: backend http://127.0.0.1:$port" "$scratch/first.out" ||
  fail "the console did not read the demo's own settings"
grep -qF "Console settings:   $demo_ini" "$scratch/first.out" || fail "the demo did not say where its settings are"
grep -qF "Demo folder:        $scratch/demo" "$scratch/first.out" || fail "the demo did not say where its folder is"
grep -q "^AnonKey=" "$demo_ini" || fail "the demo's settings have no key"

# A second demo at once, on the same port.
step "a second demo on the same port"
if timeout 120 "${demo_env[@]}" VELORA_DEMO_DATA="$scratch/demo-2" "$root/scripts/demo" >"$scratch/second.out" 2>&1; then
  fail "a second demo on a taken port started"
fi
grep -q "port $port is taken" "$scratch/second.out" || fail "the second demo did not say the port is taken"
grep -q "VELORA_DEMO_PORT" "$scratch/second.out" || fail "the second demo did not name VELORA_DEMO_PORT"

# The first one stops with its server.
step "the first demo stopped"
kill -TERM "$demo_pid"
for _ in $(seq 1 300); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$demo_pid" 2>/dev/null && fail "the demo did not stop within 30 s of SIGTERM"
wait "$demo_pid" 2>/dev/null || true
demo_pid=""
for _ in $(seq 1 100); do
  port_taken "$port" || break
  sleep 0.1
done
port_taken "$port" && fail "the demo's server still listens after the demo stopped"

cmp "$user_ini" "$scratch/admin.ini.before" || fail "the user's admin.ini changed"
ls -la --time-style=full-iso "$home/.config/velora" >"$scratch/listing.after"
diff "$scratch/listing.before" "$scratch/listing.after" || fail "the user's settings folder changed"

# No display: said before anything is built (the build folder given does not come to be).
step "a demo without a display"
if timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" VELORA_BUILD_DIR="$scratch/no-build" \
  VELORA_DEMO_DATA="$scratch/demo" VELORA_DEMO_PORT="$(free_port)" "$root/scripts/demo" >"$scratch/headless.out" 2>&1; then
  fail "the demo started without a display"
fi
grep -q "no display" "$scratch/headless.out" || fail "the demo did not say there is no display"
[ ! -e "$scratch/no-build" ] || fail "the demo built before it checked the display"

echo "demo_test: passed"
