#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop expects of
# it: the files in their places (the help text only under share/), a desktop
# entry and AppStream metadata that their validators pass without a word, man
# pages that man formats without warnings, programs that tell the version,
# and qwdtool's bash completion.
# Arguments: cmake, the build folder, the AppStream component ID.
set -euo pipefail
cmake=${1:?usage: test_installed_tree.sh CMAKE BUILD APP_ID}
build=${2:?}
appId=${3:?}
for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "$tool not installed: skipped (scripts/deps.sh installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

status=0
fail() {
    echo "FAIL: $*"
    status=1
}

expected=(
    bin/qwd
    bin/qwdtool
    share/applications/qwd.desktop
    "share/metainfo/$appId.metainfo.xml"
    share/icons/hicolor/scalable/apps/qwd.svg
    share/icons/hicolor/16x16/apps/qwd.png
    share/icons/hicolor/32x32/apps/qwd.png
    share/icons/hicolor/48x48/apps/qwd.png
    share/icons/hicolor/64x64/apps/qwd.png
    share/icons/hicolor/128x128/apps/qwd.png
    share/icons/hicolor/256x256/apps/qwd.png
    share/man/man1/qwd.1
    share/man/man1/qwdtool.1
    share/qwd/QWD.txt
    share/bash-completion/completions/qwdtool
)
for f in "${expected[@]}"; do
    [[ -f $prefix/$f ]] || fail "$f was not installed"
done
# Each PNG icon is as large as its folder says (the width in the PNG header).
for png in "$prefix"/share/icons/hicolor/*x*/apps/qwd.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    width=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
    [[ ${size%%x*} == "$width" ]] || fail "$png is $width pixels wide, not ${size%%x*}"
done
# Nothing but the programs in bin/: a help text there would be taken for a
# portable setup's own.
extra=$(find "$prefix/bin" -type f ! -name qwd ! -name qwdtool)
[[ -z $extra ]] || fail "more than the programs in bin/: $extra"

out=$(desktop-file-validate "$prefix/share/applications/qwd.desktop" 2>&1) ||
    fail "desktop-file-validate failed"
[[ -z $out ]] || fail "desktop-file-validate said: $out"

# --no-net: the screenshots' addresses are checked for their form only.
if ! out=$(appstreamcli validate --no-net "$prefix/share/metainfo/$appId.metainfo.xml" 2>&1); then
    fail "appstreamcli validate: $out"
fi

grep -q '<project_license>MIT</project_license>' "$prefix/share/metainfo/$appId.metainfo.xml" ||
    fail "the metadata names no licence"

# The completion offers the commands, a command's options and --from's values.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qwdtool; echo "${COMPREPLY[*]}"' \
        _ "$prefix/share/bash-completion/completions/qwdtool" "$@"
}
[[ $(complete_words qwdtool in) == index ]] || fail "completion of 'qwdtool in': $(complete_words qwdtool in)"
[[ $(complete_words qwdtool cut --onl) == --only ]] || fail "completion of 'qwdtool cut --onl'"
[[ $(complete_words qwdtool fold --from c) == cp932 ]] || fail "completion of 'qwdtool fold --from c'"
[[ $(complete_words qwdtool --net X.NET compose r) == res ]] ||
    fail "completion of 'qwdtool --net X.NET compose r'"

for page in qwd qwdtool; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [[ -z $out ]] || fail "man $page: $out"
done

version=$(sed -n 's/^project(qwd VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
for program in qwd qwdtool; do
    got=$("$prefix/bin/$program" --version)
    [[ $got == "$program $version" ]] || fail "$program --version gave \"$got\", expected \"$program $version\""
done
grep -q "release version=\"$version\"" "$prefix/share/metainfo/$appId.metainfo.xml" ||
    fail "the metadata's release is not $version"
# Help without a display: no window is tried.
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/qwd" --help | grep -q '^usage: qwd' ||
    fail "qwd --help printed no usage"
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/qwd" >"$work/out" 2>&1; then
    fail "qwd without a display ended with status 0"
else
    rc=$?
    [[ $rc == 1 ]] || fail "qwd without a display ended with status $rc, expected 1"
    grep -q 'no display' "$work/out" || fail "qwd without a display said: $(cat "$work/out")"
fi

[[ $status == 0 ]] && echo PASS
exit $status
