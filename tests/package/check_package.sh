#!/usr/bin/env bash
# Builds the two Debian packages (quorrix-cli: the command line and the recovery tool; quorrix: the
# window and the desktop integration) from a configured and built tree into a temporary folder and
# checks them: the files each installs and their modes, the control fields, the hardening of the
# binaries, the recovery tool, that the packages do not depend on how they were packed, the
# desktop and file manager files, lintian, and the shell completions. A validator or shell that is
# not installed is skipped with a message.
#
# Reproducibility, as checked by default: the tree is packed twice, under umask 077 in the C locale
# and under umask 002 in C.UTF-8, into other folders at other times, and the packages must be
# byte-identical, every member dated by the last commit, with Debian's modes and owner; and the
# binaries must not name the folders they were built in. That proves everything the packing adds.
# With --rebuild the packaged programs are also built a second time, from a copy of the sources in
# another folder, from scratch and without a compiler cache, and those packages must be identical
# too: the proof that the compilation itself is reproducible, which takes as long as a build
# (scripts/check-reproducible.sh runs it).
#
# Usage: check_package.sh [--rebuild] SOURCE_DIR BUILD_DIR DEBIAN_VERSION
set -euo pipefail

rebuild=0
if [ "${1:-}" = --rebuild ]; then
    rebuild=1
    shift
fi
source_dir=$1
build=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }
have() { command -v "$1" >/dev/null 2>&1; }
arch=$(dpkg --print-architecture)
# Each section says how long the one before it took.
section_name=
section_start=$SECONDS
section() {
    [ -n "$section_name" ] && echo "   ($section_name: $((SECONDS - section_start)) s)"
    section_name=$1
    section_start=$SECONDS
    # A section whose script prints its own heading passes "quiet".
    [ -n "$1" ] && [ "${2:-}" != quiet ] && echo "== $1"
    return 0
}

# pack OUT_DIR BUILD_DIR UMASK LOCALE: both packages of a built tree into OUT_DIR, packed under that
# umask and locale.
pack() {
    (umask "$3" && LC_ALL=$4 cpack --config "$2/CPackConfig.cmake" -B "$1") >"$1.log" 2>&1 || {
        cat "$1.log"
        exit 1
    }
    for package in quorrix quorrix-cli; do
        [ -f "$1/${package}_${version}_${arch}.deb" ] || {
            ls "$1"
            echo "FAIL: no ${package}_${version}_${arch}.deb"
            exit 1
        }
    done
}

section cpack
# The packages' time stamps come from the last commit, found by cpack itself. Packed by someone
# who keeps their files private, in a locale that cannot spell the sample file names.
pack "$work/out" "$build" 077 C
window_deb="$work/out/quorrix_${version}_${arch}.deb"
cli_deb="$work/out/quorrix-cli_${version}_${arch}.deb"

