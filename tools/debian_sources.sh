#!/usr/bin/env bash
# Fetches Debian's own source packages and unpacks each one's upstream tarball into WORK/src/PKG,
# for the libraries ./browser and ./windows build themselves. A private apt configuration with a
# deb-src line is used: the machine's own sources stay as they are and no root is needed.
# Usage: tools/debian_sources.sh WORK PKG...
set -euo pipefail
work="$1"
shift
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
cat > "$work/apt/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User="$(id -un)")
apt-get "${apt_opts[@]}" -qq update
cd "$work/src"
for p in "$@"; do
  apt-get "${apt_opts[@]}" -qq source --download-only "$p" >/dev/null
  mkdir -p "$p"
  tar -xf "$(ls "${p}"_*.orig.tar.* | head -1)" -C "$p" --strip-components=1
done
