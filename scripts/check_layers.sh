#!/usr/bin/env bash
# The layers depend one way. Each folder of core/ and of ui/ belongs to a
# layer; a file may include headers of its own layer and of the layers below
# it, never of a layer above or beside it, and the core never includes the UI
# or Qt. The libraries in CMakeLists.txt are the same layers.
#
#   scripts/check_layers.sh           fails (exit 1) on an include against the layers
#   scripts/check_layers.sh --graph   prints which folder includes which
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Folder -> its layer and the folders it may include (its own layer's and
# those below). Writing and search both stand on the log, not on each other.
# The windows stand on the core: their platform layer on its formats only,
# the windows above it on the whole core.
core_formats="core/text core/settings core/network"
core_all="$core_formats core/log core/writing core/search core/app"
layer_of() {
    case "$1" in
        core/text) echo "qwd_text core/text" ;;
        core/settings | core/network) echo "qwd_formats $core_formats" ;;
        core/log) echo "qwd_log $core_formats core/log" ;;
        core/writing) echo "qwd_writing $core_formats core/log core/writing" ;;
        core/search) echo "qwd_search $core_formats core/log core/search" ;;
        core/app) echo "qwd_app $core_all" ;;
        ui/platform) echo "qwdui_platform $core_formats ui/platform" ;;
        ui/dialogs) echo "qwdui_dialogs $core_all ui/platform ui/dialogs" ;;
        ui/editor) echo "qwdui_editor $core_all ui/platform ui/dialogs ui/editor" ;;
        ui/viewer) echo "qwdui_viewer $core_all ui/platform ui/dialogs ui/editor ui/viewer" ;;
        *) echo "" ;;
    esac
}

# Includes against the layers allowed for a while: "file include" (none).
allowed=(
)

is_allowed() {
    local pair="$1 $2"
    for a in "${allowed[@]+"${allowed[@]}"}"; do
        [ "$a" = "$pair" ] && return 0
    done
    return 1
}

edges() {
    # "from-folder to-folder file included" for every include of core/ or ui/
    # in core/ and ui/ (a platform's own subfolder counts as its folder).
    grep -rHoE '^#include "(core|ui)/[a-z_]+/[^"]+"' core ui --include='*.h' --include='*.cpp' |
        sed -E 's#^((core|ui)/[a-z_]+)/([^:]*):\#include "((core|ui)/[a-z_]+)/([^"]+)"#\1 \4 \1/\3 \4/\6#'
    # Naming the program's State counts as including it.
    grep -rlE '^struct State;' core ui --include='*.h' --include='*.cpp' |
        sed -E 's#^((core|ui)/[a-z_]+)/(.*)$#\1 core/app \1/\3 core/app/state.h#'
}

if [ "${1:-}" = "--graph" ]; then
    edges | awk '$1 != $2 { print $1 " -> " $2 }' | sort | uniq -c |
        awk '{ printf "%-16s %-3s %-16s (%d)\n", $2, $3, $4, $1 }'
    exit 0
fi

status=0
while read -r from to file included; do
    from_layer="$(layer_of "$from")"
    to_layer="$(layer_of "$to")"
    if [ -z "$from_layer" ]; then
        echo "$file: $from belongs to no layer (add it to scripts/check_layers.sh)" >&2
        status=1
        continue
    fi
    if [ -z "$to_layer" ]; then
        echo "$file: includes $included of $to, which belongs to no layer" >&2
        status=1
        continue
    fi
    # shellcheck disable=SC2086
    # A here-string, not a pipe: grep -q ends early, and under pipefail the
    # writer's SIGPIPE would count as a failed match.
    if ! grep -qx "$to" <<<"$(printf '%s\n' ${from_layer#* })" && ! is_allowed "$file" "$included"; then
        echo "$file (${from_layer%% *}) includes $included (${to_layer%% *}), not a layer below" >&2
        status=1
    fi
done < <(edges)

# The core is standard C++ and ICU: no UI, no Qt.
if grep -rnE '^#include ([<"](Q[A-Za-z]+|ui/)|"ui/)' core --include='*.h' --include='*.cpp' >&2; then
    echo "the core includes the UI or Qt (above)" >&2
    status=1
fi
exit $status
