#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumora Pro with the given files.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
source "$top/scripts/deps.sh"
lumora_install_deps
lumora_build
build="${LUMORA_BUILD_DIR:-$top/build}"
if [ ! -x "$build/LumoraPro" ]; then
  echo "Lumora Pro is not yet runnable: this build has no program to start." >&2
  exit 1
fi
exec "$build/LumoraPro" "$@"
