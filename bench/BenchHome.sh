# Shared by the yardsticks that start the program itself under Xvfb (bench/browse_scale.sh,
# bench/browse_previews.sh); sourced.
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
