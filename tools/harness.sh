# The set-up, polling and clean-up that the desktop harnesses (with-xvfb,
# with-tray-panel, with-wayland, with-atspi) and the desktop measurements
# (bench-idle, bench-lag, bench-panel) share; they source this file:
#
#   . "$(dirname "$0")/harness.sh"
#   harness_begin with-xvfb xvfb          # its name in messages, the folder's tag
#   harness_end_order=(icewm_pid xvfb_pid)
#
# harness_begin makes the temporary folder $work (TMPDIR of everything
# started from then on lives in it) and installs the traps: at the end, by
# any exit or signal, the command ($command_pid) is ended first, then
# harness_before_end runs (a function a harness may define), then each
# process whose id the variables named in harness_end_order hold, in that
# order, each given five seconds before it is killed; then $work goes. Only
# what the harness started is ended, by its id.
#
# Everything started after harness_begin carries the run's folder in its
# environment (UHR_HARNESS_RUNS, a list that an inner harness extends), also
# a daemon that left its parent. A process that still carries it once all
# that was ended has outlived its run: the harness names it, ends it, and
# fails the run (exit code 1 unless the command had failed already).
#
# A harness that is killed (ctest ends a test that runs out of time with
# SIGKILL to it and its descendants) runs no trap: a guard outside its tree
# then ends what carries the run's mark and removes $work.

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
  mkdir -m 1777 "$work/tmp"
  export TMPDIR="$work/tmp"
  export UHR_HARNESS_RUNS="${UHR_HARNESS_RUNS:+$UHR_HARNESS_RUNS:}$work"
  trap harness_end EXIT
  harness_guard
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Starts the guard (see above), a process of its own whose parent has
# ended, so that it is no descendant of the harness: it waits for the
# harness's end, and for a SIGTERM (the harness's own end) it ends at once.
harness_guard_pid=""
harness_guard() {
  local harness=$$
  harness_guard_pid=$(
    (
      trap - EXIT HUP INT
      exec </dev/null >/dev/null 2>&1
      waiting=""
      trap '[[ -n $waiting ]] && kill "$waiting"; wait; exit 0' TERM
      tail --pid="$harness" -f /dev/null &
      waiting=$!
      wait "$waiting" || true
      waiting=""
      harness_left_behind
      harness_end_processes "${harness_found[@]}"
      harness_forget_displays
      rm -rf "$work"
    ) &
    echo $!
  )
}

