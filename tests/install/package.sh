#!/usr/bin/env bash
# `make package` in a temporary folder: the Debian package holds the installed
# tree under /usr with a stripped program, carries the version the program
# prints, and depends on the libraries' packages (dpkg-shlibdeps) and on the
# fonts the program looks for.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

cpack -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack failed"
}
debs=("$tmp"/selvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no selvane_*.deb"
deb=${debs[0]}

version=$("$build/src/main/selvane" --version | head -n1)
[ "$(dpkg-deb --field "$deb" Version)" = "${version#selvane }" ] || fail "the package's version is not ${version#selvane }"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libgit2-1.5 libqt5gui5 libqt5dbus5 libkf5syntaxhighlighting5 libssh-4 libcurl4 libc6 \
              fonts-dejavu-core fonts-jetbrains-mono git; do
  grep -qE "(^|, |\| )$needed( |,|\$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$deb" "$tmp/root"
for f in usr/bin/selvane usr/share/applications/io.selvane.Selvane.desktop usr/share/metainfo/io.selvane.Selvane.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/io.selvane.Selvane.svg usr/share/man/man1/selvane.1.gz \
         usr/share/doc/selvane/copyright; do
  [ -f "$tmp/root/$f" ] || fail "the package lacks /$f"
done
sections=$(readelf -S "$tmp/root/usr/bin/selvane")
[[ $sections != *.debug_info* ]] || fail "the packaged program is not stripped"
[ "$("$tmp/root/usr/bin/selvane" --version | head -n1)" = "$version" ] || fail "the packaged program does not run"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, Depends: $depends"
