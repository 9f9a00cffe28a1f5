#!/bin/sh
# Installs the Debian packages that building, testing and running graytop need.
# Idempotent: asks dpkg first and calls apt-get only for what is missing.
set -eu

PACKAGES="g++ clang libclang-rt-dev cmake ninja-build make pkg-config libx11-dev libxtst-dev \
libxft-dev libfontconfig-dev libfribidi-dev fonts-dejavu-core \
libgtest-dev libgmock-dev libbenchmark-dev xvfb xfonts-base xauth \
xdotool xclip x11-utils x11-apps zlib1g-dev libpng-dev \
groff-base man-db desktop-file-utils dpkg-dev file lintian \
openbox prometheus prometheus-node-exporter"

missing=""
for p in $PACKAGES; do
    if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "bootstrap: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