# Ends what the harness started, by process id, then what outlived the
# run; see above.
harness_end() {
  local status=$? harness_var harness_pid
  # The guard, whose wait carries the mark, is not needed.
  harness_end_processes $harness_guard_pid
  if [[ -n $command_pid ]] && kill -0 "$command_pid" 2>/dev/null; then
    kill "$command_pid" 2>/dev/null || true
    wait "$command_pid" 2>/dev/null || true
  fi
  harness_before_end || true
  # The locals carry the harness's prefix, so that none hides a variable
  # that harness_end_order names.
  for harness_var in "${harness_end_order[@]}"; do
    harness_pid=${!harness_var:-}
    if [[ -n $harness_pid ]] && kill -0 "$harness_pid" 2>/dev/null; then
      # Its children (a helper it started) go with it: once it has ended
      # they are no longer known as its own.
      harness_descendants "$harness_pid"
      harness_end_processes "$harness_pid"
      wait "$harness_pid" 2>/dev/null || true
      harness_end_processes "${harness_found[@]}"
    fi
  done
  harness_forget_displays
  harness_left_behind
  if ((${#harness_found[@]})); then
    for harness_pid in "${harness_found[@]}"; do
      echo "$harness_name: left behind by the run: $harness_pid $(tr '\0' ' ' <"/proc/$harness_pid/cmdline" 2>/dev/null)" >&2
    done
    harness_end_processes "${harness_found[@]}"
    rm -rf "$work"
    ((status != 0 && status != 77)) || status=1
    exit "$status"
  fi
  rm -rf "$work"
}

# Ends the processes (ids) with SIGTERM, each given five seconds in all
# before it is killed.
harness_end_processes() {
  local pid i alive
  (($#)) || return 0
  kill "$@" 2>/dev/null || true
  for ((i = 0; i < 50; ++i)); do
    alive=0
    for pid in "$@"; do
      harness_alive "$pid" && alive=1 && break
    done
    ((alive)) || return 0
    sleep 0.1
  done
  kill -KILL "$@" 2>/dev/null || true
}

# Whether process pid runs (a zombie has ended: only its parent's wait is
# missing).
harness_alive() {
  local line
  read -r line 2>/dev/null <"/proc/$1/stat" || return 1
  line=${line##*) }
  [[ ${line%% *} != Z ]]
}

# Sets harness_found to the ids of the descendants of process pid.
harness_found=()
harness_descendants() {
  local dir line parent
  local -A children=()
  local -a queue=("$1")
  for dir in /proc/[0-9]*; do
    read -r line 2>/dev/null <"$dir/stat" || continue
    # pid (name) state ppid ...: the name may hold spaces and parentheses.
    line=${line##*) }
    parent=${line#* }
    parent=${parent%% *}
    children[$parent]+=" ${dir#/proc/}"
  done
  harness_found=()
  while ((${#queue[@]})); do
    parent=${queue[0]}
    queue=("${queue[@]:1}")
    for line in ${children[$parent]:-}; do
      harness_found+=("$line")
      queue+=("$line")
    done
  done
}

# Sets harness_found to the ids of the processes that carry this run's mark
# (see above), this shell's own aside. No subshell of this one runs
# meanwhile, so none is counted.
harness_left_behind() {
  local dir entry
  local -a environment
  harness_found=()
  for dir in /proc/[0-9]*; do
    [[ ${dir#/proc/} == "$$" ]] && continue
    mapfile -d '' -t environment 2>/dev/null <"$dir/environ" || continue
    for entry in "${environment[@]}"; do
      [[ $entry == UHR_HARNESS_RUNS=* ]] || continue
      [[ ":${entry#UHR_HARNESS_RUNS=}:" == *":$work:"* ]] && harness_found+=("${dir#/proc/}")
      break
    done
  done
}

# An X server that had to be killed leaves its lock file and socket in
# /tmp; those of the servers this harness started ($work/displays: number
# and process id a line) go.
harness_forget_displays() {
  local number pid
  [[ -f $work/displays ]] || return 0
  while read -r number pid; do
    kill -0 "$pid" 2>/dev/null && continue
    if [[ $(tr -d ' ' 2>/dev/null <"/tmp/.X$number-lock") == "$pid" ]]; then
      rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
    fi
  done <"$work/displays"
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

# Waits up to a minute for condition (a shell command): a desktop that
# starts on a busy machine may take long; the caller says what it waited for
# when it gives up.
wait_until() {
  local i
  for ((i = 0; i < 600; ++i)); do
    eval "$1" && return 0
    harness_still_alive
    sleep 0.1
  done
  return 1
}

# Waits as wait_until does; when condition does not come, says that it gave
# up waiting for what (the condition where none is named) and exits with 1:
# for a step of a run, not of the desktop's set-up (that is fail's).
wait_or_give_up() {
  wait_until "$1" && return 0
  echo "$harness_name: gave up waiting for: ${2:-$1}" >&2
  exit 1
}

# Starts a session bus of the run's own (dbus-daemon with the session's
# configuration) and waits until it tells its address, which it exports as
# DBUS_SESSION_BUS_ADDRESS: sets harness_bus_pid.
harness_start_session_bus() {
  local address=""
  mkfifo "$work/session-bus-address"
  dbus-daemon --session --nofork --nopidfile --print-address=9 9>"$work/session-bus-address" \
    >"$work/session-bus.log" 2>&1 &
  harness_bus_pid=$!
  read -r -t 60 address <"$work/session-bus-address" || true
  [[ -n $address ]] || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS=$address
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
  read -r -t 60 number <"$work/$tag-display" || true
  [[ $number =~ ^[0-9]+$ ]] || fail "Xvfb did not start"
  harness_xvfb_display=":$number"
  echo "$number $harness_xvfb_pid" >>"$work/displays"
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
