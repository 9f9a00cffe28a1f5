#!/bin/sh
# Installs the build into scratch places, with --prefix and with DESTDIR, and
# checks what lands there: exactly the expected files, a desktop entry and a
# man page that their validators accept (when those are installed), and a page
# that describes every option the installed binary's --help prints.
#
# usage: tests/install_check.sh BUILD_DIR
set -u
build=${1:?usage: install_check.sh BUILD_DIR}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
failed=0
fail() { echo "install_check: $*" >&2; failed=1; }

cat >"$tmp/expected" <<'LIST'
bin/graytop
share/applications/graytop.desktop
share/doc/graytop/README.md
share/icons/hicolor/48x48/apps/graytop.png
share/icons/hicolor/scalable/apps/graytop.svg
share/man/man1/graytop.1
LIST

# The two ways a packager installs: a prefix, or a fixed prefix under DESTDIR.
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
DESTDIR=$tmp/dest cmake --install "$build" --prefix /usr >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
for root in "$tmp/prefix" "$tmp/dest/usr"; do
    (cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/found"
    diff -u "$tmp/expected" "$tmp/found" || fail "installed files under $root differ"
done
root=$tmp/dest/usr
[ -z "$(find "$tmp/dest" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "DESTDIR holds more than usr/"
[ -x "$root/bin/graytop" ] || fail "bin/graytop is not executable"

entry=$root/share/applications/graytop.desktop
page=$root/share/man/man1/graytop.1
if command -v desktop-file-validate >/dev/null 2>&1; then
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
else
    echo "install_check: desktop-file-validate not installed, entry not validated"
fi
if command -v groff >/dev/null 2>&1; then
    out=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
    [ -z "$out" ] || fail "groff -man -ww -z: $out"
else
    echo "install_check: groff not installed, page not checked"
fi
if command -v man >/dev/null 2>&1; then
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed"
    [ -z "$out" ] || fail "man --warnings: $out"
fi

# Every option of --help must head an item of the page's OPTIONS section.
"$root/bin/graytop" --help >"$tmp/help" 2>&1 || fail "graytop --help failed"
awk '/^\.SH/ { in_options = ($2 == "OPTIONS") }
     in_options && previous == ".TP" { print }
     { previous = $0 }' "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g' >"$tmp/items"
options=$(grep -o -- '--[a-z][a-z-]*' "$tmp/help" | sort -u)
[ -n "$options" ] || fail "no options found in --help"
for option in $options; do
    grep -q -E -- "(^|[ \"])$option([ \",=]|\$)" "$tmp/items" ||
        fail "option $option of --help has no item in the man page's OPTIONS"
done

exit $failed
