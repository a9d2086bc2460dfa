#!/usr/bin/env bash
# What a phone downloads to play: every file of the staged page, compressed with gzip -9 (what
# a server sends to a browser that accepts gzip), against the 300 KB budget. Exits non-zero
# when the total is over it.
#   bench/web_size.sh                  the page in build/web/site (build it first:
#                                      tools/serve_web.sh --build-only)
#   bench/web_size.sh DIR              another staged page
set -euo pipefail
cd "$(dirname "$0")/.."
site="${1:-build/web/site}"
budget=$((300 * 1024))
if [ ! -f "$site/index.html" ]; then
    echo "no page in $site: build it with tools/serve_web.sh --build-only" >&2
    exit 2
fi
total=0
printf '%-28s %10s %10s\n' file bytes gzip
while IFS= read -r f; do
    raw=$(stat -c %s "$site/$f")
    packed=$(gzip -9c "$site/$f" | wc -c)
    total=$((total + packed))
    printf '%-28s %10d %10d\n' "$f" "$raw" "$packed"
done < <(cd "$site" && find . -type f ! -name '*.tmp' | sed 's|^\./||' | LC_ALL=C sort)
printf '%-28s %10s %10d  (%d.%d KB of %d KB)\n' total "" "$total" $((total / 1024)) \
    $(((total % 1024) * 10 / 1024)) $((budget / 1024))
if [ "$total" -gt "$budget" ]; then
    echo "over the budget by $((total - budget)) bytes" >&2
    exit 1
fi
