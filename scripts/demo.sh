#!/bin/sh
# Runs the suite on the reader simulator with demo data: a fresh copy of the program folder,
# readersim on a pseudo-terminal with the demo deck, then the chosen program (markdesk by
# default; calbench, rdrprobe or barsheet). Without a display it runs under xvfb-run.
# Print-outs go to PDF files in build/demo/prints unless PRINT_TO_PDF_DIR says otherwise.
#
# For markdesk the deck is the demo examination: two key cards and the cards of 300 pupils in six
# classes, with the name list (build/demo/markdesk/demo/names.xlsx) and the hand-marked scores
# (demo/subjective.xls) to import. --headless (and markdesk without a display) walks the whole
# road through the screens' logic and leaves every report in build/demo/out.
set -eu
cd "$(dirname "$0")/.."
HEADLESS=0
if [ "${1:-}" = "--headless" ]; then
    HEADLESS=1
    shift
fi
PROGRAM="${1:-markdesk}"
case "$PROGRAM" in
markdesk | calbench | rdrprobe | barsheet) ;;
*)
    echo "usage: scripts/demo.sh [--headless] [markdesk|calbench|rdrprobe|barsheet]" >&2
    exit 2
    ;;
esac
scripts/setup.sh

DEMO="$PWD/build/demo"
# The reports of an earlier run, with the tables and spreadsheets of its program folder, are kept
# in out-<date and time>; only the program folder and the ports start afresh.
if [ -d "$DEMO/out" ] || [ -d "$DEMO/markdesk/data" ]; then
    KEPT="$DEMO/out-$(date +%Y%m%d-%H%M%S)"
    if [ -d "$DEMO/out" ]; then mv "$DEMO/out" "$KEPT"; else mkdir -p "$KEPT"; fi
    if [ -d "$DEMO/markdesk/data" ]; then cp -a "$DEMO/markdesk/data" "$KEPT/data"; fi
    echo "the reports of the earlier run are kept in $KEPT"
fi
rm -rf "$DEMO/markdesk" "$DEMO/ports" "$DEMO/readersim.log"
mkdir -p "$DEMO/ports" "$DEMO/prints"
cp -a build/dist/markdesk "$DEMO/markdesk"
export READER_PORT_DIR="$DEMO/ports"
export PRINT_TO_PDF_DIR="${PRINT_TO_PDF_DIR:-$DEMO/prints}"

# The reader on port 1, for markdesk's library as for calbench.
echo 1 >"$DEMO/markdesk/commprot.txt"
echo 1 >"$DEMO/markdesk/dsp_test/commprot.txt"

DECK=install/demo/deck.txt
if [ "$PROGRAM" = markdesk ] && [ -x build/bin/demoroad ]; then
    if [ "$HEADLESS" = 1 ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
        echo "walking the road of the demo examination without a person"
        start=$(date +%s)
        build/bin/demoroad --program "$DEMO/markdesk" --out "$DEMO/out" --readersim build/bin/readersim
        echo "the road took $(($(date +%s) - start)) s; reports and spreadsheets are in $DEMO/out"
        exit 0
    fi
    build/bin/demoroad --program "$DEMO/markdesk" --out "$DEMO/out" --prepare
    DECK="$DEMO/markdesk/demo/deck.txt"
    echo "the demo examination: key cards and 300 answer cards in $DECK;"
    echo "import $DEMO/markdesk/demo/names.xlsx (考生信息录入及维护) and demo/subjective.xls (主观分录入)"
fi
build/bin/readersim --port 1 --deck "$DECK" >"$DEMO/readersim.log" 2>&1 &
SIM_PID=$!
cleanup() { kill "$SIM_PID" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
for _ in 1 2 3 4 5 6 7 8 9 10; do
    grep -q '^ready' "$DEMO/readersim.log" 2>/dev/null && break
    sleep 0.5
done
echo "reader simulator: $(cat "$DEMO/readersim.log")"

DIR="$DEMO/markdesk"
[ "$PROGRAM" = calbench ] && DIR="$DEMO/markdesk/dsp_test"
echo "starting $PROGRAM in $DIR; print-outs go to $PRINT_TO_PDF_DIR"
cd "$DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display: running under xvfb-run"
    xvfb-run -a -s "-screen 0 1280x1024x24" "./$PROGRAM" || true
else
    "./$PROGRAM" || true
fi
