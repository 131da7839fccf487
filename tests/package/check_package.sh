#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree into a temporary folder, checks the
# files it installs and its control fields, and runs the desktop validators and lintian on it.
# A validator that is not installed is skipped with a message; lintian errors fail the test.
#
# Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail

build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }

echo "== cpack"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
arch=$(dpkg --print-architecture)
deb="$work/out/quorrix_${version}_${arch}.deb"
[ -f "$deb" ] || {
    ls "$work/out"
    echo "FAIL: no $(basename "$deb")"
    exit 1
}

echo "== files"
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$work/files"
expected=(
    "./usr/bin/quorrix -> ../lib/quorrix/quorrix"
    "./usr/bin/quorrix-cli -> ../lib/quorrix/quorrix-cli"
    ./usr/lib/quorrix/quorrix
    ./usr/lib/quorrix/quorrix-cli
    ./usr/lib/quorrix/HAND-M.CUR
    ./usr/lib/quorrix/drag.ico
    ./usr/lib/quorrix/x/o.cjs
    ./usr/lib/quorrix/x/o-dark.cjs
    ./usr/share/quorrix/translations/quorrix_de.qm
    ./usr/share/quorrix/translations/quorrix_fr.qm
    ./usr/share/applications/quorrix.desktop
    ./usr/share/metainfo/com.example.Quorrix.metainfo.xml
    ./usr/share/mime/packages/quorrix.xml
    ./usr/share/icons/hicolor/scalable/apps/quorrix.svg
    ./usr/share/icons/hicolor/scalable/mimetypes/application-x-quorrix-classic.svg
    ./usr/share/icons/hicolor/scalable/mimetypes/application-x-quorrix-strong.svg
    ./usr/share/man/man1/quorrix.1.gz
    ./usr/share/man/man1/quorrix-cli.1.gz
    ./usr/share/bash-completion/completions/quorrix-cli
    ./usr/share/doc/quorrix/copyright
    ./usr/share/doc/quorrix/changelog.Debian.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quorrix.png")
done
for path in "${expected[@]}"; do
    grep -qxF -- "$path" "$work/files" || fail "missing $path"
done
grep -q '^\./usr/lib/quorrix/Samples/.' "$work/files" || fail "no sample files"
# Nothing of the build or the tests is packed.
if grep -E 'test_|bench_|quorrix-icons|quorrix-screenshot|\.a$' "$work/files"; then
    fail "build or test files in the package"
fi

echo "== control"
dpkg-deb -f "$deb" Package Version Architecture Section Homepage Depends Maintainer Description >"$work/control"
cat "$work/control"
grep -qx "Version: $version" "$work/control" || fail "version"
grep -qx "Section: utils" "$work/control" || fail "section"
grep -q '^Homepage: https://' "$work/control" || fail "homepage"
# Computed from the binaries: the C library and Qt's widgets library at least.
grep -q '^Depends:.*libc6' "$work/control" || fail "Depends lacks libc6"
grep -q '^Depends:.*libqt6widgets6' "$work/control" || fail "Depends lacks libqt6widgets6"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for exe in quorrix quorrix-cli; do
    file "$root/usr/lib/quorrix/$exe" | grep -q ', stripped' || fail "$exe is not stripped"
done
for gz in usr/share/doc/quorrix/changelog.Debian.gz usr/share/man/man1/quorrix.1.gz; do
    gzip -t "$root/$gz" || fail "$gz is not gzip"
done
# The packed program runs through its link on the PATH (it finds its folder through the link).
"$root/usr/bin/quorrix-cli" --help >/dev/null || fail "the packed quorrix-cli does not run"
# The window's program answers --version and --help without a display (on a console, over ssh),
# and refuses an unknown option (nothing would be put on a list).
console() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$root/usr/bin/quorrix" "$@" 2>&1; }
window() { QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 30 "$root/usr/bin/quorrix" "$@" 2>&1; }
[ "$(console --version)" = "Quorrix $version" ] || fail "quorrix --version does not say Quorrix $version without a display"
help=$(console --help) || fail "quorrix --help fails without a display"
grep -q '^Usage: .*quorrix \[options\] \[FILE|FOLDER...\]' <<<"$help" || fail "quorrix --help has no usage line"
grep -q -- '--encrypt' <<<"$help" && grep -q -- '--decrypt' <<<"$help" || fail "quorrix --help names no --encrypt/--decrypt"
if window --no-such-option >/dev/null; then
    fail "quorrix takes an unknown option"
fi
bash -n "$root/usr/share/bash-completion/completions/quorrix-cli" || fail "completion does not parse"

echo "== bash completion"
if [ -f /usr/share/bash-completion/bash_completion ]; then
    mkdir -p "$work/cwd/folder" && touch "$work/cwd/a.txt" "$work/cwd/-b.qrx"
    # Each case: the line typed so far, then what the completion offers (sorted, space-separated).
    (cd "$work/cwd" && bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        failures=0
        while IFS="|" read -r line expected; do
            COMP_LINE=$line
            COMP_POINT=${#line}
            read -ra COMP_WORDS <<<"$line"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMPREPLY=()
            _comp_quorrix_cli quorrix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            got=$(printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort | paste -sd " ")
            if [ "$got" != "$expected" ]; then
                echo "FAIL: completing \"$line\" gives \"$got\", not \"$expected\""
                failures=$((failures + 1))
            fi
        done <<CASES
quorrix-cli --|-- --allow-costly-files --help --names --null --password-file --quiet --strong --version
quorrix-cli --al|--allow-costly-files
quorrix-cli |decrypt encrypt
quorrix-cli -q --strong e|encrypt
quorrix-cli encrypt |-b.qrx a.txt folder
quorrix-cli decrypt -|-b.qrx
quorrix-cli --password-file |-b.qrx a.txt folder
quorrix-cli --password-file a.txt |decrypt encrypt
quorrix-cli -- -|
quorrix-cli -- |decrypt encrypt
CASES
        exit $failures
    ' completion "$root/usr/share/bash-completion/completions/quorrix-cli") || fail "bash completion"
else
    skip "bash-completion is not installed"
fi

echo "== desktop-file-validate"
if have desktop-file-validate; then
    desktop-file-validate "$root/usr/share/applications/quorrix.desktop" || fail "desktop entry"
else
    skip "desktop-file-validate is not installed (desktop-file-utils)"
fi

echo "== appstreamcli validate"
if have appstreamcli; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/com.example.Quorrix.metainfo.xml" || fail "metainfo"
else
    skip "appstreamcli is not installed (appstream)"
fi

echo "== shared MIME info"
if have xmllint; then
    xmllint --noout "$root/usr/share/mime/packages/quorrix.xml" || fail "MIME XML"
else
    skip "xmllint is not installed (libxml2-utils)"
fi
if have update-mime-database && have gio; then
    # A MIME database of the system's types plus ours, in a folder of its own.
    data="$work/data"
    mkdir -p "$data/mime/packages" "$work/samples"
    cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/quorrix.xml" "$data/mime/packages/"
    update-mime-database "$data/mime" >"$work/mime.log" 2>&1 || {
        cat "$work/mime.log"
        fail "update-mime-database"
    }
    printf 'ENC14_0123456789ABCDbody' >"$work/samples/classic"
    printf '\211QRX\r\n\032\n\001\001' >"$work/samples/strong"
    printf 'plain' >"$work/samples/4E616D65_enc"
    printf 'plain' >"$work/samples/name.qrx"
    printf 'ENCODING: text\n' >"$work/samples/not-encrypted"
    while read -r name type; do
        got=$(XDG_DATA_HOME="$work/none" XDG_DATA_DIRS="$data" gio info -a standard::content-type \
            "$work/samples/$name" 2>/dev/null | sed -n 's/^ *standard::content-type: //p')
        [ "$got" = "$type" ] || fail "$name is '$got', not $type"
    done <<'TYPES'
classic application/x-quorrix-classic
strong application/x-quorrix-strong
4E616D65_enc application/x-quorrix-classic
name.qrx application/x-quorrix-strong
not-encrypted text/plain
TYPES
else
    skip "update-mime-database or gio is not installed (shared-mime-info, libglib2.0-bin)"
fi

echo "== lintian"
if have lintian; then
    # Errors fail; warnings and lesser tags are printed for the reader.
    lintian --fail-on error --display-info "$deb" | tee "$work/lintian.log" || fail "lintian errors"
else
    skip "lintian is not installed"
fi

[ "$failures" -eq 0 ] && echo "package checks passed"
[ "$failures" -eq 0 ]
