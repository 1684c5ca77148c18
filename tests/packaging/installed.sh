#!/bin/sh
# Runs inside an X display: the launcher of an unpacked package ($1) with a temporary home in
# $2, the reader simulator ($3) on port 1 as the tests make it. Checks the first start, that
# markdesk opens its window and calbench finds the reader, then an upgrade over a folder whose
# user changed tables, a format and a layout.
set -eu
root=$1
work=$2
readersim=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export HOME="$work/home"
export READER_PORT_DIR="$work/ports"
export PRINT_TO_PDF_DIR="$work/prints"
mkdir -p "$HOME" "$READER_PORT_DIR" "$PRINT_TO_PDF_DIR"
folder=$HOME/Markhall
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

# A mapped top-level window of the display by its name (Qt's hidden helper windows have no class).
has_window() { xwininfo -root -tree | grep -qF "\"$1\": (\""; }
# A message box: a window of that name narrower than any main window of the suite.
has_box() {
    xwininfo -root -tree | grep -F "\"$1\": (\"" |
        awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, "x"); if (g[1] + 0 < 600) found = 1 } } END { exit !found }'
}
# Waits up to 30 s for a check (has_window or has_box) to hold for a name.
wait_for() {
    i=0
    while [ $i -lt 150 ]; do
        "$1" "$2" && return 0
        i=$((i + 1))
        sleep 0.2
    done
    return 1
}
wait_window() { wait_for has_window "$1"; }
wait_box() { wait_for has_box "$1"; }
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

start_sim() {
    "$readersim" --port 1 >"$work/readersim.log" 2>&1 &
    sim=$!
    pids="$pids $sim"
    i=0
    until grep -q '^ready' "$work/readersim.log"; do
        i=$((i + 1))
        [ $i -lt 50 ] || fail "readersim did not start: $(cat "$work/readersim.log")"
        sleep 0.1
    done
}

# A mistyped MARKHALL_HOME over someone's files is refused, and nothing lands in it.
mkdir -p "$work/notes"
echo letter >"$work/notes/letter.txt"
if MARKHALL_HOME="$work/notes" "$root/usr/bin/markhall" >"$work/refused.log" 2>&1; then
    fail "the launcher took over a folder that holds no program folder"
fi
[ "$(ls -A "$work/notes")" = letter.txt ] || fail "the launcher wrote into a foreign folder"

# First start: the folder is made and markdesk opens its main window.
start_sim
"$root/usr/bin/markhall" >"$work/first.log" 2>&1 &
app=$!
pids="$pids $app"
wait_window Markhall || fail "markdesk opened no window: $(cat "$work/first.log")"
stop "$app"
for f in markdesk libreaderio.so xlsconv data/mrz.dbf gsk/gsk.dbf dsp_test/calbench .dist/markdesk; do
    [ -e "$folder/$f" ] || fail "the first start made no $folder/$f"
done
cmp -s "$root/opt/markhall/gsk/gsk.dbf" "$folder/gsk/gsk.dbf" || fail "gsk.dbf differs from the installed one"
echo "first start: $folder made, markdesk window open"

# calbench finds the simulated reader on its port: no box saying the port is not connected
# (the box carries the main window's title, so it is told apart by its size).
"$root/usr/bin/markhall" calbench >"$work/calbench.log" 2>&1 &
app=$!
pids="$pids $app"
wait_window 标定测试程序 || fail "calbench opened no window: $(cat "$work/calbench.log")"
sleep 2
! has_box 标定测试程序 || fail "calbench did not find the reader simulator"
stop "$app"
tr -d '\r' <"$folder/dsp_test/commprot.txt" | grep -qx 1 || fail "calbench kept no port 1"
stop "$sim"
# Without the simulator the same start shows the box: the check above can tell.
"$root/usr/bin/markhall" calbench >"$work/calbench2.log" 2>&1 &
app=$!
pids="$pids $app"
wait_box 标定测试程序 || fail "calbench without a reader showed no message"
stop "$app"
echo "calbench found the reader simulator on port 1"

# The user works: a changed table, a new table, a changed format and a changed layout.
mine=$(cd "$folder/report" && find . -name '*.json' | LC_ALL=C sort | sed -n '1s|^\./||p')
theirs=$(cd "$folder/report" && find . -name '*.json' | LC_ALL=C sort | sed -n '2s|^\./||p')
echo "user's" >>"$folder/data/mrz.dbf"
echo "user's" >"$folder/data/cj.dbf"
echo "user's" >>"$folder/gsk/fmt60.dbf"
echo "user's" >>"$folder/report/$mine"
cp "$folder/data/mrz.dbf" "$work/mrz.user"
cp "$folder/gsk/fmt60.dbf" "$work/fmt60.user"
cp "$folder/report/$mine" "$work/layout.user"

