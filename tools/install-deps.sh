#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Brisca need, and only those
# that are missing, so a second run costs nothing. "--bench" adds the peer tools that the
# benchmarks compare against.
set -euo pipefail

packages=(
    g++ cmake ninja-build ccache pkg-config make python3
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev qt6-translations-l10n
    libjpeg62-turbo-dev libtiff-dev zlib1g-dev libjpeg-turbo-progs
    fonts-nanum libfontconfig-dev poppler-utils
    libsane-dev sane-utils
    libxcb1-dev xvfb
    libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
    qt6-multimedia-dev
    clang clang-tools libclang-rt-14-dev clang-format
)
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(graphicsmagick imagemagick libtiff-tools libvips-tools ffmpeg gimp)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
