#!/usr/bin/env bash
# clang-format and clang-tidy (the root's .clang-format and .clang-tidy) on
# the C++ files changed since a base:
#   scripts/lint.sh            changes since the branch left main (on main:
#                              since the previous commit), committed or not
#   LINT_BASE=REV scripts/lint.sh    changes since REV
#   LINT_ALL=1 scripts/lint.sh       every file
# Needs a configured build directory (BUILD, default build) for the compile
# commands. Exits non-zero when a file is not formatted or a check fires.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

if [[ ${LINT_ALL:-} == 1 ]]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  base=${LINT_BASE:-}
  if [[ -z $base ]]; then
    base=$(git merge-base HEAD main 2>/dev/null || echo HEAD)
    [[ $(git rev-parse "$base") == $(git rev-parse HEAD) ]] && base=$(git rev-parse -q --verify HEAD~1 || echo HEAD)
  fi
  mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h';
                         git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
fi
if [[ ${#files[@]} -eq 0 ]]; then
  echo "lint: no C++ files changed"
  exit 0
fi

# Findings in the files being linted, not in the unchanged headers they include.
only_in_changed_files() {
  local here=$PWD line
  while IFS= read -r line; do
    for f in "${files[@]}"; do
      if [[ $line == "$here/$f:"* ]]; then echo "$line"; break; fi
    done
  done
}

status=0
echo "lint: clang-format on ${#files[@]} files"
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
    echo "  not formatted: $f (clang-format -i $f)"
    status=1
  fi
done

sources=()
for f in "${files[@]}"; do [[ $f == *.cpp ]] && sources+=("$f"); done
if [[ ${#sources[@]} -gt 0 ]]; then
  [[ -f $build/compile_commands.json ]] || { echo "lint: no $build/compile_commands.json (run make build)"; exit 2; }
  echo "lint: clang-tidy on ${#sources[@]} sources"
  # clang-tidy 14 reads the tree as C++2b, but it cannot instantiate all of
  # libstdc++ 12's std::expected: its frontend errors are dropped here and
  # only the findings of the configured checks count.
  findings=$(nice clang-tidy -p "$build" --quiet \
      --extra-arg=-std=c++2b --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L \
      "${sources[@]}" 2>/dev/null | grep -E '^/.*: warning: .*\[(bugprone|performance|modernize)-[a-z-]+\]$' |
      sort -u | only_in_changed_files)
  if [[ -n $findings ]]; then
    echo "$findings"
    status=1
  fi
fi
[[ $status == 0 ]] && echo "lint: clean"
exit $status
