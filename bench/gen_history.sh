#!/usr/bin/env bash
# Builds a large generated history for the history benchmarks and prints the
# path of the repository; a second run finds it in the cache and returns at once.
#
#   bench/gen_history.sh COMMITS [graph]
#
# COMMITS commits (100000, 1000000, ...) spread over a main line and 40 topic
# branches that fork from main and merge back, with a lightweight tag every
# 1,000 commits, an annotated one every 10,000, remote-tracking branches a few
# commits behind the local ones, some equal commit times and some clock skew.
# With "graph" the result is a hard-linked copy of the same repository with a
# commit-graph (`git commit-graph write --reachable`), so both variants hold
# exactly the same objects and references.
#
# Cache: $SELVANE_BENCH_CACHE, else $XDG_CACHE_HOME/selvane-bench, else
# ~/.cache/selvane-bench. Delete a folder there to build it again.
set -euo pipefail

commits=${1:?usage: gen_history.sh COMMITS [graph]}
variant=${2:-plain}
cache=${SELVANE_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/selvane-bench}
plain=$cache/history-$commits
mkdir -p "$cache"

build_plain() {
  local tmp=$plain.tmp
  rm -rf "$tmp"
  git init -q -b main "$tmp"
  # The stream comes from awk: a few hundred blobs declared once and reused,
  # so each commit adds only itself and two small trees. fast-import then runs
  # at several hundred thousand commits a minute.
  awk -v N="$commits" '
    function commit(ref, msg, parent, merge,    f) {
      mark++
      t += 1 + int(rand() * 90)
      ct = t
      if (rand() < 0.03) ct = t - 3600          # clock skew: older than its parent
      if (rand() < 0.05) ct = last_ct           # same second as the last commit
      last_ct = ct
      printf "commit %s\nmark :%d\n", ref, mark
      printf "author Bench Author <author@example.com> %d +0000\n", ct
      printf "committer Bench Committer <committer@example.com> %d +0000\n", ct
      printf "data %d\n%s\n", length(msg), msg
      if (parent != "") printf "from :%d\n", parent
      if (merge != "") printf "merge :%d\n", merge
      f = int(rand() * 256)
      printf "M 100644 :%d dir%02d/file%03d.txt\n\n", 1 + int(rand() * BLOBS), f % 16, f
      return mark
    }
    BEGIN {
      srand(42)
      BLOBS = 200; TOPICS = 40
      for (b = 1; b <= BLOBS; b++) {
        body = "blob " b "\n"
        for (l = 0; l < 20; l++) body = body "line " l " of blob " b "\n"
        printf "blob\nmark :%d\ndata %d\n%s\n", b, length(body), body
      }
      mark = BLOBS
      t = 1500000000
      main = commit("refs/heads/main", "initial commit", "", "")
      for (k = 0; k < TOPICS; k++) topic[k] = 0
      for (i = 1; i < N; i++) {
        r = rand()
        k = int(rand() * TOPICS)
        if (r < 0.45) {
          main = commit("refs/heads/main", "change " i " on main\n\nA body line for change " i ".", main, "")
        } else if (r < 0.52 && topic[k] != 0) {
          main = commit("refs/heads/main", "Merge topic" k " (change " i ")", main, topic[k])
          topic[k] = 0
        } else {
          ref = "refs/heads/topic" k
          if (topic[k] == 0) { printf "reset %s\n", ref; topic[k] = commit(ref, "start topic" k " at " i, main, "") }
          else topic[k] = commit(ref, "work " i " on topic" k, topic[k], "")
          lasttopic[k] = topic[k]
        }
        if (i % 1000 == 0) printf "reset refs/tags/v%d\nfrom :%d\n\n", i / 1000, main
        if (i % 10000 == 0) {
          printf "tag r%d\nfrom :%d\ntagger Bench <bench@example.com> %d +0000\n", i / 10000, main, t
          msg = "release " i / 10000
          printf "data %d\n%s\n", length(msg), msg
        }
        if (i % 997 == 0) origin_main = main
      }
      # Remote-tracking branches: main a little behind, half the topics as pushed.
      if (origin_main) printf "reset refs/remotes/origin/main\nfrom :%d\n\n", origin_main
      for (k = 0; k < TOPICS; k += 2)
        if (lasttopic[k]) printf "reset refs/remotes/origin/topic%d\nfrom :%d\n\n", k, lasttopic[k]
    }' | git -C "$tmp" fast-import --quiet
  git -C "$tmp" symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main
  git -C "$tmp" checkout -q -f main
  # As after a clone or a gc: references packed, not thousands of loose files.
  git -C "$tmp" pack-refs --all
  mv "$tmp" "$plain"
}

[ -d "$plain" ] || build_plain >&2
if [ "$variant" = graph ]; then
  with_graph=$plain-graph
  if [ ! -d "$with_graph" ]; then
    rm -rf "$with_graph.tmp"
    # Pack files and loose objects are never rewritten in place, so hard links are safe.
    cp -al "$plain" "$with_graph.tmp"
    git -C "$with_graph.tmp" commit-graph write --reachable --no-progress >&2
    mv "$with_graph.tmp" "$with_graph"
  fi
  echo "$with_graph"
else
  echo "$plain"
fi
