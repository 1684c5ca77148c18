#!/bin/sh
# Builds the Debian package markhall_<version>_<arch>.deb: the program folder as the build
# makes it (build/dist/markdesk) under /opt/markhall, the launcher usr/bin/markhall, desktop
# entries, icons, AppStream metadata and manual pages from packaging/. Depends is computed by
# dpkg-shlibdeps from the programs and the library in the folder.
#
#   scripts/package.sh [--out DIR]      (the package goes to DIR, build/ when not given)
#
# BUILD_DIR (build) is reused when it is a Release, RelWithDebInfo or MinSizeRel build of the
# whole tree; otherwise a Release build of the programs alone is made in build-release.
set -eu
caller=$PWD
cd "$(dirname "$0")/.."

die() {
    echo "package.sh: $*" >&2
    exit 1
}

out=build
while [ $# -gt 0 ]; do
    case "$1" in
    --out)
        [ $# -ge 2 ] || die "--out needs a folder"
        case "$2" in
        /*) out=$2 ;;
        *) out=$caller/$2 ;;
        esac
        shift 2
        ;;
    *)
        echo "usage: scripts/package.sh [--out DIR]" >&2
        exit 2
        ;;
    esac
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt" 2>/dev/null; }

build=${BUILD_DIR:-build}
case "$(cache_value CMAKE_BUILD_TYPE "$build")/$(cache_value MARKHALL_ONLY "$build")" in
Release/ | RelWithDebInfo/ | MinSizeRel/) ;;
*)
    build="build-release"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARKHALL_TESTS=OFF \
        -DMARKHALL_BENCH=OFF -DMARKHALL_FUZZ=OFF -DMARKHALL_ONLY=
    ;;
esac
cmake --build "$build" -j "${JOBS:-$(nproc)}"

folder=$build/dist/markdesk
for f in markdesk xlsconv barsheet rdrprobe libreaderio.so dsp_test/calbench; do
    [ -f "$folder/$f" ] || die "$folder/$f is missing: the build did not make the whole program folder"
done

version=$(cache_value CMAKE_PROJECT_VERSION "$build")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"
logged=$(sed -n '1s/^markhall (\([^)]*\)).*/\1/p' packaging/changelog)
[ "$logged" = "$version" ] ||
    die "packaging/changelog begins with $logged, the project is $version: add an entry for it"
arch=$(dpkg --print-architecture)
deb=markhall_${version}_${arch}.deb

stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT INT TERM
# dpkg-shlibdeps wants a source tree with debian/control and the package's files in
# debian/<package>/; the stage is laid out so.
mkdir -p "$stage/src/debian"
printf 'Source: markhall\n\nPackage: markhall\nArchitecture: any\n' >"$stage/src/debian/control"
root=$stage/src/debian/markhall
mkdir -p "$root/opt/markhall"
chmod 0755 "$root"

# The folder as built, whatever it holds. The launcher reads the names line by line.
if [ -n "$(cd "$folder" && find . -name '*[\\
]*')" ]; then
    die "a file name in $folder holds a backslash or a line break"
fi
cp -R -- "$folder/." "$root/opt/markhall/"

# Programs and the reader library lose their debug information; shared objects keep only the
# symbols others bind to.
find "$root/opt/markhall" -type f | while IFS= read -r f; do
    [ "$(od -An -tx1 -N4 -- "$f" | tr -d ' \n')" = 7f454c46 ] || continue
    case "$f" in
    *.so | *.so.*) strip --remove-section=.comment --remove-section=.note --strip-unneeded -- "$f" ;;
    *) strip --remove-section=.comment --remove-section=.note -- "$f" ;;
    esac
    if readelf -d -- "$f" | grep -qE '\((RPATH|RUNPATH)\)'; then
        die "$f carries a library search path"
    fi
done

install -D -m 0755 packaging/markhall "$root/usr/bin/markhall"
for f in packaging/applications/*.desktop; do
    install -D -m 0644 "$f" "$root/usr/share/applications/$(basename "$f")"
done
for f in packaging/icons/*.svg; do
    install -D -m 0644 "$f" "$root/usr/share/icons/hicolor/scalable/apps/$(basename "$f")"
done
date=$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)
isodate=$(date -u -d "$date" +%Y-%m-%d)
mkdir -p "$root/usr/share/metainfo"
for f in packaging/metainfo/*.xml; do
    sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$isodate/" "$f" >"$root/usr/share/metainfo/$(basename "$f")"
done
mkdir -p "$root/usr/share/man/man1"
for f in packaging/man/*.1; do
    gzip -9n <"$f" >"$root/usr/share/man/man1/$(basename "$f").gz"
done
mkdir -p "$root/usr/share/doc/markhall" "$root/usr/share/lintian/overrides"
cp packaging/copyright "$root/usr/share/doc/markhall/copyright"
gzip -9n <packaging/changelog >"$root/usr/share/doc/markhall/changelog.gz"
cp packaging/lintian-overrides "$root/usr/share/lintian/overrides/markhall"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -perm -u+x -exec chmod 0755 {} +
find "$root" -type f ! -perm -u+x -exec chmod 0644 {} +
find "$root" -type f \( -name '*.so' -o -name '*.so.*' \) -exec chmod 0644 {} +

elves=$stage/elves
(cd "$stage/src" && find debian/markhall/opt/markhall -type f) | while IFS= read -r f; do
    [ "$(od -An -tx1 -N4 -- "$stage/src/$f" | tr -d ' \n')" = 7f454c46 ] && printf '%s\n' "$f"
done >"$elves"
[ -s "$elves" ] || die "no program found in $folder"
mkdir -p "$root/DEBIAN"
depends=$(
    cd "$stage/src"
    sed 's/^/-e/' "$elves" | tr '\n' '\0' | xargs -0 dpkg-shlibdeps -O --warnings=7 |
        sed -n 's/^shlibs:Depends=//p'
)
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependency"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" packaging/control.in >"$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out/$deb" >/dev/null
echo "$out/$deb"
