#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need. Idempotent and
# quiet when everything is there already.
set -euo pipefail

packages=(
  make cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libsqlite3-dev libsdl2-dev libfreetype-dev libfontconfig-dev libicu-dev
  libpugixml-dev zlib1g-dev libminizip-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji fonts-symbola fonts-droid-fallback
  xvfb xdotool x11-apps librsvg2-bin
  imagemagick unzip time sqlite3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/setup-deps.sh: this machine has no apt-get/dpkg; install these (Debian names) yourself:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "tools/setup-deps.sh: these packages are missing and installing them needs root, but sudo is not" >&2
      echo "installed. As root, run:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
