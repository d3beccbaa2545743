#!/usr/bin/env bash
# Installs everything the build, tests and demo need on a fresh Debian
# machine, and generates the ja_JP.UTF-8 locale. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  googletest wine wine64 xvfb twm x11-apps x11-utils xdotool imagemagick
  unixodbc libsqliteodbc tdsodbc freetds-bin python3 sqlite3 fonts-ipafont-gothic locales time git
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! locale -a | grep -qi '^ja_JP\.utf-\?8$'; then
  sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen
fi
