#!/bin/sh
# Installs the build into scratch places, with --prefix and with DESTDIR, and
# checks what lands there: exactly the expected files, a desktop entry and a
# man page that their validators accept (when those are installed), a page
# that describes every option the installed binary's --help prints, the
# documents Debian asks for (the page and the changelog compressed with
# gzip -9n, a machine-readable copyright file), and a Debian package of them
# in which lintian finds no error.
#
# usage: tests/install_check.sh BUILD_DIR
set -u
build=${1:?usage: install_check.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
failed=0
fail() { echo "install_check: $*" >&2; failed=1; }

cat >"$tmp/expected" <<'LIST'
bin/graytop
lib/systemd/system/graytop.service
share/applications/graytop.desktop
share/doc/graytop/README.md
share/doc/graytop/changelog.Debian.gz
share/doc/graytop/copyright
share/doc/graytop/graytop.rules.yml
share/icons/hicolor/48x48/apps/graytop.png
share/icons/hicolor/scalable/apps/graytop.svg
share/man/man1/graytop.1.gz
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
docs=$root/share/doc/graytop

# gzip -9n: the maximum compression flag (XFL 2), no file name (FLG bit 3)
# and no time stamp (MTIME 0), so every build gives the same bytes.
for gz in "$root/share/man/man1/graytop.1.gz" "$docs/changelog.Debian.gz"; do
    header=$(od -A n -t u1 -N 10 "$gz" | tr -s ' ' | sed 's/^ //; s/ $//')
    case $header in
        "31 139 8 0 0 0 0 0 2 "*) ;;
        *) fail "$gz is not compressed with gzip -9n (header $header)" ;;
    esac
done
page=$tmp/graytop.1
gzip -d -c "$root/share/man/man1/graytop.1.gz" >"$page" || fail "the man page does not decompress"
cmp -s "$page" "$source_dir/docs/graytop.1" || fail "the installed man page is not docs/graytop.1"

# The copyright file: Debian's machine-readable format, every file under the
# project's licence, whose text is the one in LICENSE.
copyright=$docs/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright does not begin with the machine-readable format's Format line"
awk '/^Files: \*$/ { files = 1 } files && /^License: Expat$/ { found = 1 } END { exit !found }' "$copyright" ||
    fail "copyright does not give every file the Expat (MIT) licence"
sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ //; s/^\.$//' | tr -s ' \n' ' ' >"$tmp/licence.deb"
sed -n '/^Permission/,$p' "$source_dir/LICENSE" | tr -s ' \n' ' ' >"$tmp/licence.tree"
cmp -s "$tmp/licence.deb" "$tmp/licence.tree" || fail "copyright's licence text is not LICENSE's"

# The changelog: one entry in Debian's format, for the version the binary says.
gzip -d -c "$docs/changelog.Debian.gz" >"$tmp/changelog" || fail "the changelog does not decompress"
version=$("$root/bin/graytop" --version | sed -n 's/^graytop //p')
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
    parsed=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version 2>&1) || fail "dpkg-parsechangelog: $parsed"
    [ "$parsed" = "$version" ] || fail "the changelog's version $parsed is not graytop's $version"
else
    echo "install_check: dpkg-parsechangelog not installed, changelog not parsed"
fi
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

# The service for node_exporter's textfile collector: the binary this install
# put in place, writing only the textfile folder, with /proc left whole and
# the tables kept out of the journal; systemd-analyze, where it is installed,
# finds nothing to say of it, its man page looked up in this install.
for unit_root in "$tmp/prefix" "$tmp/dest/usr"; do
    unit=$unit_root/lib/systemd/system/graytop.service
    case $unit_root in
        "$tmp/prefix") bin=$tmp/prefix/bin ;;
        *) bin=/usr/bin ;;
    esac
    for line in \
        "ExecStart=$bin/graytop --batch --refresh 15 --hide-kernel-threads --prometheus /var/lib/prometheus/node-exporter/graytop.prom" \
        "StandardOutput=null" "NoNewPrivileges=yes" "ProtectSystem=strict" \
        "ReadWritePaths=-/var/lib/prometheus/node-exporter" "CapabilityBoundingSet=" \
        "[Install]" "WantedBy=multi-user.target"; do
        grep -q -x -F -- "$line" "$unit" || fail "$unit lacks the line $line"
    done
    ! grep -q -E '^(ProtectProc=invisible|ProcSubset=pid|ReadWritePaths=.*[[:space:]])' "$unit" ||
        fail "$unit hides /proc or writes more than the textfile folder"
    [ "$(grep -c '^ExecStart=' "$unit")" = 1 ] || fail "$unit runs more than one command"
done
if command -v systemd-analyze >/dev/null 2>&1; then
    out=$(MANPATH=$tmp/prefix/share/man systemd-analyze verify "$tmp/prefix/lib/systemd/system/graytop.service" 2>&1) ||
        fail "systemd-analyze verify failed: $out"
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
    echo "install_check: systemd-analyze not installed, the unit not verified"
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

# The Debian package of these files, and what lintian says of it: errors
# fail, warnings are shown.
if command -v lintian >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1; then
    (cd "$build" && cpack -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1) ||
        { cat "$tmp/cpack.log"; fail "cpack failed"; }
    deb=$(ls "$tmp/package"/graytop_*.deb 2>/dev/null | head -n 1)
    if [ -n "$deb" ]; then
        # The text libraries are opened with dlopen, out of shlibdeps' sight;
        # Xlib is linked and comes from it.
        depends=$(dpkg-deb -f "$deb" Depends)
        for library in libxft2 libfontconfig1 libfribidi0 libx11-6 libc6; do
            printf '%s\n' "$depends" | tr ',' '\n' | grep -q -E "^ *$library( |\$)" ||
                fail "the package's Depends lacks $library: $depends"
        done
        lintian "$deb" >"$tmp/lintian" 2>/dev/null
        cat "$tmp/lintian"
        ! grep -q '^E:' "$tmp/lintian" || fail "lintian finds errors in the package"
    else
        fail "cpack wrote no package"
    fi
else
    echo "install_check: lintian or dpkg-shlibdeps not installed, package not checked"
fi

exit $failed
