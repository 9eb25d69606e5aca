#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, ./run.sh and the benchmarks need, and nothing
# that is already there. ../shared/tools/check-deps proves the list against what a build read
# (.ci/run runs it), so a package missing here fails CI rather than a new user's first run.
set -euo pipefail

LUMORA_PACKAGES=(
  cmake g++ ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
  exiv2
  libqt6opengl6-dev
  liblcms2-dev libtiff-dev libjpeg62-turbo-dev zlib1g-dev libexpat1-dev libexempi-dev
  libquazip1-qt6-dev libgoogle-perftools-dev uuid-dev
  ocl-icd-opencl-dev opencl-c-headers opencl-clhpp-headers pocl-opencl-icd clinfo
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool libxcb1-dev openbox
  sqlite3 libraw-dev libimage-exiftool-perl libxml2-utils libtiff-tools libjpeg-turbo-progs python3
  liblcms2-utils argyll python3-numpy python3-scipy liblensfun-dev liblensfun-data-v1
  python3-skimage python3-tifffile python3-imageio gmic imagemagick python3-pyelftools dcraw libraw-bin exiftran
  chromium poppler-utils cups-daemon cups-client strace gdb libcups2-dev
  libglib2.0-bin gvfs gvfs-daemons dbus-daemon
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-lyx
)

lumora_install_deps() {
  local missing=()
  local p
  for p in "${LUMORA_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Configures (once) and builds the tree in build/.
lumora_build() {
  local top
  top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local build="${LUMORA_BUILD_DIR:-$top/build}"
  export CCACHE_BASEDIR="$top"
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMORA_BUILD_TYPE:-Release}"
  fi
  cmake --build "$build" -- -j"$(nproc)"
}
