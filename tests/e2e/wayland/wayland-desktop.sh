# What the end-to-end scripts here share (sourced; run through
# tools/with-wayland): the checks and their tally, bounded waits, the
# program's start and end, where its window is, and clicks.
#
# The sourcing script has set uhr (the program). Every wait polls with a
# limit of 20 seconds.

compositor=${UHR_COMPOSITOR:?run through tools/with-wayland}
if [[ -n ${DISPLAY:-} ]]; then mode=xwayland; else mode=native; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/uhr-on-wayland.XXXXXX")
pid=""
passed=0
failed=0
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
  fi
  ((failed > 0)) && [[ -n ${UHR_KEEP_FAILED:-} ]] && cp -r "$work" "$UHR_KEEP_FAILED"
  rm -rf "$work"
}
trap cleanup EXIT

check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    [[ -s $work/uhr.log ]] && grep -v '^ \|GL_\|^\[' "$work/uhr.log" | tail -n 5 | sed 's/^/  uhr: /'
    failed=$((failed + 1))
  fi
}

# Polls a command until it succeeds, 20 seconds at most.
poll() {
  for ((i = 0; i < 200; ++i)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Prints "N passed, N failed"; the exit code is 1 when a check failed.
finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}

# Natively (no DISPLAY) with the protocol written to the log; through
# XWayland by the program's own choice, in a session that says it is a
# Wayland one (XDG_SESSION_TYPE), where Qt would go natively by itself.
# Natively, Qt starts Mesa's EGL for its title bar, whose driver keeps a
# buffer to the end (tools/lsan.supp): the leak checker of a sanitizer build
# tells it from the program's only with full stacks, as the driver has no
# frame pointers.
start() {
  if [[ $mode == native ]]; then
    local sanitizer=()
    [[ -n ${ASAN_OPTIONS:-} ]] && sanitizer=(ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0")
    env "${sanitizer[@]}" WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$uhr" >"$work/uhr.log" 2>&1 &
  else
    XDG_SESSION_TYPE=wayland "$uhr" >"$work/uhr.log" 2>&1 &
  fi
  pid=$!
}

running() { kill -0 "$pid" 2>/dev/null; }

# Waits for the program's end; true when its exit code is 0.
ended_with_zero() {
  local status=-1
  if poll eval '! running'; then
    wait "$pid"
    status=$?
    pid=""
  fi
  ((status == 0)) && return 0
  if ((status < 0)); then echo "  still running after 20 seconds"; else echo "  exit code $status"; fi
  return 1
}

ends_with_zero_on() {
  kill "-$1" "$pid"
  ended_with_zero
}

# How often the log has the client send or receive a line matching the
# extended regular expression (natively).
protocol_count() { grep -cE "$1" "$work/uhr.log"; }

# The program's window as sway sees it: "floating width height fullscreen
# left top", the last two where its client area is on the output.
sway_window() {
  swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") == '"$pid"' and node.get("type") in ("con", "floating_con"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    outer, inner = node["rect"], node["window_rect"]
    print(node["type"] == "floating_con", inner["width"], inner["height"], node.get("fullscreen_mode", 0),
          outer["x"] + inner["x"], outer["y"] + inner["y"])
    break'
}

# Weston's view of the program's native window: "left top right bottom" of
# the whole surface (with a title bar of Qt's own), then of its opaque part,
# the client area. Nothing while the window is not on the screen.
weston_view() {
  timeout 5 weston-debug scene-graph 2>/dev/null | awk '
    /top-level window .Uhr. of / { found = 1; next }
    found && /position:/ { gsub(/[(),>-]/, " "); outer = $2 " " $3 " " $4 " " $5; next }
    found && /fully opaque/ { print outer, outer; exit }
    found && /opaque:/ { gsub(/[][(),>:-]/, " "); print outer, $2, $3, $4, $5; exit }
    found && /View / { exit }'
}

# The program's X window under XWayland (by its class: a test may change
# its title).
x_window() { xwininfo -root -tree 2>/dev/null | awk '/: \("uhr" "uhr"\)  217x330/ { print $1; exit }'; }

# Where the client area is on the output: "left top width height".
window_box() {
  case $compositor:$mode in
  sway:*)
    local floating width height fullscreen left top
    read -r floating width height fullscreen left top < <(sway_window) || return 1
    echo "$left $top $width $height"
    ;;
  weston:native)
    local view
    read -r -a view < <(weston_view) || return 1
    ((${#view[@]} == 8)) || return 1
    echo "${view[4]} ${view[5]} $((view[6] - view[4])) $((view[7] - view[5]))"
    ;;
  weston:xwayland)
    local id
    id=$(x_window)
    [[ -n $id ]] || return 1
    xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
      /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { if (w) print x, y, w, h; else exit 1 }'
    ;;
  esac
}

shown() { [[ -n $(window_box) ]]; }

# The pointer at X, Y of the output, through the X display that the nested
# compositor takes its input from.
# - Weston moves its pointer by the X pointer's motion, not to its place,
#   and leaves out motion while its window switcher runs: the pointer goes
#   by the top-left corner, where the two meet again. (Sway puts its pointer
#   where the X pointer is.)
# - Through XWayland the pointer is there once XWayland's pointer is (give
#   or take the pixel that sway's rounding costs): only then does a click go
#   to the X window under it. XWayland 24 puts a press that follows the
#   pointer's entry into a window with no motion within it somewhere else
#   (outside the window): the pointer moves by a pixel and back within it
#   first.
send_input() { DISPLAY=${UHR_INPUT_DISPLAY:?run through tools/with-wayland --nested} xdotool "$@"; }
xwayland_pointer_at() {
  local x y
  read -r x y < <(xdotool getmouselocation 2>/dev/null | sed -n 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/p')
  [[ -n $x && -n $y ]] && (((x - $1) ** 2 <= 1 && (y - $2) ** 2 <= 1))
}
point_at() {
  [[ $compositor == weston ]] && send_input mousemove 1023 767 mousemove 0 0
  send_input mousemove "$1" "$2" || return 1
  [[ $mode == native ]] && return 0
  send_input mousemove $(($1 + 1)) "$2" mousemove "$1" "$2" || return 1
  poll xwayland_pointer_at "$1" "$2"
}

click() {
  point_at "$1" "$2" || return 1
  send_input click 1
}

press_key() { send_input key "$1"; }
