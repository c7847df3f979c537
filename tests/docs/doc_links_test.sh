#!/usr/bin/env bash
# Every relative link of the Markdown documentation (pictures and pages alike) names a file that
# exists, so a renamed screenshot or page cannot leave a broken picture behind.
# Usage: doc_links_test.sh SOURCE_DIR
set -euo pipefail
root="$1"
broken=0
checked=0
pages=("$root/README.md")
while IFS= read -r -d '' page; do pages+=("$page"); done < <(find "$root/docs" -name '*.md' -print0)
for page in "${pages[@]}"; do
  dir="$(dirname "$page")"
  # ](target) and ](target "title"): the target up to a blank, a closing bracket or an anchor.
  while IFS= read -r target; do
    case "$target" in
      http://* | https://* | mailto:* | '#'* | '') continue ;;
    esac
    checked=$((checked + 1))
    if [ ! -e "$dir/$target" ]; then
      echo "${page#"$root"/}: broken link to $target" >&2
      broken=$((broken + 1))
    fi
  done < <(grep -o '](\([^) #]*\)' "$page" | sed 's/^](//')
done
images=$(cat "$root"/docs/user/*.md 2>/dev/null | grep -c '!\[' || true)
echo "$checked links checked, $images pictures in the user documentation"
[ "$broken" -eq 0 ]
[ "$images" -gt 0 ] || { echo "the user documentation shows no picture" >&2; exit 1; }
