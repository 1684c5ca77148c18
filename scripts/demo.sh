#!/bin/sh
# Runs the suite on the reader simulator with demo data: a fresh copy of the program folder,
# readersim on a pseudo-terminal, then markdesk. Without a display it runs under xvfb-run.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

DEMO="build/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO"
cp -a build/dist/markdesk "$DEMO/markdesk"
export READER_PORT_DIR="$PWD/$DEMO/ports"
mkdir -p "$READER_PORT_DIR"

SIM_PID=""
if [ -x build/bin/readersim ]; then
    SIM="build/bin/readersim"
    "$SIM" --port 1 --deck install/demo/deck.txt &
    SIM_PID=$!
    echo 1 > "$DEMO/markdesk/commprot.txt"
    echo 1 > "$DEMO/markdesk/dsp_test/commprot.txt" 2>/dev/null || true
fi
cleanup() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

RUN=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    RUN="xvfb-run -a -s -screen\ 0\ 1280x1024x24"
    echo "no display: running under xvfb-run"
fi
if [ -x "$DEMO/markdesk/markdesk" ]; then
    (cd "$DEMO/markdesk" && $RUN ./markdesk) || true
else
    echo "markdesk is not built yet; the demo program folder is in $DEMO/markdesk"
fi
