#!/usr/bin/env bash
# Starts the real program on a private Xvfb display with fresh settings and data folders.
#   default:     no settings file, so it makes the embedded default database; the main window
#                appears at its place and size, "Товары" opens the goods list, and closing the
#                main window ends the program with exit code 0.
#   unreachable: settings point at a server nobody listens on; twelve error boxes come one after
#                the other, each answered with Enter, before the main window appears.
# Usage: run-magazin-xvfb.sh <magazin> <x11close> [default|unreachable]
set -euo pipefail
program=$1
x11close=$2
scenario=${3:-default}

work=$(mktemp -d /tmp/magazin-xvfb.XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

mkdir -p "$work/config" "$work/data" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export DISPLAY=":$(head -1 "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export HOME="$work/home" QT_QPA_PLATFORM=xcb
# xdotool reads the Russian window titles through the locale: in the C locale of a bare machine
# they do not match. C.UTF-8 is built into Debian's libc, so it is always there.
export LC_ALL=C.UTF-8
unset MAGAZIN_PASSWORD DBUS_SESSION_BUS_ADDRESS

# A window id by its exact name, waiting up to 30 s for it to be mapped.
wait_window() {
  local id
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# "left,top width x height" of a window, from xwininfo.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                           /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}'
}

if [ "$scenario" = unreachable ]; then
  mkdir -p "$work/config/magazin"
  printf '[Connection]\nProvider=PostgreSQL\nDataSource="127.0.0.1,1"\nUserID=shop\nConnectTimeout=3\n' \
    >"$work/config/magazin/magazin.ini"
  export MAGAZIN_PASSWORD=not-used
fi

"$program" >"$work/out.log" 2>&1 &
app_pid=$!

if [ "$scenario" = unreachable ]; then
  boxes=0
  # Fail before ctest's timeout kills this script, so the clean-up still runs.
  deadline=$((SECONDS + 90))
  while :; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no main window within 90 s; $boxes error boxes answered"
    [ -n "$(xdotool search --onlyvisible --name "^Главная форма" 2>/dev/null)" ] && break
    box=$(xdotool search --onlyvisible --name "^magazin\$" 2>/dev/null | head -1) || true
    if [ -n "$box" ]; then
      boxes=$((boxes + 1))
      [ "$boxes" -le 12 ] || fail "more than twelve error boxes"
      xdotool windowfocus --sync "$box" key Return
      for _ in $(seq 600); do
        [ -z "$(xdotool search --onlyvisible --name "^magazin\$" 2>/dev/null | grep -x "$box")" ] && break
        sleep 0.05
      done
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended; output: $(cat "$work/out.log")"
    sleep 0.05
  done
  [ "$boxes" -eq 12 ] || fail "$boxes error boxes before the main window, expected 12"
fi

# Captions are exactly as given; the title labels the taskbar entry (the icon name).
main=$(wait_window "Главная форма") || fail "no main window captioned exactly; output: $(cat "$work/out.log")"
[ "$(geometry "$main")" = "464,170 290x380" ] || fail "main window at $(geometry "$main")"
icon_name=$(xprop -id "$main" _NET_WM_ICON_NAME)
[ "$icon_name" = '_NET_WM_ICON_NAME(UTF8_STRING) = "magazin"' ] || fail "main window icon name: $icon_name"
if [ "$scenario" = default ]; then
  [ -f "$work/data/magazin/Magazin.sqlite" ] || fail "the embedded default database was not made"
fi
[ -z "$(xdotool search --onlyvisible --name "^Товары" 2>/dev/null)" ] || fail "goods list visible at start"

# "Товары" is at 64,48 113x41 in the main window.
xdotool mousemove --window "$main" 120 68 click 1
goods=$(wait_window "Товары") || fail "the goods list did not open captioned exactly"
[ "$(geometry "$goods")" = "220,185 998x467" ] || fail "goods list at $(geometry "$goods")"

"$x11close" "$main"
for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end when its main window closed"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit code $status; output: $(cat "$work/out.log")"
echo "PASS ($scenario): main window at 464,170 290x380, goods list opened, program ended with 0"
