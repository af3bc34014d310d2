#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample game need (only what is missing).
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config clang libclang-rt-dev llvm
  libsdl2-dev libpng-dev zlib1g-dev libjpeg-dev
  libogg-dev libvorbis-dev libmpg123-dev libmp3lame-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libsqlite3-dev sqlite3
  xvfb
  libgl1-mesa-dri libegl-mesa0 libgles2 libegl1
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb
  openbox
  libxtst6
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
