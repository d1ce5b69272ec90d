# Sourced by the tests that run the real program on a private Xvfb display: starts the display
# with fresh settings, data and home folders, and offers helpers to find windows and read them.
# The caller defines fail() (which ends through x11_fail), sets x11close (the close-request
# helper) and sets app_pid when it starts the program (its output in $work/out.log);
# start_x11_session installs the clean-up of everything it started.
#
# A display that goes away under the test is not the program's fault: x11_fail tells the two
# apart, and run_x11_attempts runs the whole test again on a fresh display, up to three times,
# before it fails saying the test lost its display.

# Exit code of one attempt that lost its display.
x11_lost_display=75

# Called by the test script first, with its own path and arguments: runs the test as a child of
# its own until an attempt ends other than by losing its display. Inside an attempt, returns.
run_x11_attempts() {
  [ -n "${MAGAZIN_X11_ATTEMPT:-}" ] && return 0
  local script=$1 attempt status
  shift
  for attempt in 1 2 3; do
    status=0
    MAGAZIN_X11_ATTEMPT=$attempt bash "$script" "$@" || status=$?
    [ "$status" -eq "$x11_lost_display" ] || exit "$status"
    echo "attempt $attempt lost its display; trying again on a fresh one" >&2
  done
  echo "FAIL: the test lost its display three times (the Xvfb server went away; not a fault of the program)" >&2
  exit 1
}

# Ends the test when a program it needs is missing: it fails (1) when CI=true, as in CI every
# part must be there, and is skipped otherwise (77, CTest's skip) with one line saying what was
# left out. Arguments: the test's name, then programs on PATH or paths (an empty path is the
# x11close helper, which is only built where libX11 is).
require_programs() {
  local test=$1 program missing=()
  shift
  for program in "$@"; do
    case $program in
      "") missing+=("x11close (built where libX11 is)") ;;
      */*) [ -x "$program" ] || missing+=("$program") ;;
      *) command -v "$program" >/dev/null || missing+=("$program") ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local part="${missing[*]} (packages xvfb, xdotool, x11-utils, openbox, libx11-dev: scripts/install-deps)"
  local ci=${CI:-}
  if [ "${ci,,}" = true ] || [ "$ci" = 1 ]; then
    echo "FAIL: CI=true, and this test needs $part" >&2
    exit 1
  fi
  echo "$test: partial run: without $part: tests $test" >&2
  exit 77
}

work=$(mktemp -d /tmp/magazin-x11.XXXXXX)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_x11_session() {
  # Xvfb picks a free display number itself and writes it to fd 3. Without -noreset it resets
  # whenever its last client leaves (an xdotool query between two of the program's windows, or
  # before the program has connected), and a client that connects during the reset is refused.
  Xvfb -displayfd 3 -noreset -screen 0 "${MAGAZIN_X11_SCREEN:-1600x1000}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || lost_display "Xvfb did not start: $(cat "$work/xvfb.log")"

  mkdir -p "$work/config" "$work/data" "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export DISPLAY=":$(head -1 "$work/display")"
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
  export HOME="$work/home" QT_QPA_PLATFORM=xcb
  # xdotool reads the Russian window titles through the locale: in the C locale of a bare machine
  # they do not match. C.UTF-8 is built into Debian's libc, so it is always there.
  export LC_ALL=C.UTF-8
  unset MAGAZIN_PASSWORD DBUS_SESSION_BUS_ADDRESS

  # The program is started only once the display takes a connection.
  for _ in $(seq 600); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
  lost_display "the display $DISPLAY takes no connection within 30 s: $(cat "$work/xvfb.log")"
}

# Whether the display has gone away: its server ended or takes no connection, or the program
# said it could not reach it or lost it.
display_lost() {
  [ -n "$xvfb_pid" ] && ! kill -0 "$xvfb_pid" 2>/dev/null && return 0
  [ -n "${DISPLAY:-}" ] && ! xdpyinfo >/dev/null 2>&1 && return 0
  [ -f "$work/out.log" ] && grep -qE 'could not connect to display|X11 connection broke|XIO: +fatal IO error' "$work/out.log"
}

lost_display() {
  echo "lost its display: $*" >&2
  [ -s "$work/xvfb.log" ] && { echo "Xvfb said:" >&2; cat "$work/xvfb.log" >&2; }
  exit "$x11_lost_display"
}

# The end of a failed check: a failure of the test when the display is still there, else an
# attempt that lost its display (run_x11_attempts starts another).
x11_fail() {
  if display_lost; then
    lost_display "$*"
  fi
  echo "FAIL: $*" >&2
  exit 1
}

# A window manager on the display, up once it has announced itself on the root window.
start_window_manager() {
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  fail "the window manager did not start: $(cat "$work/wm.log")"
}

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

# Waits up to 30 s for a window of this exact name to be gone from the screen.
wait_gone() {
  for _ in $(seq 600); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.05
  done
  return 1
}

# A click at x,y of a window made active first, as a user's first click would.
click_in() { xdotool windowactivate --sync "$1" mousemove --window "$1" "$2" "$3" click 1; }

# "left,top width x height" of a window, from xwininfo.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                           /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}'
}

# Closes the main window with the window system's close request (x11close) and expects the
# program to end within 30 s with exit code 0.
close_main_window_and_expect_exit() {
  "$x11close" "$1"
  for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end when its main window closed"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "exit code $status; output: $(cat "$work/out.log")"
}
