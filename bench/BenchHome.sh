# Shared by the yardsticks that start the program itself under Xvfb (bench/browse_scale.sh,
# bench/browse_previews.sh) and by those that start darktable's window there (bench/import.sh);
# sourced.
#
# bench_fresh_home DIR [PREFERENCE LINES]: a fresh home under DIR with the first-run folders
# chosen, as the start-up tests make it, and the update check off; the given lines are added to
# its preferences. Exports HOME and the XDG folders into it and sets `home`, `settings`, `cache`,
# `root` and `log`.
bench_fresh_home() {
  home="$1/run"
  local d
  for d in home config data runtime user catalogs; do mkdir -p "$home/$d"; done
  chmod 700 "$home/runtime"
  mkdir -p "$home/config/Lumora"
  settings="$home/config/Lumora/Lumora Pro.conf"
  cat > "$settings" << CONF
[Preferences]
General\\UserFolder=$home/user
General\\CatalogFolder=$home/catalogs
General\\DoCheckForUpdatesOnStartup=false
Cache\\sizeLimit=1000000
${2:-}
CONF
  export HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
  cache="$home/user/cache"
  root="$home/user/rootdb"
  log="$home/user/LumoraPro.log"
}

# bench_reuse_home DIR: the home bench_fresh_home made under DIR, as a run left it: exports and
# sets the same, writing nothing.
bench_reuse_home() {
  home="$1/run"
  settings="$home/config/Lumora/Lumora Pro.conf"
  [ -f "$settings" ] || { echo "$(basename "$0"): no home of the program in $1" >&2; return 1; }
  export HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
  cache="$home/user/cache"
  root="$home/user/rootdb"
  log="$home/user/LumoraPro.log"
}

# bench_start_xvfb SCREEN: an Xvfb of the screen given (WxHxD) on a display of its own, which
# DISPLAY then names; sets `xvfb_pid` (the caller's clean-up ends it). Fails, saying so, when the
# server is gone a second later (the display taken, no Xvfb).
bench_start_xvfb() {
  local display=":$((100 + RANDOM % 400))"
  Xvfb "$display" -screen 0 "$1" > /dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
  kill -0 "$xvfb_pid" 2> /dev/null || { echo "$(basename "$0"): Xvfb did not start on $display" >&2; return 1; }
}

# bench_start_program PROGRAM: starts it in the fresh home (its output into the home's
# stdout.log) and waits up to a minute for ": Ready" in its log; sets `program_pid`. Fails, saying
# so, when the program ends or is not ready by then.
bench_start_program() {
  rm -f "$log"
  "$1" > "$home/stdout.log" 2>&1 &
  program_pid=$!
  for _ in $(seq 1 600); do
    grep -q ": Ready" "$log" 2> /dev/null && return 0
    kill -0 "$program_pid" 2> /dev/null || break
    sleep 0.1
  done
  echo "$(basename "$0"): the program did not start; its output ends:" >&2
  tail -n 5 "$home/stdout.log" >&2
  return 1
}

# bench_open_home_folder: in the started program's window, once it has settled, the organize tool
# box's File System tab holds the folder tree: a click on the tab and one on the tree's first row
# give it the keys, Ctrl+End selects its last row (the home folder; End alone is the thumbnail
# view's) and Right opens it. Each Down then selects (and so browses) the next folder in it.
bench_open_home_folder() {
  local main
  sleep 2
  main="$(xdotool search --onlyvisible --name '^Lumora Pro$' | head -1)"
  [ -n "$main" ] || { echo "$(basename "$0"): no window of the program is shown" >&2; return 1; }
  xdotool mousemove --window "$main" 279 200 click 1
  sleep 0.5
  xdotool mousemove --window "$main" 60 111 click 1
  sleep 0.5
  xdotool key --clearmodifiers ctrl+End
  sleep 0.5
  xdotool key --clearmodifiers Right
  sleep 1
}

# bench_peak_mb PID: the process's peak resident memory (VmHWM) in MB, 0 once it is gone.
bench_peak_mb() { awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$1/status" 2> /dev/null || echo 0; }

# bench_cpu_seconds STAT: user and system CPU seconds from a /proc stat file (a process's, or one
# thread's under task/).
bench_cpu_seconds() {
  awk -v t="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / t }' "$1"
}