# A newer package: a rebuilt program, new copies of the same table, format and layout, a new
# copy of a layout the user left alone, and a layout and a format that were not there before.
cp -a "$root" "$work/root2"
new=$work/root2/opt/markhall
echo >>"$new/markdesk"
for f in data/mrz.dbf gsk/fmt60.dbf "report/$mine" "report/$theirs"; do
    echo "package's" >>"$new/$f"
done
echo '{}' >"$new/report/a4new.json"
cp "$new/gsk/fmt60.dbf" "$new/gsk/fmtnew.dbf"
cp "$new/data/mrz.dbf" "$new/data/extra.dbf"

# Started from the new place through a link on PATH, as a desktop entry would.
mkdir -p "$work/bin"
ln -s "$work/root2/usr/bin/markhall" "$work/bin/markhall"
PATH="$work/bin:$PATH" markhall markdesk >"$work/upgrade.log" 2>&1 &
app=$!
pids="$pids $app"
wait_window Markhall || fail "markdesk opened no window after the upgrade: $(cat "$work/upgrade.log")"
stop "$app"

cmp -s "$folder/data/mrz.dbf" "$work/mrz.user" || fail "the upgrade replaced the user's data/mrz.dbf"
[ "$(cat "$folder/data/cj.dbf")" = "user's" ] || fail "the upgrade touched data/cj.dbf"
cmp -s "$folder/gsk/fmt60.dbf" "$work/fmt60.user" || fail "the upgrade replaced the user's gsk/fmt60.dbf"
cmp -s "$folder/report/$mine" "$work/layout.user" || fail "the upgrade replaced the user's report/$mine"
for f in markdesk "report/$theirs" report/a4new.json gsk/fmtnew.dbf data/extra.dbf; do
    cmp -s "$folder/$f" "$new/$f" || fail "the upgrade did not bring the new $f"
done
cmp -s "$folder/.dist/report/$mine" "$new/report/$mine" || fail "the new copy of report/$mine is not kept aside"
grep -q "kept your changed report/$mine" "$work/upgrade.log" || fail "the kept layout was not reported"
echo "upgrade: kept data/mrz.dbf, gsk/fmt60.dbf and report/$mine; brought markdesk, report/$theirs and the new files"

# start PACKAGE-ROOT LOG: markdesk through the launcher of that package, until its window opens.
start_markdesk() {
    "$1/usr/bin/markhall" >"$2" 2>&1 &
    app=$!
    pids="$pids $app"
    wait_window Markhall || fail "markdesk opened no window: $(cat "$2")"
    stop "$app"
}

# Another package changes the table it brought last time: a table of data/ stays the user's
# even where the user never changed it. A hand-made copy of the old folder, never seen by the
# launcher, gets the new programs and keeps everything else it holds.
cp -a "$work/root2" "$work/root3"
newer=$work/root3/opt/markhall
echo "package's" >>"$newer/data/extra.dbf"
echo >>"$newer/markdesk"
cp "$folder/data/extra.dbf" "$work/extra.before"
start_markdesk "$work/root3" "$work/upgrade2.log"
cmp -s "$folder/data/extra.dbf" "$work/extra.before" || fail "the upgrade replaced data/extra.dbf"
cmp -s "$folder/markdesk" "$newer/markdesk" || fail "the second upgrade did not bring markdesk"

cp -R "$root/opt/markhall" "$work/handmade"
echo "user's" >>"$work/handmade/report/$theirs"
cp "$work/handmade/report/$theirs" "$work/layout.hand"
MARKHALL_HOME="$work/handmade" start_markdesk "$work/root3" "$work/adopt.log"
cmp -s "$work/handmade/markdesk" "$newer/markdesk" || fail "the hand-made folder did not get the new markdesk"
cmp -s "$work/handmade/report/$theirs" "$work/layout.hand" || fail "the hand-made folder lost its report/$theirs"
cmp -s "$work/handmade/report/a4new.json" "$newer/report/a4new.json" || fail "the hand-made folder did not get the new layout"
echo "second upgrade kept data/extra.dbf; a hand-made folder got the new programs and kept its layout"
