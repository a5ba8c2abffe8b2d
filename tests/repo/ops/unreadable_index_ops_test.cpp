// Operations on a repository whose index libgit2 cannot read (split or
// sparse): each is refused before anything is written, with the reason the
// load shows, where libgit2 alone would fail halfway with its own words or
// write an index git no longer understands.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "repo/git/unreadable_index.h"
#include "repo/ops/local_ops.h"

using namespace selvane;
using test::TestRepo;

namespace {

struct Form {
  const char* name;
  const char* make;  // git arguments
  const char* reason;
};

const Form kForms[] = {
    {"split", "update-index --split-index", kSplitIndexRefusal},
    {"sparse", "sparse-checkout set --sparse-index in", kSparseIndexRefusal},
};

struct Op {
  const char* name;
  std::function<Status(const std::string&)> run;
};

Status status_of(Result<std::string> r) { return r ? Status{} : std::unexpected(r.error()); }

const Op kOps[] = {
    {"stage file", [](const std::string& root) { return stage_path(root, "in/a.txt"); }},
    {"unstage file", [](const std::string& root) { return unstage_path(root, "in/b.txt"); }},
    {"stage all", [](const std::string& root) { return stage_all(root); }},
    {"stage hunk", [](const std::string& root) { return apply_hunk(root, "in/a.txt", 0, HunkDirection::Stage); }},
    {"stage lines", [](const std::string& root) { return apply_lines(root, "in/a.txt", 0, {1}, LineAction::Stage); }},
    {"discard file", [](const std::string& root) { return discard_path(root, "in/a.txt"); }},
    {"commit", [](const std::string& root) { return status_of(commit(root, "message")); }},
    {"stash", [](const std::string& root) { return status_of(save_stash(root, "message")); }},
    {"check out", [](const std::string& root) { return checkout_ref(root, "other"); }},
};

// What an operation could change: the index file, HEAD and the branch it
// names, the stashes and the edited file.
std::string state(const TestRepo& r) {
  return r.read(".git/index") + "\n" + r.git("rev-parse HEAD") + r.git("stash list") + r.read("in/a.txt");
}

TEST(UnreadableIndexOps, EveryChangeIsRefusedWithTheReason) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    TestRepo repo;
    repo.write("in/a.txt", "one\ntwo\nthree\n");
    repo.write("in/b.txt", "b\n");
    repo.write("out/o.txt", "o\n");
    repo.git("add -A");
    repo.git("commit -q -m base");
    repo.git("branch other");
    repo.write("in/b.txt", "b staged\n");
    repo.git("add in/b.txt");
    repo.git(form.make);
    repo.write("in/a.txt", "one\nTWO\nthree\n");
    const std::string before = state(repo);
    for (const Op& op : kOps) {
      SCOPED_TRACE(op.name);
      const Status done = op.run(repo.root());
      ASSERT_FALSE(done);
      EXPECT_NE(done.error().full_text().find(form.reason), std::string::npos) << done.error().full_text();
      EXPECT_EQ(state(repo), before);
    }
    // git still reads what Selvane left: the staged and the unstaged edit.
    EXPECT_EQ(repo.git("status --porcelain --untracked-files=no"), " M in/a.txt\nM  in/b.txt\n");
  }
}

}  // namespace
