// Times a full snapshot load on a large generated repository against the git
// CLI doing the same reading. The history window on long histories has its
// own benchmark, history_bench. Run with `make bench` (or
// build/bench/snapshot_bench [--quick | --build-only DIR]).
#include <git2.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "bench_util.h"
#include "repo/git/git_handles.h"
#include "repo/load/snapshot_reader.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

namespace {

struct Shape {
  int dirs = 20, subdirs = 20, files = 50;  // 20,000 files
  int commits = 5000;
  int merge_every = 25;
  int modified = 300, staged = 60, large = 5, untracked = 50;
  int branches = 15, tags = 15, stashes = 3;
};

std::string file_path(int d, int s, int f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "mod%02d/part%02d/file%02d.c", d, s, f);
  return buf;
}

std::string file_body(int seed, int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i)
    out += "int value_" + std::to_string(seed) + "_" + std::to_string(i) + " = " + std::to_string(i * 7 + seed) + ";\n";
  return out;
}

void blob(std::string& s, const std::string& path, const std::string& content) {
  s += "M 100644 inline " + path + "\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
}

void commit_header(std::string& s, const std::string& ref, int mark, long long time, const std::string& msg) {
  s += "commit " + ref + "\nmark :" + std::to_string(mark) + "\n";
  s += "author Bench <bench@example.com> " + std::to_string(time) + " +0000\n";
  s += "committer Bench <bench@example.com> " + std::to_string(time) + " +0000\n";
  s += "data " + std::to_string(msg.size()) + "\n" + msg + "\n";
}

// The path of the n-th file of the tree.
std::string nth_file(const Shape& shape, int n) {
  return file_path(n / (shape.subdirs * shape.files), n / shape.files % shape.subdirs, n % shape.files);
}

// The fast-import stream of the history: a full first tree, then single-file
// changes on main and on a side branch that is merged back every so often.
std::string history_stream(const Shape& shape) {
  std::string s;
  long long t = 1600000000;
  int mark = 1;
  commit_header(s, "refs/heads/main", mark, t, "initial tree");
  for (int d = 0; d < shape.dirs; ++d)
    for (int sd = 0; sd < shape.subdirs; ++sd)
      for (int f = 0; f < shape.files; ++f) blob(s, file_path(d, sd, f), file_body(d * 1000 + sd * 50 + f, 20));
  int main_tip = mark++;
  int side_tip = main_tip;
  const int total_files = shape.dirs * shape.subdirs * shape.files;
  for (int i = 1; i < shape.commits; ++i) {
    t += 60;
    const std::string path = nth_file(shape, i * 7919 % total_files);
    if (i % shape.merge_every == 0) {
      commit_header(s, "refs/heads/main", mark, t, "merge side work " + std::to_string(i));
      s += "from :" + std::to_string(main_tip) + "\nmerge :" + std::to_string(side_tip) + "\n";
      main_tip = mark++;
      side_tip = main_tip;
    } else if (i % 3 == 0) {
      commit_header(s, "refs/heads/side", mark, t, "side change " + std::to_string(i));
      s += "from :" + std::to_string(side_tip) + "\n";
      blob(s, "side/" + path, file_body(i, 5));
      side_tip = mark++;
    } else {
      commit_header(s, "refs/heads/main", mark, t, "change " + std::to_string(i) + "\n\nBody of change.\n");
      s += "from :" + std::to_string(main_tip) + "\n";
      blob(s, path, file_body(i, 20));
      main_tip = mark++;
    }
  }
  return s;
}

void add_refs(const std::string& git, const Shape& shape) {
  for (int b = 0; b < shape.branches; ++b)
    bench::sh(git + "branch -q -f topic" + std::to_string(b) + " main~" + std::to_string(b * (shape.commits / 50)));
  for (int tg = 0; tg < shape.tags; ++tg)
    bench::sh(git + "tag " + (tg % 2 ? "-a -m 'release notes' " : "") + "v" + std::to_string(tg) + " main~" +
              std::to_string(tg * (shape.commits / 100)));
  bench::sh(git + "remote add origin https://example.com/large.git && " + git +
            "update-ref refs/remotes/origin/main main~40 && " + git + "branch -q -u origin/main main");
}

