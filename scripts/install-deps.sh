#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages and the
# npm registry. Idempotent: a second run installs nothing new and is quick.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev
  qt6-svg-dev qt6-image-formats-plugins libxkbcommon-dev libgl-dev libfontconfig-dev
  libssl-dev openssl dbus-daemon zlib1g-dev libpng-dev libharfbuzz-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev qt6-translations-l10n
  fonts-noto-cjk fonts-noto-color-emoji fonts-noto-core fonts-material-design-icons-iconfont
  libxcb1-dev
  xvfb xauth xdotool x11-utils x11-apps
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A machine whose Node came from another source has node/npm without the Debian packages.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/#nodejs}"); missing=("${missing[@]/#npm}")
  missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f devservice/package-lock.json ]; then
  stamp=devservice/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s devservice/package-lock.json "$stamp"; then
    (cd devservice && npm ci --no-audit --no-fund --loglevel=error)
    cp devservice/package-lock.json "$stamp"
  fi
fi
