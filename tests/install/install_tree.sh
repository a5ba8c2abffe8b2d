#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a
# user, and checks the tree: exactly the expected files in their standard
# places, icons of the sizes their folders name, the program running from
# there, the desktop entry and the AppStream metainfo valid, and a manual page
# that renders without warnings and describes every option of --help.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_tree: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli man groff readelf; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
id=io.selvane.Selvane
sizes="16 22 24 32 48 64 128 256"

expected=(bin/selvane share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/icons/hicolor/scalable/apps/$id.svg share/man/man1/selvane.1.gz share/doc/selvane/copyright)
for size in $sizes; do expected+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the expected ones (< expected, > installed)"

for size in $sizes; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
                  awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$w $h" = "$size $size" ] || fail "$png is ${w}x$h"
done

# The program runs from the prefix and points nowhere into the build.
version=$("$prefix/bin/selvane" --version | head -n1)
[[ $version =~ ^selvane\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"
grep -q "<release version=\"${version#selvane }\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo's release is not ${version#selvane }"
dynamic=$(readelf -d "$prefix/bin/selvane")
[[ $dynamic != *"$build"* ]] || fail "the installed program's library path names the build tree"

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "the desktop entry's icon is not $id"
# The metainfo, its launchable desktop entry and its icon, as a software centre reads them.
appstreamcli validate-tree --no-net "$prefix" >"$tmp/appstream.log" 2>&1 || {
  cat "$tmp/appstream.log" >&2
  fail "appstreamcli validate-tree refused $prefix"
}

page=$prefix/share/man/man1/selvane.1.gz
warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
rendered=$(MANWIDTH=100 MANPAGER=cat man -l "$page" 2>&1 | col -bx)
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS"; do
  grep -qx "$heading" <<<"$rendered" || fail "the manual page has no $heading section"
done
grep -q "^ *${version}  *.*SELVANE(1)\$" <<<"$rendered" || fail "the manual page's footer does not name $version"
described=$(grep -oE '^  (--[a-z-]+|SELVANE_[A-Z_]+)' <<<"$("$prefix/bin/selvane" --help)")
[ "$(wc -w <<<"$described")" -ge 10 ] || fail "--help lists fewer than ten options and variables: $described"
for word in $described; do
  grep -qE "^ +$word( |\$)" <<<"$rendered" || fail "the manual page does not describe $word"
done
echo "install_tree: ${#expected[@]} files under $prefix, all checks passed"
