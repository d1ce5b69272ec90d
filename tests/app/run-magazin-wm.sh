#!/usr/bin/env bash
# The real program under a real window manager (openbox) on a private Xvfb display: the main
# window is the program's one taskbar entry, labelled with the application's title; every other
# window is in its group and off the taskbar. The list windows are transient for no window, so a
# click brings any window to the front, the main one too; a modal editor is transient for the
# list that opened it. Every box is transient for the window that was active when it was asked
# for (at quit: the window that holds the refused row), in front of it, with only a close button
# in its frame; when it closes, that window is active again and the keys go where they went
# before. Tab and Shift+Tab leave the read-only goods grid. After "Добавить" and "ОК" in the
# new-goods window typing lands in the name box, and no saved row changes. A
# list window minimises alone; minimising the main window takes the others with it, and
# restoring it brings them back.
# Usage: run-magazin-wm.sh <magazin> <x11close> <sqliterun>
set -euo pipefail
program=$1
x11close=$2
sqliterun=$3

# What was on the display when a check failed.
windows() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed 's/.*#//; s/,//g'); do
    echo "  $id $(xprop -id "$id" WM_NAME 2>/dev/null | cut -d= -f2) $(xprop -id "$id" WM_STATE 2>/dev/null | awk '/window state/ {print $3}') $(xwininfo -id "$id" 2>/dev/null | awk '/Map State/ {print $3}')"
  done
  echo "  stacking: $(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null)"
  echo "  active: $(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null)"
}
fail() {
  echo "windows on the display:" >&2; windows >&2
  echo "the program's output:" >&2; cat "$work/out.log" >&2 2>/dev/null
  x11_fail "$*"
}
source "$(dirname "$0")/x11-session.sh"
require_programs magazin_window_manager Xvfb openbox xdotool xwininfo xprop xdpyinfo "$sqliterun"
run_x11_attempts "$0" "$@"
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
# The managed window in front of all others, and the active one (decimal ids).
topmost() { local last; last=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,//g' | awk '{print $NF}'); echo $((last)); }
active() { echo $(( $(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}') )); }
# A window's place in the stacking order, bottom first.
stack_index() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/ /g' | tr -s ' ' '\n' | grep -v '^$' | awk -v id="$(($1))" '{ if ($1 + 0 == id) print NR }'; }
# Waits up to 30 s for a window's ICCCM state (Normal or Iconic).
wait_state() {
  for _ in $(seq 600); do [ "$(wm_state "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "window $3 is $(wm_state "$1"), expected $2"
}
# Waits up to 30 s for a window to be the active one.
wait_active() {
  for _ in $(seq 600); do [ "$(active)" = "$(($1))" ] && return 0; sleep 0.05; done
  fail "$2 is not the active window"
}
# A window of the program: in the main window's group, off the taskbar, and transient for the
# window given or, without one, for no window.
check_owned() {
  if [ -n "${3:-}" ]; then
    [ "$(printf '0x%x' "$(transient_for "$1")")" = "$(printf '0x%x' "$3")" ] \
      || fail "$2 is not transient for $3: $(xprop -id "$1" WM_TRANSIENT_FOR)"
  else
    [ -z "$(transient_for "$1")" ] || fail "$2 is transient: $(xprop -id "$1" WM_TRANSIENT_FOR)"
  fi
  [ "$(group_leader "$1")" = "$leader" ] || fail "$2 is not in the main window's group"
  for _ in $(seq 600); do net_wm_state "$1" | grep -q _NET_WM_STATE_SKIP_TASKBAR && return 0; sleep 0.05; done
  fail "$2 is on the taskbar: $(net_wm_state "$1")"
}
# A box: transient for the window given and in front of everything, one window of the program
# (off the taskbar), with a close button but no minimise or maximise button, and active.
check_box() {
  check_owned "$1" "$2" "$3"
  for _ in $(seq 600); do [ "$(topmost)" = "$(($1))" ] && break; sleep 0.05; done
  [ "$(topmost)" = "$(($1))" ] || fail "$2 is not in front: stacking $(xprop -root _NET_CLIENT_LIST_STACKING)"
  [ "$(taskbar_entries)" = "$main" ] || fail "taskbar entries with $2: $(taskbar_entries)"
  # The frame's buttons as asked for (Motif decorations: 0x20 minimise, 0x40 maximise, 0x10
  # the window menu; openbox keeps "minimise" among the allowed actions whatever is asked).
  local hints actions
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
  read -r flags _ decorations _ <<<"$hints"
  [ $((flags & 2)) -ne 0 ] && [ $((decorations & 0x60)) -eq 0 ] \
    || fail "$2 asks for minimise or maximise buttons: $(xprop -id "$1" _MOTIF_WM_HINTS)"
  actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
  case "$actions" in *MAXIMIZE*) fail "$2 can be maximised: $actions" ;; esac
  case "$actions" in *CLOSE*) ;; *) fail "$2 has no close button: $actions" ;; esac
  wait_active "$1" "$2"
}
# A key to whatever window the display's focus is in, as the keyboard sends it.
key() { xdotool key --delay 50 "$@"; }
# Every row of the goods, type and manufacturer tables, one line each.
goods_rows() {
  "$sqliterun" "$work/data/magazin/Magazin.sqlite" \
    'SELECT * FROM "Tovary"' 'SELECT * FROM "Type_tovarov"' 'SELECT * FROM "Proizvoditel"' 2>&1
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

# "Товары" at 64,48 and "Сотрудники" at 64,112 (113 x 41) in the main window. The goods list
# opens in front of the main window, over its buttons; a click on the main window's frame (its
# title bar shows above the list) brings the main window to the front, and "Сотрудники" can be
# clicked.
click_in "$main" 120 68
goods=$(wait_window "Товары") || fail "the goods list did not open"
check_owned "$goods" "the goods list"
wait_active "$goods" "the goods list"
[ "$(stack_index "$goods")" -gt "$(stack_index "$main")" ] || fail "the goods list opened behind the main window"
read -r main_x main_y < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
frame_top=$(xprop -id "$main" _NET_FRAME_EXTENTS | awk -F', ' '{print $3}')
xdotool mousemove $((main_x + 60)) $((main_y - frame_top / 2)) click 1
wait_active "$main" "the main window, clicked"
for _ in $(seq 600); do [ "$(stack_index "$main")" -gt "$(stack_index "$goods")" ] && break; sleep 0.05; done
[ "$(stack_index "$main")" -gt "$(stack_index "$goods")" ] || fail "a click did not bring the main window in front of the goods list"
xdotool mousemove --window "$main" 120 132 click 1
staff=$(wait_window "Сотрудники") || fail "the employee list did not open"
check_owned "$staff" "the employee list"
[ "$(taskbar_entries)" = "$main" ] || fail "taskbar entries: $(taskbar_entries), expected only $main"
xdotool windowmove --sync "$goods" 800 300

# A list window minimises alone.
xdotool windowminimize "$goods"
wait_state "$goods" Iconic "the goods list"
[ "$(wm_state "$main")" = Normal ] || fail "minimising the goods list minimised the main window"
[ "$(wm_state "$staff")" = Normal ] || fail "minimising the goods list minimised the employee list"
xdotool windowactivate "$goods"
wait_state "$goods" Normal "the goods list"

# Below the main window and left of the goods list, so that a click at the employee grid's
# first row lands on the employee list whichever of the two is in front after a restore.
xdotool windowmove --sync "$staff" 0 560

# The main window takes the others with it, and brings them back.
xdotool windowminimize "$main"
wait_state "$main" Iconic "the main window"
wait_state "$goods" Iconic "the goods list"
wait_state "$staff" Iconic "the employee list"
xdotool windowactivate "$main"
wait_state "$main" Normal "the main window"
wait_state "$goods" Normal "the goods list"
wait_state "$staff" Normal "the employee list"

# "Delete record?" from the employee grid (its first row at 0,80 + the header) stands in front
# of the employee list; Escape answers it, and the keys go to the grid again: Ctrl+Delete asks
# once more.
# Right after the restore the window manager may still hand the focus around: a click and keys
# within milliseconds of it went to no window in about one run in three (no user is that
# fast), so the click and the keys are given again, up to three times, until the box comes.
confirm=
for _ in 1 2 3; do
  click_in "$staff" 200 108
  key ctrl+Delete
  for _ in $(seq 100); do
    confirm=$(xdotool search --onlyvisible --name "^Confirm\$" 2>/dev/null | head -1) || true
    [ -n "$confirm" ] && break 2
    sleep 0.05
  done
  echo "no confirmation box within 5 s of the click and Ctrl+Delete (active: $(active)); once more" >&2
done
[ -n "$confirm" ] || fail "no confirmation box from the employee grid"
check_box "$confirm" "the confirmation box" "$staff"
key Escape
wait_gone "Confirm" || fail "Escape did not answer the confirmation box"
wait_active "$staff" "the employee list after the confirmation box"
key ctrl+Delete
confirm=$(wait_window "Confirm") || fail "the keys after the confirmation box did not reach the employee grid"
key Escape
wait_gone "Confirm" || fail "Escape did not answer the confirmation box"
"$x11close" "$staff"
wait_gone "Сотрудники" || fail "the employee list did not close"

# Closed and shown again, a window is owned as before.
"$x11close" "$goods"
wait_gone "Товары" || fail "the goods list did not close"
click_in "$main" 120 68
goods=$(wait_window "Товары") || fail "the goods list did not open again"
check_owned "$goods" "the goods list shown again"

# The goods editor, modal, in front of the goods list ("Редактировать" at 296,24 97 x 25).
click_in "$goods" 344 36
editor=$(wait_window "FEditTovar") || fail "the goods editor did not open"
check_owned "$editor" "the goods editor" "$goods"
net_wm_state "$editor" | grep -q _NET_WM_STATE_MODAL || fail "the goods editor is not modal: $(net_wm_state "$editor")"
"$x11close" "$editor"
wait_gone "FEditTovar" || fail "the goods editor did not close"
wait_active "$goods" "the goods list after its editor"

# A delete the database refuses, asked for with the goods editor's navigator (its "Delete" at
# 216,296 + 5 buttons of 31): "Delete record?" and then the error box stand in front of the
# editor, and the editor is active again after them.
"$sqliterun" "$work/data/magazin/Magazin.sqlite" \
  'CREATE TRIGGER "keep_goods" BEFORE DELETE ON "Tovary" BEGIN SELECT RAISE(ABORT, '"'"'goods are kept'"'"'); END;'
# Tab leaves the read-only goods grid as it leaves any control: from a goods row (8,72 + the
# header), Tab through the lower grid (also read-only) and the search box reaches
# "Редактировать", which Space presses (no radio button is checked yet: neither is a stop).
click_in "$goods" 200 110
key Tab Tab Tab space
editor=$(wait_window "FEditTovar") || fail "Tab from the goods grid did not reach \"Редактировать\""
xdotool mousemove --window "$editor" 386 308 click 1
confirm=$(wait_window "Confirm") || fail "no confirmation box from the goods editor"
check_box "$confirm" "the confirmation box of the goods editor" "$editor"
key Return
wait_gone "Confirm" || fail "Return did not answer the confirmation box"
box=$(wait_window "magazin") || fail "no error box for the refused delete"
check_box "$box" "the error box of the refused delete" "$editor"
key Return
wait_gone "magazin" || fail "Return did not close the error box"
wait_active "$editor" "the goods editor after the refused delete"
"$x11close" "$editor"
wait_gone "FEditTovar" || fail "the goods editor did not close"
"$sqliterun" "$work/data/magazin/Magazin.sqlite" 'DROP TRIGGER "keep_goods"'

# The new-goods window ("Добавить" at 432,24 75 x 25). A type and a manufacturer picked in its
# grids, then its own "Добавить" (384,272): typing lands in the name box, and "ОК" (88,352)
# saves one new goods row; no other row changes.
before=$(goods_rows)
# Shift+Tab from the goods grid goes back round to "Добавить".
click_in "$goods" 200 110
key shift+Tab space
add=$(wait_window "FAddTovary") || fail "Shift+Tab from the goods grid did not reach \"Добавить\""
check_owned "$add" "the new-goods window"
click_in "$add" 600 305
click_in "$add" 600 465
xdotool mousemove --window "$add" 420 284 click 1
sleep 0.3
xdotool type --delay 50 "Second"
key Tab 2 7 9 0
xdotool mousemove --window "$add" 124 364 click 1
for _ in $(seq 200); do [ "$(goods_rows | grep -c Second)" -ge 1 ] && break; sleep 0.05; done
after=$(goods_rows)
changed=$(diff <(echo "$before") <(echo "$after") | grep '^[<>]' || true)
grep -q '^> .*|Second|' <<<"$changed" || fail "no new goods row named Second: $changed"
[ -z "$(echo "$changed" | grep '^<')" ] || fail "rows that were there changed: $changed"
# After "ОК" the focus is in the name box again: typing there starts the next goods row and
# changes no saved one.
xdotool type --delay 50 "Third"
[ "$(goods_rows)" = "$after" ] || fail "typing after ОК changed a saved row: $(diff <(echo "$after") <(goods_rows))"

# "ОК" with nothing to post (Escape drops the row begun by typing): the error box in front of
# the new-goods window; Return closes it and the focus is back on "ОК", so Space presses it
# again and the box comes again.
key Escape Escape
xdotool mousemove --window "$add" 124 364 click 1
box=$(wait_window "magazin") || fail "no error box captioned with the title"
check_box "$box" "the error box" "$add"
key Return
wait_gone "magazin" || fail "Return did not close the error box"
wait_active "$add" "the new-goods window after the error box"
key space
box=$(wait_window "magazin") || fail "the keys after the error box did not reach the ОК button"
check_box "$box" "the error box again" "$add"
key Return
wait_gone "magazin" || fail "Return did not close the error box"
"$x11close" "$add"
wait_gone "FAddTovary" || fail "the new-goods window did not close"
"$x11close" "$goods"
wait_gone "Товары" || fail "the goods list did not close"

# A refused cell in the supplier grid (the first row at 0,88 + the header; End goes to its last
# column, INN, an integer): the error box in front of the supplier list, and the keys go to the
# cell again, where Return is refused once more.
click_in "$main" 120 204
suppliers=$(wait_window "Поставщики") || fail "the supplier list did not open"
check_owned "$suppliers" "the supplier list"
click_in "$suppliers" 60 116
key End
xdotool type --delay 50 "99999999999"
key Return
box=$(wait_window "magazin") || fail "no error box for a refused cell"
check_box "$box" "the error box of the supplier grid" "$suppliers"
key Return
wait_gone "magazin" || fail "Return did not close the error box"
wait_active "$suppliers" "the supplier list after the error box"
key Return
box=$(wait_window "magazin") || fail "the keys after the error box did not reach the supplier grid"
key Return
wait_gone "magazin" || fail "Return did not close the error box"

# Quitting with the refused cell: the error box and "Confirm" stand in front of the supplier
# list, which holds the row; "Cancel" keeps the program and the supplier list active.
"$x11close" "$main"
box=$(wait_window "magazin") || fail "no error box at quit"
check_box "$box" "the error box at quit" "$suppliers"
key Return
wait_gone "magazin" || fail "Return did not close the error box at quit"
confirm=$(wait_window "Confirm") || fail "no confirmation box at quit"
check_box "$confirm" "the confirmation box at quit" "$suppliers"
key Escape
wait_gone "Confirm" || fail "Escape did not answer the confirmation box at quit"
wait_active "$suppliers" "the supplier list after quitting was cancelled"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended although quitting was cancelled"
# Escape in the cell drops the refused text; then the program ends at once.
key Escape Escape
close_main_window_and_expect_exit "$main"
echo "PASS: one taskbar entry; windows stack and come to the front as clicked; boxes in front of their windows, the focus back after them; typing after Добавить and ОК in the name box"
