# Sourced by the try scripts: a fresh home for one run of the program under Xvfb. Sets BUILD (the
# build folder, the script's first argument or "build"), T (the run's temporary folder), SHOTS
# (build/screenshots), the home and XDG folders under T, the display :$TRY_DISPLAY (else the
# default given as $1 here), and the preferences that put the user folder and the catalogs in T.
BUILD=$(cd "${TRY_BUILD:-build}" && pwd)
T=$(mktemp -d)
SHOTS=$BUILD/screenshots
mkdir -p "$SHOTS"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_HOME=$T/data XDG_RUNTIME_DIR=$T/runtime DISPLAY=:${TRY_DISPLAY:-$1}
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Lumora" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$T/user" "$T/catalogs"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Preferences]\nGeneral\\UserFolder=%s\nGeneral\\CatalogFolder=%s\nGeneral\\DoCheckForUpdatesOnStartup=false\n' \
    "$T/user" "$T/catalogs" > "$XDG_CONFIG_HOME/Lumora/Lumora Pro.conf"