section files
list() { dpkg-deb -c "$1" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'; }
list "$window_deb" >"$work/window.files"
list "$cli_deb" >"$work/cli.files"
cli_expected=(
    "./usr/bin/quorrix-cli -> ../lib/quorrix/quorrix-cli"
    ./usr/lib/quorrix/quorrix-cli
    ./usr/share/man/man1/quorrix-cli.1.gz
    "./usr/bin/qrx-decrypt -> ../share/quorrix-cli/qrx-decrypt"
    ./usr/share/quorrix-cli/qrx-decrypt
    ./usr/share/quorrix-cli/FORMAT.md
    ./usr/share/man/man1/qrx-decrypt.1.gz
    ./usr/share/bash-completion/completions/quorrix-cli
    ./usr/share/zsh/vendor-completions/_quorrix-cli
    ./usr/share/fish/vendor_completions.d/quorrix-cli.fish
    ./usr/share/doc/quorrix-cli/copyright
    ./usr/share/doc/quorrix-cli/changelog.Debian.gz
    ./usr/share/lintian/overrides/quorrix-cli
)
window_expected=(
    "./usr/bin/quorrix -> ../lib/quorrix/quorrix"
    ./usr/lib/quorrix/quorrix
    ./usr/share/quorrix/HAND-M.CUR
    ./usr/share/quorrix/drag.ico
    ./usr/share/quorrix/x/o.cjs
    ./usr/share/quorrix/x/o-dark.cjs
    ./usr/share/quorrix/translations/quorrix_de.qm
    ./usr/share/quorrix/translations/quorrix_fr.qm
    ./usr/share/applications/quorrix.desktop
    ./usr/share/metainfo/com.example.Quorrix.metainfo.xml
    ./usr/share/mime/packages/quorrix.xml
    ./usr/share/icons/hicolor/scalable/apps/quorrix.svg
    ./usr/share/icons/hicolor/scalable/mimetypes/application-x-quorrix-classic.svg
    ./usr/share/icons/hicolor/scalable/mimetypes/application-x-quorrix-strong.svg
    ./usr/share/man/man1/quorrix.1.gz
    ./usr/share/bash-completion/completions/quorrix
    ./usr/share/zsh/vendor-completions/_quorrix
    ./usr/share/fish/vendor_completions.d/quorrix.fish
    ./usr/share/kio/servicemenus/quorrix.desktop
    ./usr/share/nemo/actions/quorrix-encrypt.nemo_action
    ./usr/share/nemo/actions/quorrix-decrypt.nemo_action
    ./usr/share/nautilus-python/extensions/quorrix.py
    ./usr/share/doc/quorrix/copyright
    ./usr/share/doc/quorrix/changelog.Debian.gz
    ./usr/share/lintian/overrides/quorrix
)
for size in 16 22 24 32 48 64 128 256; do
    window_expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quorrix.png")
done
for path in "${cli_expected[@]}"; do
    grep -qxF -- "$path" "$work/cli.files" || fail "quorrix-cli lacks $path"
done
for path in "${window_expected[@]}"; do
    grep -qxF -- "$path" "$work/window.files" || fail "quorrix lacks $path"
done
grep -q '^\./usr/share/quorrix/Samples/.' "$work/window.files" || fail "no sample files"
# The command line's package holds its files and the folders above them, nothing else; no file is
# in both packages; nothing of the build or the tests is packed; the executables' folder holds
# the executables alone.
while read -r path; do
    [[ $path == */ ]] && continue
    printf '%s\n' "${cli_expected[@]}" | grep -qxF -- "$path" || fail "quorrix-cli holds $path"
done <"$work/cli.files"
if comm -12 <(grep -v '/$' "$work/window.files" | sort) <(grep -v '/$' "$work/cli.files" | sort) | grep .; then
    fail "files in both packages"
fi
if cat "$work/window.files" "$work/cli.files" | grep -E 'test_|bench_|quorrix-icons|quorrix-screenshot|\.a$'; then
    fail "build or test files in a package"
fi
if grep '^\./usr/lib/quorrix/.' "$work/window.files" | grep -vxF ./usr/lib/quorrix/quorrix; then
    fail "more than the executable in /usr/lib/quorrix"
fi

section modes
# Debian's modes, whatever the umask of the packing: folders 0755, the programs 0755, every other
# file 0644, all owned by root.
executables=(./usr/lib/quorrix/quorrix ./usr/lib/quorrix/quorrix-cli ./usr/share/quorrix-cli/qrx-decrypt)
for deb in "$cli_deb" "$window_deb"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner -f - | while read -r mode owner _ _ _ path _; do
        case $mode in
        d*) expected=drwxr-xr-x ;;
        l*) expected=lrwxrwxrwx ;;
        *) expected=-rw-r--r--
            printf '%s\n' "${executables[@]}" | grep -qxF -- "$path" && expected=-rwxr-xr-x ;;
        esac
        [ "$mode" = "$expected" ] || echo "FAIL: $(basename "$deb"): $path is $mode, not $expected"
        [ "$owner" = 0/0 ] || echo "FAIL: $(basename "$deb"): $path is owned by $owner, not 0/0"
    done
done >"$work/modes"
if [ -s "$work/modes" ]; then
    cat "$work/modes"
    fail "modes or owners that are not Debian's"
fi

section control
fields() { dpkg-deb -f "$1" Package Version Architecture Section Homepage Depends Recommends Suggests Maintainer Description; }
fields "$cli_deb" | tee "$work/cli.control"
fields "$window_deb" | tee "$work/window.control"
for package in cli window; do
    control="$work/$package.control"
    grep -qx "Version: $version" "$control" || fail "$package: version"
    grep -qx "Section: utils" "$control" || fail "$package: section"
    grep -q '^Homepage: https://' "$control" || fail "$package: homepage"
    grep -q '^Depends:.*libc6' "$control" || fail "$package: Depends lacks libc6"
done
grep -qx "Package: quorrix-cli" "$work/cli.control" || fail "the command line's package is not quorrix-cli"
grep -qx "Package: quorrix" "$work/window.control" || fail "the window's package is not quorrix"
# The command line needs Qt Core and libsodium, and nothing of Qt's graphical part.
for library in libqt6core6 libsodium23; do
    grep -q "^Depends:.*$library" "$work/cli.control" || fail "quorrix-cli: Depends lacks $library"
