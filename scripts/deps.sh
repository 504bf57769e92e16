#!/usr/bin/env bash
# Installs the Debian packages the system needs to build, run and test,
# when any is missing. Run as root (or with sudo available).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n libgl-dev
  nettle-dev libfreexl-dev libxlsxwriter-dev libshp-dev libminizip-dev
  libsqlite3-dev sqlite3
  libgtest-dev libbenchmark-dev
  fonts-noto-cjk fonts-hanazono poppler-utils python3
  postgresql libpq-dev pgbouncer
  ccache
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
