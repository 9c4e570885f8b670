#!/usr/bin/env bash
# Every file of the source tree that the build files, the scripts and the
# tests' shell scripts name in their comments and code exists: a path such as
# packaging/kiosk/sandbox.in or scripts/apt-lock.sh, from one of the source
# tree's top folders, with a file name extension. Build outputs (build/...)
# are not sources and not looked at; nor is the README, whose worked example
# shows the files of an instrument that is not in the tree.
#   cited_paths_test.sh <source dir>
set -uo pipefail
cd "$1" || exit 1
if ! command -v git >/dev/null || [ ! -e .git ]; then
  echo "SKIP: not a git checkout"
  exit 77
fi
folders=$(git ls-tree -d --name-only HEAD | grep -v '^\.' | paste -sd'|')
mapfile -t files < <(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' '*.sh' '*.in' '.ci/*' 'CMakePresets.json')
cited=0 missing=0
while IFS=: read -r file path; do
  cited=$((cited + 1))
  if [ ! -e "$path" ]; then
    echo "  $file names $path, which does not exist" >&2
    missing=$((missing + 1))
  fi
done < <(grep -oHE "(^|[^A-Za-z0-9_./-])($folders)/[A-Za-z0-9_./@-]*[A-Za-z0-9_@-]\.(cmake|sh|cpp|h|c|in|txt|json|md|ini)\b" "${files[@]}" |
  sed -E 's/:[^A-Za-z]?/:/' | sort -u)
echo "$cited paths named in ${#files[@]} files; $missing missing"
[ "$cited" -gt 50 ] || { echo "  too few paths found: the search is broken" >&2; exit 1; }
[ "$missing" = 0 ] || exit 1
echo PASS
