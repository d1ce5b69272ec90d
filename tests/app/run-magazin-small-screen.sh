#!/usr/bin/env bash
# The real program under a window manager (openbox) on a 1024 x 768 display: every window, frame
# included, lies on the screen; one whose stated place runs past the edge is moved onto it and
# keeps its stated size, one wider than the screen is as wide as the screen and keeps its height.
# Usage: run-magazin-small-screen.sh <magazin>
set -euo pipefail
program=$1
fail() { echo "the program's output:" >&2; cat "$work/out.log" >&2 2>/dev/null; x11_fail "$*"; }
export MAGAZIN_X11_SCREEN=1024x768
source "$(dirname "$0")/x11-session.sh"
require_programs magazin_small_screen Xvfb openbox xdotool xwininfo xprop xdpyinfo
run_x11_attempts "$0" "$@"
start_x11_session
start_window_manager

# The outer rectangle, "left top width height": the client's place and size with the frame the
# window manager put around it.
outer() {
  local extents left right top bottom x y w h
  for _ in $(seq 200); do
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [ -n "$extents" ] && break
    sleep 0.05
  done
  IFS=', ' read -r left right top bottom <<<"$extents"
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                               /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
# A window on the screen with the outer size expected.
check_window() {
  local id=$1 name=$2 width=$3 height=$4 x y w h
  sleep 0.3
  read -r x y w h < <(outer "$id")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ] \
    || fail "$name is not on the 1024x768 screen: $x,$y ${w}x$h"
  [ "$w $h" = "$width $height" ] || fail "$name is ${w}x$h, expected ${width}x$height"
  echo "$name: $x,$y ${w}x$h"
}
window() { wait_window "$1" || fail "no window \"$1\""; }

"$program" >"$work/out.log" 2>&1 &
app_pid=$!
main=$(window "Главная форма")
check_window "$main" "the main window" 290 380
# The goods list, stated at 220,185 with 998 x 467: past the right edge.
click_in "$main" 120 68
goods=$(window "Товары")
check_window "$goods" "the goods list" 998 467
# The new-goods window, stated 1108 x 570: wider than the screen.
click_in "$goods" 468 36
add=$(window "FAddTovary")
check_window "$add" "the new-goods window" 1024 570
echo "every window on the 1024x768 screen"