done
if grep -E '^Depends:.*(libqt6widgets6|libqt6gui6)' "$work/cli.control"; then
    fail "quorrix-cli depends on Qt's graphical libraries"
fi
grep -Eq "^Depends: (.*, )?quorrix-cli \\(= $version\\)(,|$)" "$work/window.control" ||
    fail "quorrix does not depend on quorrix-cli (= $version)"
grep -q '^Depends:.*libqt6widgets6' "$work/window.control" || fail "quorrix: Depends lacks libqt6widgets6"
# Each package recommends what its own files use, nothing of the other's: the command line's
# package no Qt translations, the window's nothing the recovery tool needs.
grep -qx 'Recommends: python3, python3-nacl' "$work/cli.control" || fail "quorrix-cli: Recommends"
grep -qx 'Recommends: fonts-liberation2 | fonts-liberation, qt6-translations-l10n, xdg-utils' \
    "$work/window.control" || fail "quorrix: Recommends"
grep -qx 'Suggests: python3-nautilus' "$work/window.control" || fail "quorrix: Suggests"
if grep -E '^Suggests:' "$work/cli.control"; then
    fail "quorrix-cli suggests something"
fi

root="$work/root"
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$window_deb" "$root"

section hardening
for exe in quorrix quorrix-cli; do
    binary="$root/usr/lib/quorrix/$exe"
    file "$binary" | grep -q ', stripped' || fail "$exe is not stripped"
    readelf -hW "$binary" | grep -Eq 'Type: +DYN' || fail "$exe is not position-independent"
    readelf -dW "$binary" >"$work/dynamic"
    grep -Eq 'FLAGS_1\).*PIE' "$work/dynamic" || fail "$exe: no FLAGS_1 PIE"
    grep -Eq '\((FLAGS|FLAGS_1|BIND_NOW)\).*(BIND_NOW|NOW)' "$work/dynamic" || fail "$exe: not BIND_NOW"
    readelf -lW "$binary" | grep -q GNU_RELRO || fail "$exe: no RELRO segment"
    readelf -SW "$binary" | grep -q '\.comment' && fail "$exe keeps its .comment section"
    readelf --dyn-syms -W "$binary" >"$work/symbols"
    grep -q '__stack_chk_fail' "$work/symbols" || fail "$exe: no stack protector"
    grep -Eq '__[a-z]+_chk@' "$work/symbols" || fail "$exe: no fortified function"
    # Nothing names the folders it was built in.
    for folder in "$source_dir" "$build"; do
        grep -qaF "$folder" "$binary" && fail "$exe holds the path $folder"
    done
done

