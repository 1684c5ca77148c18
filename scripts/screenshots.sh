#!/bin/sh
# Remakes the pictures of the README's walk-through (docs/screens/): the headless road of the
# demo examination, then a picture of every screen over its data and the first page of two
# print-outs.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
WORK="$PWD/build/screens"
SHOTS="$PWD/docs/screens"
rm -rf "$WORK"
mkdir -p "$WORK" "$SHOTS"
cp -a build/dist/markdesk "$WORK/markdesk"
QT_QPA_PLATFORM=offscreen build/bin/demoroad --program "$WORK/markdesk" --out "$WORK/out" \
    --readersim build/bin/readersim --screenshots "$SHOTS" >"$WORK/road.log"
first() { ls "$WORK/out"/*"$1"*.pdf | head -n 1; }
pdftoppm -r 60 -png -singlefile -f 1 -l 1 "$(first dkz)" "$SHOTS/08-score-sheet"
pdftoppm -r 60 -png -singlefile -f 1 -l 1 "$(first td4)" "$SHOTS/09-echelon-list"
# The item analysis's last page: the end of its table with both charts.
stfx="$(first 试题分析)"
pages=$(pdfinfo "$stfx" | sed -n 's/^Pages: *//p')
pdftoppm -r 80 -png -singlefile -f "$pages" -l "$pages" "$stfx" "$SHOTS/10-item-analysis-pdf"
ls "$SHOTS"
