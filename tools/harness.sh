# The set-up and clean-up that the desktop harnesses share (with-xvfb,
# with-sni-panel, with-wayland); they source this file:
#
#   . "$(dirname "$0")/harness.sh"
#   harness_begin with-xvfb xvfb          # its name in messages, the folder's tag
#   harness_end_order=(icewm_pid xvfb_pid)
#
# harness_begin makes the temporary folder $work and installs the traps: at
# the end, by any exit or signal, the command ($command_pid) is ended first,
# then harness_before_end runs (a function a harness may define), then each
# process whose id the variables named in harness_end_order hold, in that
# order, each given five seconds before it is killed; then $work goes. Only
# what the harness started is ended, by its id.

command_pid=""
harness_name=""
harness_end_order=()

harness_before_end() { :; }
# Called by wait_until at every try; a harness redefines it to give up at
# once when what it waits on has ended.
harness_still_alive() { :; }

harness_begin() {
  harness_name=$1
  work=$(mktemp -d "${TMPDIR:-/tmp}/uhr-$2.XXXXXX")
  trap harness_end EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Ends what the harness started, by process id; see above.
harness_end() {
  local name pid i
  if [[ -n $command_pid ]] && kill -0 "$command_pid" 2>/dev/null; then
    kill "$command_pid" 2>/dev/null || true
    wait "$command_pid" 2>/dev/null || true
  fi
  harness_before_end || true
  for name in "${harness_end_order[@]}"; do
    pid=${!name:-}
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for ((i = 0; i < 50; ++i)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}

# Says why the desktop could not be set up, with the end of every log in
# $work, and exits with 125.
fail() {
  local log
  echo "$harness_name: $*" >&2
  for log in "$work"/*.log; do
    [[ -s $log ]] && tail -n 40 "$log" | sed "s|^|$harness_name: $(basename "$log"): |" >&2
  done
  exit 125
}

# Waits up to 30 seconds for condition (a shell command).
wait_until() {
  local i
  for ((i = 0; i < 300; ++i)); do
    eval "$1" && return 0
    harness_still_alive
    sleep 0.1
  done
  return 1
}

# Starts an Xvfb (1024 x 768, 24 bits, no TCP, no reset when its last client
# leaves) that picks a free display number itself, and waits until it
# accepts clients: sets harness_xvfb_pid and harness_xvfb_display (":N").
# tag names its pipe and log in $work.
harness_start_xvfb() {
  local tag=$1 number=""
  mkfifo "$work/$tag-display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -noreset \
    9>"$work/$tag-display" >"$work/$tag.log" 2>&1 &
  harness_xvfb_pid=$!
  read -r -t 30 number <"$work/$tag-display" || true
  [[ $number =~ ^[0-9]+$ ]] || fail "Xvfb did not start"
  harness_xvfb_display=":$number"
}

# A home, configuration and runtime folder of the harness's own in $work.
harness_private_home() {
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home"
  export XDG_RUNTIME_DIR="$work/runtime"
}

# Runs the command in the background, so that a signal to the harness is
# acted on at once (the traps end the command too), and exits with its code.
harness_run() {
  local status=0
  "$@" &
  command_pid=$!
  wait "$command_pid" || status=$?
  command_pid=""
  return "$status"
}
