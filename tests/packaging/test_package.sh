#!/bin/sh
# The package as a school installs it: scripts/package.sh builds it, lintian checks it, it is
# unpacked into a temporary root and its launcher is started there under xvfb-run with a
# temporary home (installed.sh).
set -eu
cd "$(dirname "$0")/../.."

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf -- "$work"' EXIT INT TERM

start=$(date +%s)
deb=$(scripts/package.sh --out "$work" | tail -n 1)
echo "built $(basename "$deb") in $(($(date +%s) - start)) s: $(du -k "$deb" | cut -f1) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "lintian:"
lintian --fail-on error --display-info "$deb" || fail "lintian reports an error"

# Removing the package must leave the users' folders alone: no maintainer script at all.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "control archive holds $control"

dpkg-deb -x "$deb" "$work/root"
for f in "$work"/root/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" || fail "$f"
done
for f in "$work"/root/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net --explain "$f" >"$work/appstream.log" 2>&1 ||
        { cat "$work/appstream.log"; fail "$f"; }
done
for f in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$f: $warnings"
done

unset QT_QPA_PLATFORM MARKHALL_HOME
xvfb-run -a -s "-screen 0 1280x1024x24" tests/packaging/installed.sh "$work/root" "$work" "${BUILD_DIR:-build}/bin/readersim"
echo "package test passed"
