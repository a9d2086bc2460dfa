#!/usr/bin/env bash
# What a phone downloads to play: every file of the staged page as the server sends it to a
# browser that takes brotli (the staged .br copy where there is one, else the .gz, else the file
# itself: images are not packed), against the 300 KB budget; the gzip column (gzip -9 of each
# file) is what a server that only gzips sends. Exits non-zero when the total is over the budget.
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
gzip_total=0
printf '%-28s %10s %10s %10s\n' file bytes gzip sent
while IFS= read -r f; do
    raw=$(stat -c %s "$site/$f")
    packed=$(gzip -9c "$site/$f" | wc -c)
    sent=$raw
    if [ -f "$site/$f.br" ]; then
        sent=$(stat -c %s "$site/$f.br")
    elif [ -f "$site/$f.gz" ]; then
        sent=$(stat -c %s "$site/$f.gz")
    fi
    total=$((total + sent))
    gzip_total=$((gzip_total + packed))
    printf '%-28s %10d %10d %10d\n' "$f" "$raw" "$packed" "$sent"
done < <(cd "$site" && find . -type f ! -name '*.tmp' ! -name '*.br' ! -name '*.gz' | sed 's|^\./||' | LC_ALL=C sort)
printf '%-28s %10d  (%d.%d KB of %d KB; %d KB with gzip only)\n' total "$total" \
    $((total / 1024)) $(((total % 1024) * 10 / 1024)) $((budget / 1024)) $((gzip_total / 1024))
if [ "$total" -gt "$budget" ]; then
    echo "over the budget by $((total - budget)) bytes" >&2
    exit 1
fi
