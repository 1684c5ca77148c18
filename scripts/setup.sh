#!/bin/sh
# Installs the Debian packages the suite needs (build, runtime, test oracles),
# then configures and builds into build/, producing build/dist/markdesk/.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="
build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6opengl6-dev qt6-translations-l10n
libgl-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
fonts-wqy-microhei fonts-wqy-zenhei
python3 python3-xlrd python3-dbfread
libreoffice-calc-nogui libreoffice-base-drivers gnumeric
poppler-utils libzxing-dev
libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev libpoppler-qt6-dev libqpdf-dev libtiff-dev
cups cups-client cups-bsd printer-driver-cups-pdf
xvfb xauth x11-apps imagemagick socat
dpkg-dev lintian desktop-file-utils appstream x11-utils man-db
"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    # shellcheck disable=SC2086
    $SUDO apt-get install -y --no-install-recommends $missing
fi

# SKIP_BUILD=1: the packages only (the sanitizer run builds its own folder).
[ "${SKIP_BUILD:-0}" = "1" ] && exit 0

BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DMARKHALL_ONLY=
cmake --build build -j "$(nproc)"
