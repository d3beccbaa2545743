#!/usr/bin/env bash
# Installs everything the build, tests, demo and package need on a fresh
# Debian machine, and generates the ja_JP.UTF-8 locale. Safe to run again.
# (The tedious test installs its npm package into out/node itself; pytds,
# pyOpenSSL for its TLS, jTDS and a JDK serve the other client tests.)
# The x86 build runs under the 32-bit Wine and reaches the databases through
# the i386 unixODBC library and drivers, so the i386 architecture is added
# (the library only: unixODBC's tools exist for one architecture at a time).
set -euo pipefail
packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  googletest wine wine64 wine32:i386 fonts-wine xvfb twm x11-apps x11-utils xdotool imagemagick
  unixodbc libsqliteodbc tdsodbc libodbc2:i386 libsqliteodbc:i386 tdsodbc:i386
  freetds-bin python3 sqlite3 bc fonts-ipafont-gothic locales time git zip unzip
  python3-tds python3-openssl libjtds-java default-jdk-headless
)
# Node and npm for the tedious conformance test (tds-server/tests), from Debian
# unless the machine has them already.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  update=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$update" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi
if ! locale -a | grep -qix 'ja_JP\.utf-\?8'; then
  sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  # In a folder of its own, not in the locale archive: a process looks into
  # the archive once, so the shell that runs this setup (the demo's, the
  # tests') would not find a locale added there after it started.
  localedef --no-archive -c -i ja_JP -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8 ||
    [ $? = 1 ] # 1: written, with warnings about the definition
fi
