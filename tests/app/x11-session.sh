# Sourced by the tests that run the real program on a private Xvfb display: starts the display
# with fresh settings, data and home folders, and offers helpers to find windows and read them.
# The caller defines fail(), sets x11close (the close-request helper) and sets app_pid when it
# starts the program (its output in $work/out.log); start_x11_session installs the clean-up of
# everything it started.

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
