#!/bin/sh
# The demo's road twice: its 300 cards through the reader simulator, then the same cards drawn as
# scanned pages and read through 扫描图像. cj and every report must come out the same.
#   scanned_road.sh BIN_DIR DIST_DIR
set -eu
bin=$1
dist=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program() {
    cp -r "$dist" "$work/$1"
    # Work tables of an earlier run of the build's folder are not part of an installation.
    rm -f "$work/$1"/*.dbf "$work/$1"/*.fpt
    for t in cj csk da daf xmk; do rm -f "$work/$1/data/$t.dbf"; done
}
program sim
program scan
export QT_QPA_PLATFORM=offscreen
"$bin/demoroad" --program "$work/sim" --out "$work/sim-out" --readersim "$bin/readersim" >"$work/sim.log" 2>&1 ||
    { cat "$work/sim.log"; echo "the simulator's road failed"; exit 1; }
"$bin/demoroad" --program "$work/scan" --out "$work/scan-out" --scanned "$work/pages" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; echo "the scanned road failed"; exit 1; }
grep -E '^(pages|subject)' "$work/scan.log"

status=0
# cj after its header's date of last update.
cmp -i 4 "$work/sim/data/cj.dbf" "$work/scan/data/cj.dbf" || { echo "cj differs"; status=1; }
(cd "$work/sim-out" && ls) >"$work/sim.files"
(cd "$work/scan-out" && ls) >"$work/scan.files"
diff "$work/sim.files" "$work/scan.files" || { echo "the reports are not the same files"; status=1; }
[ -s "$work/sim.files" ] || { echo "no reports"; status=1; }
while IFS= read -r f; do
    [ -f "$work/scan-out/$f" ] || continue
    case $f in
    *.pdf)
        # A PDF carries the time it was made: its text is compared.
        pdftotext -q "$work/sim-out/$f" "$work/a.txt"
        pdftotext -q "$work/scan-out/$f" "$work/b.txt"
        cmp -s "$work/a.txt" "$work/b.txt" || { echo "report $f differs"; diff "$work/a.txt" "$work/b.txt" | head -20; status=1; }
        ;;
    *)
        cmp -s "$work/sim-out/$f" "$work/scan-out/$f" || { echo "export $f differs"; status=1; }
        ;;
    esac
done <"$work/sim.files"
[ $status -eq 0 ] && echo "cj and $(wc -l <"$work/sim.files") reports the same"
exit $status
