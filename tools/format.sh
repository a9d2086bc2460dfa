#!/usr/bin/env bash
# Lays out the C++ sources with clang-format and the repository's .clang-format. One pinned
# clang-format (16, from Debian): another version lays some lines out differently.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/setup.sh
. tools/setup.sh

usage() {
    cat <<'USAGE'
Usage: tools/format.sh [--check] [FILE...]
  tools/format.sh            formats every C++ file of the tree in place
  tools/format.sh FILE...    only these files
  tools/format.sh --check    changes nothing; names each file that is not formatted and exits
                             non-zero when there is one (the lint stage of ./test runs this)
USAGE
}

check=0
files=()
while [ $# -gt 0 ]; do
    case "$1" in
    --check) check=1 ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*)
        echo "unknown option: $1 (see tools/format.sh --help)" >&2
        exit 2
        ;;
    *) files+=("$1") ;;
    esac
    shift
done

format=clang-format-16
command -v "$format" >/dev/null || need_packages "$format"

if [ ${#files[@]} = 0 ]; then
    # Every C++ file git knows of or would add (new files count before their first commit).
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
        '*.cpp' '*.hpp' '*.h' '*.cc' | LC_ALL=C sort -u | while IFS= read -r f; do
        [ -f "$f" ] && printf '%s\n' "$f"
    done)
fi
[ ${#files[@]} = 0 ] && exit 0

if [ "$check" = 0 ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(jobs_count)" "$format" -i --style=file
    exit 0
fi

# One line per file whose formatted text differs from what is on disk.
export format
# shellcheck disable=SC2016
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(jobs_count)" sh -c '
    for f; do "$format" --style=file "$f" | cmp -s - "$f" || printf "%s\n" "$f"; done' sh |
    LC_ALL=C sort)
if [ ${#bad[@]} -gt 0 ]; then
    echo "clang-format: ${#bad[@]} of ${#files[@]} files are not formatted:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    if [ ${#bad[@]} -le 8 ]; then
        echo "fix: tools/format.sh ${bad[*]}" >&2
    else
        echo "fix: tools/format.sh" >&2
    fi
    echo "     ($format --dry-run FILE shows the lines)" >&2
    exit 1
fi
echo "clang-format: ${#files[@]} files formatted"