section running
# The packed programs run through their links on the PATH.
"$root/usr/bin/quorrix-cli" --help >"$work/cli.help" || fail "the packed quorrix-cli does not run"
# The window's program answers --version and --help without a display (on a console, over ssh),
# and refuses an unknown option (nothing would be put on a list).
console() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$root/usr/bin/quorrix" "$@" 2>&1; }
window() { QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" timeout 30 "$root/usr/bin/quorrix" "$@" 2>&1; }
[ "$(console --version)" = "Quorrix ${version%-*}" ] ||
    fail "quorrix --version does not say Quorrix ${version%-*} without a display"
help=$(console --help) || fail "quorrix --help fails without a display"
grep -q '^Usage: .*quorrix \[options\] \[FILE|FOLDER...\]' <<<"$help" || fail "quorrix --help has no usage line"
grep -q -- '--encrypt' <<<"$help" && grep -q -- '--decrypt' <<<"$help" || fail "quorrix --help names no --encrypt/--decrypt"
if window --no-such-option >/dev/null; then
    fail "quorrix takes an unknown option"
fi
for gz in usr/share/doc/quorrix/changelog.Debian.gz usr/share/doc/quorrix-cli/changelog.Debian.gz \
    usr/share/man/man1/quorrix.1.gz usr/share/man/man1/quorrix-cli.1.gz; do
    gzip -t "$root/$gz" || fail "$gz is not gzip"
done

section "recovery tool"
# qrx-decrypt is a command of the command line's package, run by the system's Python, with the
# format's description beside it (outside share/doc, which minimal images drop).
tool="$root/usr/share/quorrix-cli/qrx-decrypt"
[ "$(head -n 1 "$tool")" = '#!/usr/bin/python3' ] || fail "qrx-decrypt is not run by /usr/bin/python3"
cmp -s "$root/usr/share/quorrix-cli/FORMAT.md" "$source_dir/docs/FORMAT.md" || fail "FORMAT.md beside qrx-decrypt differs"
if help=$("$root/usr/bin/qrx-decrypt" --help 2>&1); then
    grep -qF -- "--password-file" <<<"$help" || fail "qrx-decrypt --help names no --password-file"
    grep -qF "$root/usr/share/quorrix-cli/FORMAT.md" <<<"$help" || fail "qrx-decrypt --help does not name FORMAT.md beside it"
else
    fail "the packed qrx-decrypt --help fails: $help"
fi
if /usr/bin/python3 -c 'import nacl.bindings' 2>/dev/null; then
    # The packed programs agree on a password read from a file: a line with a CRLF end, spaces at
    # its ends and a letter not in normal form C.
    mkdir -p "$work/agree"
    printf ' Cafe\xcc\x81 \xf0\x9f\x94\x91 \r\nsecond line\n' >"$work/agree/password"
    head -c 1500000 /dev/urandom >"$work/agree/plain.bin"
    cp "$work/agree/plain.bin" "$work/agree/data.bin"
    "$root/usr/bin/quorrix-cli" -q --password-file "$work/agree/password" encrypt "$work/agree/data.bin" ||
        fail "the packed quorrix-cli does not encrypt"
    "$root/usr/bin/qrx-decrypt" --password-file "$work/agree/password" "$work/agree/data.bin.qrx" -o - \
        >"$work/agree/out.bin" || fail "the packed qrx-decrypt does not decrypt what quorrix-cli wrote"
    cmp -s "$work/agree/plain.bin" "$work/agree/out.bin" || fail "qrx-decrypt and quorrix-cli disagree"
else
    skip "qrx-decrypt against quorrix-cli: /usr/bin/python3 has no PyNaCl (python3-nacl)"
fi
# The description shipped says what the program does: the strong format is the default.
if grep -nE 'stays the default|opt-in' "$root/usr/share/quorrix-cli/FORMAT.md"; then
    fail "FORMAT.md says the classic format is the default"
fi

section reproducible
epoch=$(git -C "$source_dir" log -1 --format=%ct)
# Every member of both data archives carries the last commit's time.
for deb in "$cli_deb" "$window_deb"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --numeric-owner -f - >"$work/members"
    stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    if grep -vF " $stamp " "$work/members"; then
        fail "$(basename "$deb"): members not dated $stamp (SOURCE_DATE_EPOCH=$epoch)"
    fi
done
# compare A_DIR B_DIR WHAT: the packages in both folders are byte-identical.
compare() {
    for package in quorrix quorrix-cli; do
        name="${package}_${version}_${arch}.deb"
        if ! cmp -s "$1/$name" "$2/$name"; then
            fail "$name differs $3"
            diff <(ar tv "$1/$name") <(ar tv "$2/$name") || true
            mkdir -p "$work/diff/a" "$work/diff/b"
            dpkg-deb -R "$1/$name" "$work/diff/a/$package"
            dpkg-deb -R "$2/$name" "$work/diff/b/$package"
            diff -rq "$work/diff/a/$package" "$work/diff/b/$package" || true
            rm -rf "$work/diff"
        fi
    done
}
# The same tree packed again, by someone whose group shares their files, in another locale.
pack "$work/again-out" "$build" 002 C.UTF-8
compare "$work/out" "$work/again-out" "between packing under umask 077 in the C locale and 002 in C.UTF-8"
if [ "$rebuild" = 0 ]; then
    echo "the second build from scratch is left to --rebuild (scripts/check-reproducible.sh)"
else
    # The same sources in other folders, built from scratch without a compiler cache.
    mkdir -p "$work/again/source-copy"
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/again/source-copy" -xf -
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
    (
        cd "$work/again"
        # cpack builds everything before it installs, unless told that the install needs only
        # what was built.
        cmake -S source-copy -B build-copy -G "$generator" -DCMAKE_BUILD_TYPE=Release -DQUORRIX_BUILD_TESTS=OFF \
            -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >configure.log 2>&1 &&
            cmake --build build-copy -j"$(nproc)" --target quorrix quorrix-cli quorrix_resources quorrix_icons \
                quorrix_packaging_files >build.log 2>&1
    ) || {
        tail -n 40 "$work/again/configure.log" "$work/again/build.log"
        exit 1
    }
    SOURCE_DATE_EPOCH=$epoch pack "$work/again/out" "$work/again/build-copy" 022 C.UTF-8
    compare "$work/out" "$work/again/out" "between two builds"
fi

section desktop-file-validate
if have desktop-file-validate; then
    desktop-file-validate "$root/usr/share/applications/quorrix.desktop" || fail "desktop entry"
    # A Dolphin service menu is a desktop file of type Service, which the desktop entry rules
    # written for applications do not know to carry MimeType and Actions; anything else fails.
    desktop-file-validate "$root/usr/share/kio/servicemenus/quorrix.desktop" >"$work/servicemenu.log" 2>&1 || true
    if grep -Ev 'key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service"' \
        "$work/servicemenu.log"; then
        fail "service menu"
    fi
else
    skip "desktop-file-validate is not installed (desktop-file-utils)"
fi

section "file manager actions"
# Each action starts the window with its mode and the selection after "--".
for mode in encrypt decrypt; do
    grep -qxF "Exec=quorrix --$mode -- %F" "$root/usr/share/kio/servicemenus/quorrix.desktop" ||
        fail "service menu: no $mode action"
    action="$root/usr/share/nemo/actions/quorrix-$mode.nemo_action"
    grep -qx '\[Nemo Action\]' "$action" || fail "$mode.nemo_action: no [Nemo Action] group"
    grep -qxF "Exec=quorrix --$mode -- %F" "$action" || fail "$mode.nemo_action: Exec"
    grep -qxF "Name=${mode^} with Quorrix" "$action" || fail "$mode.nemo_action: Name"
done
# The Files extension, loaded against stand-ins for the GObject modules: the items it offers and
# the argument vector it starts.
python3 - "$root/usr/share/nautilus-python/extensions/quorrix.py" <<'PY' || fail "Files extension"
import sys, types

started = []
class GObject: pass
class MenuProvider: pass
class MenuItem:
    def __init__(self, name, label, icon):
        self.name, self.label, self.icon, self.handlers = name, label, icon, []
    def connect(self, signal, handler, *data):
        self.handlers.append((signal, handler, data))
class Subprocess:
    @staticmethod
    def new(argv, flags):
        started.append(list(argv))
repository = types.SimpleNamespace(GObject=types.SimpleNamespace(GObject=GObject),
                                   Nautilus=types.SimpleNamespace(MenuProvider=MenuProvider, MenuItem=MenuItem),
                                   Gio=types.SimpleNamespace(Subprocess=Subprocess,
                                                             SubprocessFlags=types.SimpleNamespace(NONE=0)))
gi = types.ModuleType("gi")
gi.require_version = lambda name, version: None
sys.modules["gi"] = gi
sys.modules["gi.repository"] = repository
namespace = {}
exec(compile(open(sys.argv[1]).read(), sys.argv[1], "exec"), namespace)

class File:
    def __init__(self, path): self.path = path
    def get_location(self): return self
    def get_path(self): return self.path

menu = namespace["QuorrixMenu"]()
paths = ["/home/a/-notes.txt", "/home/a/two words", "/home/a/folder"]
items = menu.get_file_items([File(p) for p in paths])
assert [i.label for i in items] == ["Encrypt with Quorrix", "Decrypt with Quorrix"], items
for item, mode in zip(items, ["encrypt", "decrypt"]):
    signal, handler, data = item.handlers[0]
    assert signal == "activate"
    handler(item, *data)
assert started == [["quorrix", "--encrypt", "--", *paths], ["quorrix", "--decrypt", "--", *paths]], started
# Older Nautilus passes the window first; a remote file (no local path) or no selection offers nothing.
assert len(menu.get_file_items(object(), [File("/x")])) == 2
assert menu.get_file_items([File("/x"), File(None)]) == []
assert menu.get_file_items([]) == []
PY

section "appstreamcli validate"
# No placeholder address: a software centre would show it as the program's home.
if grep -nE 'example\.(com|org|net)' "$root/usr/share/metainfo/com.example.Quorrix.metainfo.xml"; then
    fail "metainfo holds a placeholder address"
fi
if have appstreamcli; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/com.example.Quorrix.metainfo.xml" || fail "metainfo"
else
    skip "appstreamcli is not installed (appstream)"
fi

section "shared MIME info"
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

section lintian
if have lintian; then
    # Errors and warnings fail; informational and pedantic tags are printed for the reader.
    lintian --fail-on error,warning -EviIL +pedantic "$cli_deb" "$window_deb" | tee "$work/lintian.log" ||
        fail "lintian errors or warnings"
else
    skip "lintian is not installed"
fi

section completions quiet
source "$(dirname "$0")/check_completions.sh"
section ""

[ "$failures" -eq 0 ] && echo "package checks passed"
[ "$failures" -eq 0 ]
