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

fail() { x11_fail "$*"; }
source "$(dirname "$0")/x11-session.sh"
require_programs "magazin_xvfb_$scenario" Xvfb xdotool xwininfo xprop xdpyinfo "$x11close"
run_x11_attempts "$0" "$@"
start_x11_session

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

close_main_window_and_expect_exit "$main"
echo "PASS ($scenario): main window at 464,170 290x380, goods list opened, program ended with 0"
