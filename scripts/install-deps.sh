#!/usr/bin/env bash
# Installs everything Penwick needs to build, run and test on Debian 12.
# Safe to run again: apt-get and npm ci only do work when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libxtst-dev libxfixes-dev libxrandr-dev libxcb1-dev
  libsecret-1-dev libcurl4-openssl-dev libasio-dev nlohmann-json3-dev
  libsodium-dev libspdlog-dev libfmt-dev libbrotli-dev brotli libcpp-httplib-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-19 libclang-rt-19-dev
  nodejs
  xvfb xauth dbus dbus-x11 gnome-keyring openbox xdotool x11-utils x11-xserver-utils x11-xkb-utils xcompmgr imagemagick
  minisign openssl curl procps psmisc
  fonts-dejavu-core librsvg2-bin libgtk-3-bin trayer chromium libnss3-tools linux-perf
  python3 xclip libsecret-tools iproute2
  g++-mingw-w64-x86-64-posix wine64 wine
  xterm xfce4-settings
  libwayland-dev libwayland-bin libxkbcommon-dev libgtk-layer-shell-dev
  sway wtype wl-clipboard grim xdg-desktop-portal
  at-spi2-core libatspi2.0-dev mousepad emacs-gtk
  kwin-x11 xfwm4 i3-wm metacity fluxbox icewm
)

# One query for all of them: a package it does not list as installed is
# missing. dpkg-query fails when it knows a name not at all (as on a new
# machine), which is an answer here, not an error.
installed=$({ dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true; } | awk '/ install ok installed$/ { print $1 }')
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f ui/package-lock.json ]; then
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    echo "installing the page's npm packages (npm ci)"
    # Without a terminal npm shows no progress bar: say every 10 s that it is
    # still at work, so a slow download does not look like a hang.
    beat=""
    if [ ! -t 2 ]; then
      started=$SECONDS
      (while sleep 10; do echo "  npm ci still installing ($((SECONDS - started)) s)"; done) & beat=$!
    fi
    rc=0; (cd ui && npm ci --no-audit --no-fund --prefer-offline) || rc=$?
    [ -z "$beat" ] || kill "$beat" 2>/dev/null || true
    [ "$rc" -eq 0 ] || exit "$rc"
  fi
fi
