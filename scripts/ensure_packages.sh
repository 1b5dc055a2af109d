#!/usr/bin/env bash
# Installs the Debian 12 packages the whole system needs, once: a second run installs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev libqt6opengl6-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-documentation-tools libqt6sql6-sqlite
  libopenscenegraph-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavdevice-dev libavfilter-dev ffmpeg
  libboost-all-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
  fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri libglu1-mesa-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  # Automatic updates, or another build setting up at the same time, may hold the package
  # manager's lock: wait up to ten minutes for it instead of giving up at once.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y \
    --no-install-recommends "${missing[@]}"
fi
