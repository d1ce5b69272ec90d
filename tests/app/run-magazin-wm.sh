#!/usr/bin/env bash
# The real program under a real window manager (openbox) on a private Xvfb display: the main
# window is the program's one taskbar entry, labelled with the application's title; every other
# window, modal ones included, is transient for the program's window group and left off the
# taskbar; the error box is transient for the window it speaks for, and in front of it. A list
# window minimises alone; minimising the main window takes the others with it, and restoring it
# brings them back.
# Usage: run-magazin-wm.sh <magazin> <x11close>
set -euo pipefail
program=$1
x11close=$2

# What was on the display when a check failed.
windows() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed 's/.*#//; s/,//g'); do
    echo "  $id $(xprop -id "$id" WM_NAME 2>/dev/null | cut -d= -f2) $(xprop -id "$id" WM_STATE 2>/dev/null | awk '/window state/ {print $3}') $(xwininfo -id "$id" 2>/dev/null | awk '/Map State/ {print $3}')"
  done
}
fail() { echo "FAIL: $*" >&2; windows >&2; cat "$work/out.log" >&2; exit 1; }
source "$(dirname "$0")/x11-session.sh"
require_programs magazin_window_manager Xvfb openbox xdotool xwininfo xprop
start_x11_session
start_window_manager

root=$(xwininfo -root | awk '/Window id:/ {print $4}')
# Reads of one window's properties.
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | awk '/window id/ {print $NF}'; }
group_leader() { xprop -id "$1" WM_HINTS | awk '/group leader/ {print $NF}'; }
net_wm_state() { xprop -id "$1" _NET_WM_STATE; }
wm_state() { xprop -id "$1" WM_STATE | awk '/window state/ {print $3}'; }
# The windows a taskbar lists: the managed ones without the skip-taskbar state.
taskbar_entries() {
  local id entries=
  for id in $(xprop -root _NET_CLIENT_LIST | sed 's/.*#//; s/,//g'); do
    net_wm_state "$id" | grep -q _NET_WM_STATE_SKIP_TASKBAR || entries="$entries $((id))"
  done
  echo $entries
}
# The managed window in front of all others.
topmost() { local last; last=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,//g' | awk '{print $NF}'); echo $((last)); }
# Waits up to 30 s for a window's ICCCM state (Normal or Iconic).
wait_state() {
  for _ in $(seq 600); do [ "$(wm_state "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "window $3 is $(wm_state "$1"), expected $2"
}
# An owned window: transient for the group of the main window, and off the taskbar.
# An owned window: transient for the group of the main window (the root window or the group
# leader both mean the group), or for the window given, and off the taskbar.
check_owned() {
  local target
  target=$(printf '0x%x' "$(transient_for "$1")")
  if [ -n "${3:-}" ]; then
    [ "$target" = "$(printf '0x%x' "$3")" ] || fail "$2 is not transient for $3: $(xprop -id "$1" WM_TRANSIENT_FOR)"
  else
    case "$target" in
      "$(printf '0x%x' "$root")"|"$(printf '0x%x' "$leader")") ;;
      *) fail "$2 is not transient for the window group: $(xprop -id "$1" WM_TRANSIENT_FOR)" ;;
    esac
  fi
  [ "$(group_leader "$1")" = "$leader" ] || fail "$2 is not in the main window's group"
  for _ in $(seq 600); do net_wm_state "$1" | grep -q _NET_WM_STATE_SKIP_TASKBAR && return 0; sleep 0.05; done
  fail "$2 is on the taskbar: $(net_wm_state "$1")"
}

"$program" >"$work/out.log" 2>&1 &
app_pid=$!

main=$(wait_window "Главная форма") || fail "no main window; output: $(cat "$work/out.log")"
wait_state "$main" Normal "Главная форма"
leader=$(group_leader "$main")
[ -n "$leader" ] || fail "the main window has no window group"
[ -z "$(transient_for "$main")" ] || fail "the main window is transient"
[ "$(xprop -id "$main" _NET_WM_ICON_NAME)" = '_NET_WM_ICON_NAME(UTF8_STRING) = "magazin"' ] \
  || fail "the taskbar entry is not labelled with the title: $(xprop -id "$main" _NET_WM_ICON_NAME)"

# "Товары" at 64,48 and "Сотрудники" at 64,112 (113 x 41) in the main window. An owned window
# stays in front of the main window, so the goods list, which opens over the main window's
# buttons, is moved aside first, as a user would.
click_in "$main" 120 68
goods=$(wait_window "Товары") || fail "the goods list did not open"
check_owned "$goods" "the goods list"
xdotool windowmove --sync "$goods" 800 300
click_in "$main" 120 132
staff=$(wait_window "Сотрудники") || fail "the employee list did not open"
check_owned "$staff" "the employee list"
[ "$(taskbar_entries)" = "$main" ] || fail "taskbar entries: $(taskbar_entries), expected only $main"

# A list window minimises alone.
xdotool windowminimize "$goods"
wait_state "$goods" Iconic "the goods list"
[ "$(wm_state "$main")" = Normal ] || fail "minimising the goods list minimised the main window"
[ "$(wm_state "$staff")" = Normal ] || fail "minimising the goods list minimised the employee list"
xdotool windowactivate "$goods"
wait_state "$goods" Normal "the goods list"

xdotool windowmove --sync "$staff" 800 500

# The main window takes the others with it, and brings them back.
xdotool windowminimize "$main"
wait_state "$main" Iconic "the main window"
wait_state "$goods" Iconic "the goods list"
wait_state "$staff" Iconic "the employee list"
xdotool windowactivate "$main"
wait_state "$main" Normal "the main window"
wait_state "$goods" Normal "the goods list"
wait_state "$staff" Normal "the employee list"

# Closed and shown again, a window is owned as before.
"$x11close" "$goods"
wait_gone "Товары" || fail "the goods list did not close"
click_in "$main" 120 68
goods=$(wait_window "Товары") || fail "the goods list did not open again"
check_owned "$goods" "the goods list shown again"

# The goods editor, modal ("Редактировать" at 296,24 97 x 25 in the goods list).
click_in "$goods" 344 36
editor=$(wait_window "FEditTovar") || fail "the goods editor did not open"
check_owned "$editor" "the goods editor"
net_wm_state "$editor" | grep -q _NET_WM_STATE_MODAL || fail "the goods editor is not modal: $(net_wm_state "$editor")"
"$x11close" "$editor"
wait_gone "FEditTovar" || fail "the goods editor did not close"

# An error box: "Добавить" (432,24 75 x 25) starts a goods row; "ОК" (88,352) posts it, and
# pressed again finds nothing to post.
click_in "$goods" 468 36
add=$(wait_window "FAddTovary") || fail "the new-goods window did not open"
click_in "$add" 124 364
click_in "$add" 124 364
box=$(wait_window "magazin") || fail "no error box captioned with the title"
check_owned "$box" "the error box" "$add"
# In front of the window whose error it shows, where the user sees it.
for _ in $(seq 600); do [ "$(topmost)" = "$((box))" ] && break; sleep 0.05; done
[ "$(topmost)" = "$((box))" ] || fail "the error box is not in front: stacking $(xprop -root _NET_CLIENT_LIST_STACKING)"
[ "$(taskbar_entries)" = "$main" ] || fail "taskbar entries with the error box: $(taskbar_entries)"
xdotool windowactivate --sync "$box" key Return

close_main_window_and_expect_exit "$main"
echo "PASS: one taskbar entry; owned windows transient and off the taskbar; minimising as stated"
