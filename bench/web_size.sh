#!/usr/bin/env bash
# What a phone downloads to play: every file of the staged page as the server sends it to a
# browser that takes brotli (the staged .br copy where there is one, else the .gz, else the file
# itself: images are not packed), against the 150 KB budget; the gzip column (gzip -9 of each
# file) is what a server that only gzips sends. Exits non-zero when the total is over the budget.
#   bench/web_size.sh                  the page in build/web/site (build it first:
#                                      tools/serve_web.sh --build-only)
#   bench/web_size.sh DIR              another staged page
#   bench/web_size.sh --markdown [DIR] the same as a Markdown table of the page's parts (the
#                                      module, its JavaScript, the scene pack, the page shell,
#                                      the icons), for docs/performance.md; exits 0
#   bench/web_size.sh --budget KB ...  hold the page to KB instead of the 150 KB goal (./test
#                                      holds it to the 257 KB ceiling it must never pass, so
#                                      that a page still over the goal fails nobody's build)
set -euo pipefail
cd "$(dirname "$0")/.."
markdown=0
budget_kb=150
while [ $# -gt 0 ]; do
    case "$1" in
    --markdown) markdown=1; shift ;;
    --budget)
        if ! [[ "${2:-}" =~ ^[1-9][0-9]*$ ]]; then
            echo "--budget takes a whole number of KB, not '${2:-}'" >&2
            exit 2
        fi
        budget_kb="$2"
        shift 2
        ;;
    *) break ;;
    esac
done
site="${1:-build/web/site}"
budget=$((budget_kb * 1024))
if [ ! -f "$site/index.html" ]; then
    echo "no page in $site: build it with tools/serve_web.sh --build-only" >&2
    exit 2
fi

# part FILE: which part of the page a staged file is.
part() {
    case "$1" in
    flinch.*.wasm) echo "the game's module (flinch.wasm)" ;;
    flinch.*.js) echo "its JavaScript: Emscripten's runtime and the page backend (flinch.js)" ;;
    flinch.*.data) echo "the scene pack, minified (flinch.data)" ;;
    icons/*) echo "the icons (manifest and home screen)" ;;
    *) echo "the page shell (index.html, web.js, style.css, sw.js, the manifest, the audio worklet)" ;;
    esac
}

total=0
gzip_total=0
rows=()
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
    rows+=("$f|$raw|$packed|$sent")
done < <(cd "$site" && find . -type f ! -name '*.tmp' ! -name '*.br' ! -name '*.gz' | sed 's|^\./||' | LC_ALL=C sort)

kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1024 }'; }

if [ "$markdown" = 1 ]; then
    echo "| Part | Files | Bytes | gzip -9 | Sent (brotli where staged) | Share of what is sent |"
    echo "|---|---|---|---|---|---|"
    for row in "${rows[@]}"; do
        IFS='|' read -r f raw packed sent <<<"$row"
        printf '%s|%s|%s|%s|%s\n' "$(part "$f")" "$f" "$raw" "$packed" "$sent"
    done | awk -F'|' -v total="$total" '
        !($1 in files) { order[++n] = $1 }
        { files[$1] = ($1 in files ? files[$1] + 1 : 1); raw[$1] += $3; gz[$1] += $4; sent[$1] += $5 }
        END {
            for (i = 1; i <= n; ++i) {
                p = order[i]
                printf "| %s | %d | %.1f KB | %.1f KB | %.1f KB | %.0f %% |\n", p, files[p],
                    raw[p] / 1024, gz[p] / 1024, sent[p] / 1024, 100 * sent[p] / total
            }
        }' | sort -t'|' -k6 -rn
    echo "| everything | ${#rows[@]} | | $(kb "$gzip_total") | $(kb "$total") | 100 % |"
    exit 0
fi

printf '%-28s %10s %10s %10s\n' file bytes gzip sent
for row in "${rows[@]}"; do
    IFS='|' read -r f raw packed sent <<<"$row"
    printf '%-28s %10d %10d %10d\n' "$f" "$raw" "$packed" "$sent"
done
printf '%-28s %10d  (%d.%d KB of %d KB; %d KB with gzip only)\n' total "$total" \
    $((total / 1024)) $(((total % 1024) * 10 / 1024)) $((budget / 1024)) $((gzip_total / 1024))
if [ "$total" -gt "$budget" ]; then
    echo "over the budget by $((total - budget)) bytes" >&2
    exit 1
fi
