#!/usr/bin/env bash
# Checks every link of a study's page: each href and src names a file of
# the page's folder that exists ("./NAME", percent-encoded) or an id of
# the page ("#ID"); anything else, a network address above all, fails.
#   check_links.sh PAGE
set -u
page=$1
folder=$(dirname "$page")
failed=0
count=0
while IFS= read -r target; do
  count=$((count + 1))
  case $target in
    '#'*)
      grep -qF "id=\"${target#\#}\"" "$page" || { echo "no id for link $target"; failed=1; } ;;
    ./*)
      name=$(printf '%b' "$(printf '%s' "${target#./}" | sed 's/%\([0-9A-F][0-9A-F]\)/\\x\1/g')")
      [ -f "$folder/$name" ] || { echo "link to a missing file: $target"; failed=1; } ;;
    *)
      echo "link outside the folder: $target"; failed=1 ;;
  esac
done < <(grep -oE '(href|src)="[^"]*"' "$page" | sed -E 's/^(href|src)="(.*)"$/\2/')
# Nothing may load from elsewhere by other means either.
if grep -qiE '<script|<link|<iframe|@import|url\(' "$page"; then
  echo "the page loads something other than its links:"
  grep -noiE '<script|<link|<iframe|@import|url\(' "$page" | head -5
  failed=1
fi
[ "$count" -gt 0 ] || { echo "no links in $page"; failed=1; }
[ "$failed" -eq 0 ] && echo "$count links of $page resolve"
exit "$failed"