void write_file(const std::string& path, const std::string& content, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

// Stashes, then modified (a few large), staged and untracked files.
void dirty_working_tree(const std::string& root, const std::string& git, const Shape& shape) {
  for (int st = 0; st < shape.stashes; ++st) {
    write_file(root + "/" + file_path(st, 0, 0), "// stashed edit\n", "a");
    bench::sh(git + "stash push -q");
  }
  const int total_files = shape.dirs * shape.subdirs * shape.files;
  for (int m = 0; m < shape.modified; ++m) {
    const int n = m * 61 % total_files;
    const std::string path = root + "/" + nth_file(shape, n);
    write_file(path, file_body(n + 1, m < shape.large ? 20000 : 20), "w");
    if (m >= shape.large && m < shape.large + shape.staged) bench::sh(git + "add " + bench::quote(path));
  }
  for (int u = 0; u < shape.untracked; ++u) {
    const std::string dir = root + "/new/dir" + std::to_string(u % 5);
    std::filesystem::create_directories(dir);
    write_file(dir + "/u" + std::to_string(u) + ".txt", "untracked\n", "w");
  }
}

// The large working repository: history with merges, refs, stashes and a dirty tree.
void build_large(const std::string& root, const Shape& shape) {
  bench::sh("git init -q -b main " + bench::quote(root));
  const std::string git = "git -C " + bench::quote(root) + " ";
  bench::sh(git + "config user.name Bench && " + git + "config user.email bench@example.com");
  bench::pipe_to(git + "fast-import --quiet", history_stream(shape));
  bench::sh(git + "reset -q --hard main");
  add_refs(git, shape);
  dirty_working_tree(root, git, shape);
  // Settle the index's stat data the way any git command the user ran would.
  bench::sh(git + "update-index -q --refresh >/dev/null || true");
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // --build-only DIR leaves the large repository in DIR for profiling.
  if (argc > 2 && std::strcmp(argv[1], "--build-only") == 0) {
    build_large(argv[2], shape);
    return 0;
  }
  if (quick) {
    shape.dirs = 4;
    shape.commits = 500;
  }
  selvane::ensure_libgit2();
  const int runs = quick ? 3 : 7;

  bench::TempDir large;
  const std::string root = large.path() + "/large";
  std::cout << "building the large repository..." << std::endl;
  build_large(root, shape);
  const auto snap = selvane::load_snapshot(root, vanto_ui::format::relative);
  if (!snap) return 1;
  std::cout << "  " << snap->staged.size() << " staged, " << snap->unstaged.size() << " unstaged, "
            << snap->untracked.size() << " untracked, " << snap->commits.size() << " commits, " << snap->branches.size()
            << " branches, " << snap->tags.size() << " tags, " << snap->stashes.size() << " stashes, "
            << snap->diffs.size() << " diffs\n";

  const double ours = bench::median_ms(runs, [&] { selvane::load_snapshot(root, vanto_ui::format::relative); });
  const std::string cli = "cd " + bench::quote(root) + " && " + bench::kGitSnapshotScript;
  const double theirs = bench::median_ms(runs, [&] { bench::sh(cli); });
  std::printf("full load:      selvane %8.1f ms   git CLI %8.1f ms   ratio %.2f\n", ours, theirs, ours / theirs);

  // The read after staging a file whose name is not UTF-8: by that name only,
  // as for any other name (the whole reload is what it cost while such names
  // were compared as text), against git reading that one path.
  const std::string latin = "caf\xe9.txt";
  {
    std::FILE* f = std::fopen((root + "/" + latin).c_str(), "w");
    std::fputs("latin-1 name\n", f);
    std::fclose(f);
  }
  bench::sh("git -C " + bench::quote(root) + " add -- " + bench::quote(latin));
  selvane::SnapshotReader reader(root);
  const auto shown = reader.load(vanto_ui::format::relative);
  if (!shown) return 1;
  const double by_name =
      bench::median_ms(runs, [&] { reader.reload_paths(*shown, {latin}, vanto_ui::format::relative); });
  const double whole = bench::median_ms(runs, [&] { reader.reload(*shown, vanto_ui::format::relative); });
  const std::string one = "cd " + bench::quote(root) + " && git status --porcelain=v2 -- " + bench::quote(latin) +
                          " >/dev/null && git diff -- " + bench::quote(latin) + " >/dev/null && git diff --cached -- " +
                          bench::quote(latin) + " >/dev/null";
  const double git_one = bench::median_ms(runs, [&] { bench::sh(one); });
  std::printf(
      "reload of one non-UTF-8 name: selvane %8.1f ms (whole reload %8.1f ms)   git CLI on that path %8.1f ms"
      "   ratio %.2f (whole %.2f)\n",
      by_name, whole, git_one, by_name / git_one, whole / git_one);

  // A cone checkout of one folder of the twenty: most entries are then
  // skip-worktree with no file, none of which git lists, and the status read
  // looks at each one libgit2 would list as deleted.
  bench::sh("git -C " + bench::quote(root) + " sparse-checkout set mod00 >/dev/null 2>&1");
  const auto sparse = selvane::load_snapshot(root, vanto_ui::format::relative);
  if (!sparse) return 1;
  std::cout << "  sparse: " << sparse->staged.size() << " staged, " << sparse->unstaged.size() << " unstaged, "
            << sparse->untracked.size() << " untracked\n";
  const double ours_sparse = bench::median_ms(runs, [&] { selvane::load_snapshot(root, vanto_ui::format::relative); });
  const double theirs_sparse = bench::median_ms(runs, [&] { bench::sh(cli); });
  std::printf("sparse cone load: selvane %8.1f ms   git CLI %8.1f ms   ratio %.2f\n", ours_sparse, theirs_sparse,
              ours_sparse / theirs_sparse);

  return 0;
}
