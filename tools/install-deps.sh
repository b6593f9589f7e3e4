#!/usr/bin/env bash
# Installs the Debian packages this project builds, tests and runs with,
# skipping those already installed.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libasound2-dev libx11-dev libpng-dev libchafa-dev libsndfile1-dev zlib1g-dev
  console-setup-linux
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool tmux sox
  help2man imagemagick man-db desktop-file-utils dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
