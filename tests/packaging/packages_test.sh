#!/usr/bin/env bash
# The Debian packages as an operator gets them: CPack builds them, lintian finds no error,
# the launcher and AppStream data validate, and both programs run from the unpacked files,
# velora-server up to a health check and back down on SIGTERM.
#
#   packages_test.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$1
version=$2
app_id=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velora-packages-test.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not make the packages"; }
admin_deb=$scratch/out/velora-admin_${version}_$(dpkg --print-architecture).deb
server_deb=$scratch/out/velora-server_${version}_$(dpkg --print-architecture).deb
[ -f "$admin_deb" ] && [ -f "$server_deb" ] || { ls -l "$scratch/out" >&2; fail "a package is missing"; }

# Errors fail; warnings are shown.
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$admin_deb" "$server_deb" >"$scratch/lintian.txt" 2>&1 ||
  lintian_status=$?
grep -v '^running with root' "$scratch/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors (status $lintian_status)"

# What the packages depend on comes from Debian, the libraries found by dpkg-shlibdeps.
admin_depends=$(dpkg-deb -f "$admin_deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
for dependency in libqt6quick6 libqt6keychain1 qml6-module-qtquick-controls qml6-module-qtcharts qt6-qpa-plugins; do
  [[ "$admin_depends" == *"$dependency"* ]] || fail "velora-admin does not depend on $dependency"
done
for dependency in libqt6httpserver6 libsqlite3-0 libssl3 libqt6sql6-sqlite libqt6sql6-psql adduser; do
  [[ "$server_depends" == *"$dependency"* ]] || fail "velora-server does not depend on $dependency"
done

root=$scratch/root
dpkg-deb -x "$admin_deb" "$root"
dpkg-deb -x "$server_deb" "$root"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "the .desktop file is not valid"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the AppStream metainfo is not valid"
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [[ "$(file "$icon")" == *"PNG image data, $size x $size,"* ]] || fail "no $size x $size icon at $icon"
done
unit=$root/usr/lib/systemd/system/velora-server.service
grep -qx "User=velora-server" "$unit" || fail "the unit does not run as its own user"
grep -q "^ExecStart=/usr/bin/velora-server --data /var/lib/velora-server" "$unit" || fail "the unit's ExecStart"
control=$(dpkg-deb --ctrl-tarfile "$server_deb" | tar -t)
for script in postinst prerm postrm; do
  grep -qx "./$script" <<<"$control" || fail "velora-server has no $script"
done

# Both programs from the unpacked tree.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/velora-admin" --version)" = \
  "velora-admin $version" ] || fail "velora-admin --version"
[ "$("$root/usr/bin/velora-server" --version)" = "velora-server $version" ] || fail "velora-server --version"

source "$(dirname "$0")/ports.sh"
port=$(free_port) || fail "no free port found"
"$root/usr/bin/velora-server" --data "$scratch/data" --port "$port" >"$scratch/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 300); do
  grep -q "listening" "$scratch/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$scratch/server.log" >&2; fail "velora-server stopped at start"; }
  sleep 0.1
done
health=$(curl -fsS "http://127.0.0.1:$port/health") || fail "GET /health failed"
[[ "$health" == *'"database":"ok"'* ]] || fail "GET /health says: $health"
curl -fsS "http://127.0.0.1:$port/auth/v1/health" >/dev/null || fail "GET /auth/v1/health failed"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || { cat "$scratch/server.log" >&2; fail "velora-server exited $status on SIGTERM"; }

echo "packages_test: passed"
