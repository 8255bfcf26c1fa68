#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the window need.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libyaml-cpp-dev libinih-dev libcsv-dev
  qt6-base-dev qt6-translations-l10n libgl-dev fonts-dejavu-core fonts-urw-base35
  xvfb xauth xdotool
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  python3 python3-pyvisa poppler-utils
  libsqlite3-dev libpq-dev postgresql openssl
  locales tzdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The desktops the tests run the program under: numbers must not follow
# their decimal comma.
for locale in ru_RU de_DE; do
  if ! locale -a 2>/dev/null | grep -qx "${locale}.utf8"; then
    echo "Making the locale ${locale}.UTF-8"
    $SUDO localedef -i "$locale" -f UTF-8 "${locale}.UTF-8"
  fi
done
