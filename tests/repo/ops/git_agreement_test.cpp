// Selvane against git, scenario by scenario. Each row builds the same
// repository twice with the git CLI; Selvane's engine acts on one copy and git
// on the other. Selvane must succeed exactly when git does (or refuse where a
// row says git would quietly do nothing), and both copies must end in the same
// state: status, index, HEAD, history shape, merge notes and every file. Then
// Selvane's change lists of its copy must be the ones `git status` prints, with
// `git diff --numstat`'s line counts and `git diff`'s patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "agreement.h"
#include "fixture.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::checkout_state;
using test::expect_lists_agree;
using test::sh_quote;
using test::TestRepo;
using test::trimmed;

namespace {

namespace fs = std::filesystem;

using Build = std::function<void(TestRepo&)>;
using Act = std::function<Status(const std::string& root)>;

// One scenario: how to build the repository, Selvane's action, git's equivalent shell command, an
// optional expected refusal, the folder to open, and whether the change lists are compared.
struct Row {
  const char* name;
  Build build;
  Act selvane;          // null: the row checks the lists only
  std::string git;      // what git does for the same request (sh, in the repository)
  std::string refusal;  // empty: Selvane succeeds exactly when git does;
                        // else Selvane must fail with this in its notice
  std::string at = {};  // where in the built tree the checkout is opened
  bool lists = true;    // false: Selvane's lists are not compared (a filter
                        // driver's rows: the reads do not run drivers yet)
};

std::string lines(int n, const std::string& tag = "line") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += tag + " " + std::to_string(i) + "\n";
  return s;
}

void commit_all(TestRepo& r, const std::string& message = "base") {
  // -A stages deletions and untracked files as well, so the commit holds everything in the tree.
  r.git("add -A");
  // The message is shell-quoted because git() runs a command line.
  r.git("commit -q -m " + sh_quote(message));
}

// Files a.txt..., each with ten lines, committed.
Build base(std::vector<std::string> paths) {
  // paths is captured by value so the Build can run after base returns. Each file holds ten lines
  // tagged with its own path, e.g. "a.txt 1\n" to "a.txt 10\n". Paths are passed to write as they
  // stand, so "*.txt" names one file.
  return [paths](TestRepo& r) {
    for (const auto& p : paths) r.write(p, lines(10, p));
    commit_all(r);
  };
}

Build then(Build first, std::string shell) {
  // then composes two steps: first is run, and then the shell text at the repository root.
  return [first, shell](TestRepo& r) {
    first(r);
    // The shell text is joined with "&&" after the cd, so it runs in the repository and a failing
    // cd stops it.
    const auto result = test::run_shell("cd " + sh_quote(r.root()) + " && " + shell);
    // An ASSERT inside a void lambda returns only from the lambda. That is why the test checks
    // HasFatalFailure after building.
    ASSERT_EQ(result.status, 0) << shell;
  };
}

// These helpers bind a path or name into an Act so a row can hold the operation as a value.
Act stage(std::string p) {
  return [p](const std::string& root) { return stage_path(root, p); };
}
Act unstage(std::string p) {
  return [p](const std::string& root) { return unstage_path(root, p); };
}
Act discard(std::string p) {
  return [p](const std::string& root) { return discard_path(root, p); };
}
Act checkout(std::string n) {
  return [n](const std::string& root) { return checkout_ref(root, n); };
}
Act commit_with(std::string m) {
  return [m](const std::string& root) -> Status {
    auto r = commit(root, m);
    // commit returns a result with a value. Only its error is forwarded, and success becomes an
    // empty Status, so the Act type fits.
    if (!r) return std::unexpected(r.error());
    return {};
  };
}

// A staged rename of a.txt to b.txt, with no content change.
const Build kRenamed = then(base({"a.txt"}), "git mv a.txt b.txt");
// Staged: renamed with one line changed; working tree: one more change.
const Build kRenamedEditedTwice = then(base({"a.txt"}),
                                       "git mv a.txt b.txt && sed -i 's/line 2$/LINE 2/' b.txt && git add b.txt && "
                                       "sed -i 's/line 9$/LINE 9/' b.txt");
const Build kRenamedOldNameReused = then(kRenamedEditedTwice, "echo fresh > a.txt");
// Every file exists in HEAD, index-only and working-tree versions.
const Build kGlobNames = then(base({"a.txt", "b.txt", "*.txt", "[ab].txt"}),
                              "for f in a.txt b.txt '*.txt' '[ab].txt'; do echo staged >> \"$f\"; done && "
                              "git add -A && for f in a.txt b.txt '*.txt' '[ab].txt'; do echo wt >> \"$f\"; done");
// sub is a separate repository with one commit, recorded in the outer repository as a submodule
// entry. The appended line in sub/s.txt makes it dirty without changing its HEAD.
const Build kSubmoduleDirty = then(base({"top.txt"}),
                                   "git init -q -b main sub && git -C sub config user.name A && "
                                   "git -C sub config user.email a@example.com && echo s > sub/s.txt && "
                                   "git -C sub add s.txt && git -C sub commit -q -m s && git add sub 2>/dev/null && "
                                   "git commit -q -m sub && echo dirty >> sub/s.txt");
// The branch is made before the edits and the lock file is touched last, so every earlier git
// command in the build can still take the index.
const Build kLocked =
    then(base({"f.txt"}), "git branch other && echo edit >> f.txt && echo new > n.txt && touch .git/index.lock");
// Branch other appends "theirs" to f.txt and then adds t.txt in a second commit. main has neither
// change, and the build ends on main.
const Build kTwoBranches = then(base({"f.txt", "g.txt"}),
                                "git checkout -q -b other && echo theirs >> f.txt && echo t > t.txt && "
                                "git commit -qam other && git add t.txt && git commit -qm t && git checkout -q main");
// The git directory sits in meta/store, so its parent is not the working tree.
const Build kSeparateGitDir = then(base({"f.txt"}),
                                   "mkdir meta && git init -q --separate-git-dir=meta/store . && "
                                   "echo meta/ >> meta/store/info/exclude && echo edit >> f.txt && echo u > u.txt");
// A worktree of branch "other" in wt/, with an edit and an untracked file.
const Build kLinkedWorktree = then(kTwoBranches,
                                   "echo wt/ >> .git/info/exclude && git worktree add -q wt other && "
                                   "echo edit >> wt/f.txt && echo u > wt/u.txt && echo main >> g.txt");
// In w/, a repository whose tracked folder dir/ was replaced by a link to
// ../outside, which holds a file of the same name: nothing may reach it.
const Build kLinkedFolder =
    then(base({"top.txt"}),
         "printf 'outside/\\nw/\\n' >> .git/info/exclude && mkdir outside && echo secret > outside/f.txt && "
         "git init -q -b main w && cd w && git config user.name A && git config user.email a@example.com && "
         "mkdir dir && printf 'one\\ntwo\\n' > dir/f.txt && echo g > dir/g.txt && git add -A && "
         "git commit -qm base && rm -rf dir && ln -s ../outside dir");
// The tracked folder dir/ replaced by a plain file of the same name.
const Build kFolderBecameFile = then(base({"top.txt"}),
                                     "mkdir dir && printf 'one\\ntwo\\n' > dir/f.txt && echo g > dir/g.txt && "
                                     "git add -A && git commit -qm dir && rm -rf dir && echo plain > dir");
// --no-commit --no-ff stops before committing, leaving a merge in progress. A commit made then
// must have two parents.
const Build kMergeClean = then(kTwoBranches,
                               "echo mine >> g.txt && git commit -qam mine && "
                               "git merge -q --no-commit --no-ff other 2>/dev/null");
// Both branches append to f.txt, so the merge conflicts. The subshell with "; true" keeps the
// build's exit status zero despite the failed merge.
const Build kMergeConflict = then(kTwoBranches,
                                  "echo mine >> f.txt && git commit -qam mine && "
                                  "(git merge -q other >/dev/null 2>&1; true)");

// A rename whose staged side changes line 2 and line 25: two hunks.
const Build kRenamedTwoHunks = [](TestRepo& r) {
  r.write("a.txt", lines(30));
  commit_all(r);
  r.git("mv a.txt b.txt");
  r.write("b.txt", [] {
    std::string s = lines(30);
    s.replace(s.find("line 2\n"), 6, "LINE 2");
    s.replace(s.find("line 25\n"), 7, "LINE 25");
    return s;
  }());
  // Only the staged side changes: the working tree matches the index.
  r.git("add b.txt");
};
// other~1 is the commit on other that changed f.txt. Picking it conflicts with "mine". The
// conflict is then resolved and staged, leaving the cherry-pick in progress for the commit row.
const Build kPickConflict = then(kTwoBranches,
                                 "echo mine >> f.txt && git commit -qam mine && "
                                 "(git cherry-pick other~1 >/dev/null 2>&1; true) && "
                                 "echo resolved > f.txt && git add f.txt");

// Two names git keeps apart and a lossy conversion to text would merge: a
// Latin-1 byte, and UTF-8 with a real U+FFFD. Both are committed with twenty
// lines and then edited at lines 2 and 18 (two hunks); two more such names
// are untracked. In the git commands, $L and $R are the two tracked names.
const std::string kLatin = "caf\xe9.txt";
// Both names differ from "café.txt" only in the bytes where the accented letter sits.
const std::string kReplacement = "caf\xef\xbf\xbd.txt";
// printf with octal escapes produces the same bytes in the shell. The trailing "&& " lets this be
// prefixed to each git command that uses $L or $R.
const std::string kNamesInShell = "L=\"$(printf 'caf\\351.txt')\" && R=\"$(printf 'caf\\357\\277\\275.txt')\" && ";
const Build kNotUtf8Names = [](TestRepo& r) {
  for (const auto& p : {kLatin, kReplacement}) r.write(p, lines(20));
  // Both names are committed; the edits below stay unstaged.
  commit_all(r);
  for (const auto& p : {kLatin, kReplacement}) {
    std::string s = lines(20);
    s.replace(s.find("line 2\n"), 6, "LINE 2");
    s.replace(s.find("line 18\n"), 7, "LINE 18");
    r.write(p, s);
  }
  // Two untracked names with the same two byte forms, for the untracked-discard row.
  r.write("n\xe9w.txt", "new\n");
  r.write("n\xef\xbf\xbdw.txt", "new\n");
};
Act stage_hunk_of(std::string p, size_t hunk, HunkDirection direction) {
  // hunk is the zero-based index of the hunk to act on, and direction selects staging or unstaging
  // it.
  return [p, hunk, direction](const std::string& root) { return apply_hunk(root, p, hunk, direction); };
}

// A sparse checkout of in/ (cone): out/o.txt is an S entry, top.txt is
// always there. Branch "other" changes in/j.txt and out/o.txt and adds
// out/z.txt; the working tree has an edit in in/i.txt and a new in/n.txt.
const Build kSparse = then(base({"in/i.txt", "in/j.txt", "out/o.txt", "top.txt"}),
                           "git checkout -q -b other && echo o >> in/j.txt && echo o >> out/o.txt && "
                           "echo z > out/z.txt && git add -A && git commit -qm other && git checkout -q main && "
                           "git sparse-checkout set in && echo edit >> in/i.txt && echo n > in/n.txt");
// A post-checkout and a post-merge hook that log their arguments.
const std::string kHookLog =
    "for h in post-checkout post-merge; do printf '#!/bin/sh\\necho \"%s $*\" >> .git/hook.log\\n' $h "
    "> .git/hooks/$h && chmod +x .git/hooks/$h; done";
// secret.r goes through a rot13 clean/smudge driver: the index holds
// "uryyb", the working tree "hello". Branch "other" changes it.
const std::string kRot13 = "tr A-Za-z N-ZA-Mn-za-m";
// The filter settings go into this repository's own config, so each built copy carries them.
// Branch other commits an appended line to secret.r through the clean filter.
const Build kFiltered =
    then(base({"f.txt"}), "git config filter.rot.clean '" + kRot13 + "' && git config filter.rot.smudge '" + kRot13 +
                              "' && echo '*.r filter=rot' > .gitattributes && echo hello > "
                              "secret.r && git add -A && git commit -qm rot && git checkout -q "
                              "-b other && echo other >> secret.r && git commit -qam other && "
                              "git checkout -q main");
// The acts run in order, and the first failure is returned at once. Later acts do not run, so
// git's && chain is the matching command.
Act in_order(std::vector<Act> acts) {
  return [acts](const std::string& root) -> Status {
    for (const auto& act : acts)
      if (auto ok = act(root); !ok) return ok;
    return {};
  };
}
Act stage_everything() {
  return [](const std::string& root) { return stage_all(root); };
}
Act unstage_everything() {
  return [](const std::string& root) { return unstage_all(root); };
}
// Index 0 is the stash just saved, so the stash is applied straight back over the tree it left.
Act stash_then_apply(std::string message) {
  return [message](const std::string& root) -> Status {
    if (auto saved = save_stash(root, message); !saved) return std::unexpected(saved.error());
    return apply_stash(root, 0);
  };
}

// The table is built once, on first call, and shared by the test body and by
// INSTANTIATE_TEST_SUITE_P, which needs its size and names.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // Renames are listed under the new name, and act on both names.
      {"rename listed under its new name", kRenamed, nullptr, "", ""},
      {"rename with edits on both sides", kRenamedEditedTwice, nullptr, "", ""},
      {"unstaging a rename restores both names", kRenamedEditedTwice, unstage("b.txt"),
       "git restore --staged -- b.txt a.txt", ""},
      {"a new file under the old name stays untracked", kRenamedOldNameReused, nullptr, "", ""},
      {"unstaging the rename leaves the new old-name file alone", kRenamedOldNameReused, unstage("b.txt"),
       "git restore --staged -- b.txt a.txt", ""},
      {"discarding the rename's edits keeps the old-name file", kRenamedOldNameReused, discard("b.txt"),
       "git restore -- b.txt", ""},
      {"plain mv shows a deletion and the new name", then(base({"a.txt"}), "mv a.txt b.txt"), nullptr, "", ""},
      {"staging both sides of a plain mv makes a rename", then(base({"a.txt"}), "mv a.txt b.txt"),
       [](const std::string& root) -> Status {
         // The new name is staged first, then the old name's deletion. Together they let the index
         // show a rename, as "git add -A -- a.txt b.txt" does.
         if (auto ok = stage_path(root, "b.txt"); !ok) return ok;
         // A failure staging b.txt returns before a.txt is touched.
         return stage_path(root, "a.txt");
       },
       "git add -A -- a.txt b.txt", ""},
      {"unstaging one hunk of a rename keeps the rename", kRenamedTwoHunks,
       [](const std::string& root) { return apply_hunk(root, "b.txt", 0, HunkDirection::Unstage); },
       "git update-index --cacheinfo "
       "100644,$(git show :b.txt | sed 's/^LINE 2$/line 2/' | git hash-object -w --stdin),b.txt",
       ""},
      {"stage all with a rename and a reused old name", kRenamedOldNameReused,
       [](const std::string& root) { return stage_all(root); }, "git add -A", ""},
      {"unstage all with a rename and a reused old name", kRenamedOldNameReused,
       [](const std::string& root) { return unstage_all(root); }, "git reset -q", ""},
      // Paths are literal.
      {"unstage '*.txt' is one file", kGlobNames, unstage("*.txt"), "git restore --staged -- ':(literal)*.txt'", ""},
      {"unstage '[ab].txt' is one file", kGlobNames, unstage("[ab].txt"),
       "git restore --staged -- ':(literal)[ab].txt'", ""},
      {"stage '*.txt' is one file", kGlobNames, stage("*.txt"), "git add -- ':(literal)*.txt'", ""},
      {"discard '[ab].txt' is one file", kGlobNames, discard("[ab].txt"), "git restore -- ':(literal)[ab].txt'", ""},
      // Names that are not UTF-8 are their bytes, never their shown text.
      {"names that are not UTF-8 are listed by their bytes", kNotUtf8Names, nullptr, "", ""},
      {"staging a Latin-1 name stages only it", kNotUtf8Names, stage(kLatin), kNamesInShell + "git add -- \"$L\"", ""},
      {"staging the U+FFFD name stages only it", kNotUtf8Names, stage(kReplacement),
       kNamesInShell + "git add -- \"$R\"", ""},
      {"discarding the U+FFFD name keeps the Latin-1 one", kNotUtf8Names, discard(kReplacement),
       kNamesInShell + "git restore -- \"$R\"", ""},
      {"discarding the Latin-1 name keeps the U+FFFD one", kNotUtf8Names, discard(kLatin),
       kNamesInShell + "git restore -- \"$L\"", ""},
      {"discarding an untracked Latin-1 name", kNotUtf8Names, discard("n\xe9w.txt"),
       "rm -- \"$(printf 'n\\351w.txt')\"", ""},
      {"unstaging a Latin-1 name unstages only it", then(kNotUtf8Names, "git add -A"), unstage(kLatin),
       kNamesInShell + "git restore --staged -- \"$L\"", ""},
      {"staging the second hunk of a Latin-1 name", kNotUtf8Names, stage_hunk_of(kLatin, 1, HunkDirection::Stage),
       kNamesInShell + "git update-index --cacheinfo "
                       "\"100644,$(git show :\"$L\" | sed 's/^line 18$/LINE 18/' | git hash-object -w --stdin),$L\"",
       ""},
      {"discarding the first hunk of a Latin-1 name", kNotUtf8Names,
       [](const std::string& root) { return discard_hunk(root, kLatin, 0); },
       kNamesInShell + "sed -i 's/^LINE 2$/line 2/' \"$L\"", ""},
      {"a dirty submodule is listed", kSubmoduleDirty, nullptr, "", ""},
      {"staging a dirty submodule refuses", kSubmoduleDirty, stage("sub"), "git add sub", "has changes inside it"},
      {"discarding in a dirty submodule refuses", kSubmoduleDirty, discard("sub"), "git checkout -- sub",
       "inside submodule sub"},
      // All or nothing.
      {"discard with index.lock", kLocked, discard("f.txt"), "git restore -- f.txt", "index.lock"},
      {"stage with index.lock", kLocked, stage("n.txt"), "git add n.txt", "index.lock"},
      {"unstage with index.lock", kLocked, unstage("f.txt"), "git restore --staged f.txt", "index.lock"},
      {"commit with index.lock", kLocked, commit_with("c"), "git commit -qam c", "index.lock"},
      {"checkout with index.lock", kLocked, checkout("other"), "git checkout -q other", "index.lock"},
      {"a new branch is not made while the index is locked", kLocked,
       [](const std::string& root) { return create_branch(root, "fresh", std::nullopt, AfterCreate::CheckOut); },
       "git checkout -q -b fresh", "index.lock"},
      {"checkout over a local change names the file", then(kTwoBranches, "echo local >> f.txt"), checkout("other"),
       "git checkout -q other", "Your local changes to the following files would be overwritten by checkout:\n\tf.txt"},
      {"checkout over a staged change", then(kTwoBranches, "echo local >> f.txt && git add f.txt"), checkout("other"),
       "git checkout -q other", "would be overwritten by checkout:\n\tf.txt"},
      {"checkout over an untracked file", then(kTwoBranches, "echo mine > t.txt"), checkout("other"),
       "git checkout -q other", "untracked working tree files would be overwritten by checkout:\n\tt.txt"},
      {"checkout over a change git's stat data cannot see",
       then(kTwoBranches, "touch -d @1700000000 f.txt g.txt && git add -A && cp -p g.txt tmp && mv tmp f.txt"),
       checkout("other"), "git checkout -q other", "would be overwritten by checkout:\n\tf.txt"},
      {"checkout with the target's version already staged",
       then(kTwoBranches, "git show other:f.txt > f.txt && git add f.txt"), checkout("other"), "git checkout -q other",
       ""},
      {"checkout with the target's version staged and edited again",
       then(kTwoBranches, "git show other:f.txt > f.txt && git add f.txt && echo more >> f.txt"), checkout("other"),
       "git checkout -q other", ""},
      {"checkout writes a file deleted in the working tree", then(kTwoBranches, "rm f.txt"), checkout("other"),
       "git checkout -q other", ""},
      {"checkout over a staged deletion of a changed file", then(kTwoBranches, "git rm -q f.txt"), checkout("other"),
       "git checkout -q other", "would be overwritten by checkout:\n\tf.txt"},
      {"checkout where an unstaged file would be taken away",
       then(kTwoBranches,
            "git checkout -q other && git rm -q t.txt && git commit -qm 'no t' && "
            "git checkout -q -b other2 HEAD~1 && git rm -q --cached t.txt"),
       checkout("other"), "git checkout -q other",
       "untracked working tree files would be removed by checkout:\n\tt.txt"},
      {"checkout writes a deleted file whose type the target changes",
       then(kTwoBranches, "rm f.txt && ln -s target f.txt && git add f.txt && git commit -qm link && rm f.txt"),
       checkout("other"), "git checkout -q other", ""},
      {"checkout keeps an unrelated edit", then(kTwoBranches, "echo local >> g.txt"), checkout("other"),
       "git checkout -q other", ""},
      {"checkout of a branch in another worktree",
       then(kTwoBranches, "echo wt/ >> .git/info/exclude && git worktree add -q wt other"), checkout("other"),
       "git checkout -q other", "is already checked out at"},
      // The working tree of a separate git directory.
      {"separate git dir lists its own tree", kSeparateGitDir, nullptr, "", ""},
      {"separate git dir discards in its own tree", kSeparateGitDir, discard("f.txt"), "git restore -- f.txt", ""},
      {"a linked worktree lists its own tree", kLinkedWorktree, nullptr, "", "", "wt"},
      {"a linked worktree discards in its own tree", kLinkedWorktree, discard("f.txt"), "git restore -- f.txt", "",
       "wt"},
      {"a linked worktree stages in its own index", kLinkedWorktree, stage("u.txt"), "git add u.txt", "", "wt"},
      // Type and mode changes.
      {"file became a symlink", then(base({"f.txt"}), "rm f.txt && ln -s target f.txt"), nullptr, "", ""},
      {"staging the symlink", then(base({"f.txt"}), "rm f.txt && ln -s target f.txt"), stage("f.txt"), "git add f.txt",
       ""},
      {"committing only a type change", then(base({"f.txt"}), "rm f.txt && ln -s target f.txt && git add f.txt"),
       commit_with("type"), "git commit -qm type", ""},
      {"symlink became a file",
       then(then(base({"f.txt"}), "ln -s f.txt l && git add l && git commit -qm l"), "rm l && echo plain > l"),
       stage("l"), "git add l", ""},
      {"discarding a type change", then(base({"f.txt"}), "rm f.txt && ln -s target f.txt"), discard("f.txt"),
       "git restore -- f.txt", ""},
      {"file became a submodule",
       then(base({"f.txt"}),
            "rm f.txt && git init -q f.txt && "
            "git -C f.txt -c user.name=A -c user.email=a@example.com commit -q --allow-empty -m s"),
       stage("f.txt"), "git add f.txt 2>/dev/null", ""},
      {"submodule became a file", then(kSubmoduleDirty, "rm -rf sub && echo plain > sub"), stage("sub"), "git add sub",
       ""},
      {"chmod +x is a change", then(base({"f.txt"}), "chmod +x f.txt"), stage("f.txt"), "git add f.txt", ""},
      {"CRLF file",
       then(base({"f.txt"}),
            "printf 'one\\r\\ntwo\\r\\n' > c.txt && git add c.txt && "
            "git commit -qm c && printf 'one\\r\\nTWO\\r\\n' > c.txt"),
       stage("c.txt"), "git add c.txt", ""},
      {"binary file",
       then(base({"f.txt"}),
            "printf 'a\\0b' > bin && git add bin && git commit -qm b && "
            "printf 'a\\0c' > bin"),
       discard("bin"), "git restore -- bin", ""},
      {"delete and recreate", then(base({"a.txt"}), "git rm -q a.txt && echo again > a.txt"), stage("a.txt"),
       "git add a.txt", ""},
      {"discarding a file swapped for one of the same size and time",
       then(base({"f.txt", "g.txt"}),
            "touch -d @1700000000 f.txt g.txt && git add -A && cp -p g.txt tmp && "
            "mv tmp f.txt"),
       discard("f.txt"), "git restore -- f.txt", ""},
      {"staging a path git does not know", base({"f.txt"}), stage("nowhere.txt"), "git add -- nowhere.txt", ""},
      {"empty repository", [](TestRepo& r) { r.write("n.txt", "n\n"); }, stage("n.txt"), "git add n.txt", ""},
      {"unborn branch unstage",
       [](TestRepo& r) {
         // No commit is ever made, so the branch is unborn when n.txt is staged.
         r.write("n.txt", "n\n");
         r.git("add n.txt");
       },
       unstage("n.txt"), "git rm -q --cached n.txt", ""},
      {"detached HEAD commit", then(base({"f.txt"}), "git checkout -q --detach && echo d >> f.txt && git add f.txt"),
       commit_with("on detached"), "git commit -qm 'on detached'", ""},
      // A tracked folder replaced by a link to a folder outside the tree.
      {"a folder replaced by a link is listed as git lists it", kLinkedFolder, nullptr, "", "", "w"},
      {"staging a file beyond a linked folder is refused", kLinkedFolder, stage("dir/f.txt"), "git add dir/f.txt",
       "pathspec 'dir/f.txt' is beyond a symbolic link", "w"},
      {"staging a hunk beyond a linked folder is refused", kLinkedFolder,
       [](const std::string& root) { return apply_hunk(root, "dir/f.txt", 0, HunkDirection::Stage); },
       "git add dir/f.txt", "is beyond a symbolic link", "w"},
      {"staging lines beyond a linked folder is refused", kLinkedFolder,
       [](const std::string& root) { return apply_lines(root, "dir/f.txt", 0, {0}, LineAction::Stage); },
       "git add dir/f.txt", "is beyond a symbolic link", "w"},
      {"discarding a hunk beyond a linked folder is refused", kLinkedFolder,
       [](const std::string& root) { return discard_hunk(root, "dir/f.txt", 0); }, "git add dir/f.txt",
       "is beyond a symbolic link", "w"},
      {"discarding lines beyond a linked folder is refused", kLinkedFolder,
       [](const std::string& root) { return apply_lines(root, "dir/f.txt", 0, {0}, LineAction::Discard); },
       "git add dir/f.txt", "is beyond a symbolic link", "w"},
      {"discarding a file beyond a linked folder puts the folder back", kLinkedFolder, discard("dir/f.txt"),
       "git checkout -- dir/f.txt", "", "w"},
      {"unstaging a file beyond a linked folder", then(kLinkedFolder, "cd w && git rm -q --cached dir/f.txt"),
       unstage("dir/f.txt"), "git reset -q -- dir/f.txt", "", "w"},
      {"stage all with a linked folder", kLinkedFolder, [](const std::string& root) { return stage_all(root); },
       "git add -A", "", "w"},
      // A tracked folder replaced by a file.
      {"a folder replaced by a file is listed as git lists it", kFolderBecameFile, nullptr, "", ""},
      {"staging a file whose folder became a file", kFolderBecameFile, stage("dir/f.txt"), "git add dir/f.txt", ""},
      {"discarding a file whose folder became a file", kFolderBecameFile, discard("dir/f.txt"),
       "git checkout -- dir/f.txt", ""},
      // Merges in progress.
      {"commit of a merge records both parents", kMergeClean, commit_with("merge"), "git commit -qm merge", ""},
      {"a conflict is listed", kMergeConflict, nullptr, "", ""},
      {"a commit with a conflict is refused", kMergeConflict, commit_with("merge"), "git commit -qm merge",
       "Committing is not possible because you have unmerged files."},
      {"discarding a conflicted file is refused", then(kMergeConflict, "echo half-resolved > f.txt"), discard("f.txt"),
       "git restore -- f.txt", "path 'f.txt' is unmerged"},
      {"discarding a hunk of a conflicted file is refused", kMergeConflict,
       [](const std::string& root) { return discard_hunk(root, "f.txt", 0); }, "git checkout -p -- f.txt </dev/null",
       "path 'f.txt' is unmerged"},
      {"unstaging a conflicted file", kMergeConflict, unstage("f.txt"), "git restore --staged -- f.txt", ""},
      {"staging a conflicted file resolves it", kMergeConflict, stage("f.txt"), "git add f.txt", ""},
      {"unstage all ends a merge as git reset does", kMergeConflict,
       [](const std::string& root) { return unstage_all(root); }, "git reset -q", ""},
      {"a resolved merge commits", then(kMergeConflict, "echo resolved > f.txt && git add f.txt"), commit_with("merge"),
       "git commit -qm merge", ""},
      {"a cherry-pick's commit ends the pick", kPickConflict, commit_with("picked"), "git commit -qm picked", ""},
      // Sparse checkouts: git's rules keep the S entries and write nothing
      // outside the cone.
      {"sparse: stage all", kSparse, stage_everything(), "git add -A", ""},
      {"sparse: stage all with an untracked file outside the cone", then(kSparse, "mkdir -p out && echo u > out/u.txt"),
       stage_everything(), "git add -A",
       "The following paths and/or pathspecs matched paths that exist\noutside of your sparse-checkout definition"},
      {"sparse: unstage all", then(kSparse, "git add -A"), unstage_everything(), "git reset -q", ""},
      {"sparse: stage and unstage a file", kSparse,
       in_order({stage("in/i.txt"), stage("in/n.txt"), unstage("in/n.txt")}),
       "git add in/i.txt in/n.txt && git reset -q -- in/n.txt", ""},
      {"sparse: commit after stage all", kSparse, in_order({stage_everything(), commit_with("c")}),
       "git add -A && git commit -qm c", ""},
      {"sparse: stash and apply", kSparse, stash_then_apply("s"), "git stash push -q -m s && git stash apply -q", ""},
      {"sparse: discard", kSparse, discard("in/i.txt"), "git checkout -- in/i.txt", ""},
      {"sparse: checkout of another branch", kSparse, checkout("other"), "git checkout -q other", ""},
      // The checkout hooks run as git runs them: post-checkout "old new 1"
      // for a branch, "old new 0" for a file.
      {"post-checkout on a branch checkout", then(kTwoBranches, kHookLog), checkout("other"), "git checkout -q other",
       ""},
      {"post-checkout on a discard", then(kTwoBranches, kHookLog + " && echo local >> f.txt"), discard("f.txt"),
       "git checkout -- f.txt", ""},
      {"a failing post-checkout fails the discard after it wrote",
       then(kTwoBranches, kHookLog + " && echo 'exit 3' >> .git/hooks/post-checkout && echo local >> f.txt"),
       discard("f.txt"), "git checkout -- f.txt", ""},
      // Filter drivers: the index and the files hold git's bytes.
      {"a clean filter on stage", then(kFiltered, "echo more >> secret.r"), stage("secret.r"), "git add secret.r", "",
       "", false},
      {"a smudge filter on checkout", kFiltered, checkout("other"), "git checkout -q other", "", "", false},
      {"a smudge filter on discard", then(kFiltered, "echo more >> secret.r"), discard("secret.r"),
       "git checkout -- secret.r", "", "", false},
      // Stashes.
      {"a stash that conflicts is reported",
       then(base({"f.txt"}),
            "echo stashed >> f.txt && git stash -q && echo committed >> f.txt && "
            "git commit -qam c"),
       [](const std::string& root) { return apply_stash(root, 0); }, "git stash apply -q",
       "CONFLICT (content): Merge conflict in f.txt"},
      {"a stash over a local change is refused",
       then(base({"f.txt"}), "echo stashed >> f.txt && git stash -q && echo local >> f.txt"),
       [](const std::string& root) { return apply_stash(root, 0); }, "git stash apply -q", ""},
  };
  // Rows are referred to by their position in this table, which is the test's parameter.
  return table;
}

// Collects the state that checkout_state leaves out: index entry tags, the newest reflog subject,
// and the hook log.
std::string extra_state(const std::string& dir) {
  auto quiet = [&](const std::string& args) {
    // stderr is dropped, so a failing command, such as reflog on an unborn branch, contributes
    // empty text rather than an error.
    return test::run_shell("cd " + sh_quote(dir) + " && git " + args + " 2>/dev/null").out;
  };
  // --git-dir may print a relative or an absolute path. std::filesystem's / keeps an absolute
  // right-hand side as it is, so both forms resolve, including a linked worktree's or separate git
  // directory's.
  const fs::path log = fs::path(dir) / trimmed(quiet("rev-parse --git-dir")) / "hook.log";
  // ls-files -t tags each entry, so skip-worktree entries show as S. A missing hook log adds
  // nothing after "hooks:\n".
  return "ls-files -t:\n" + quiet("ls-files -t") + "reflog: " + quiet("reflog -1 --format=%gs") + "hooks:\n" +
         (fs::exists(log) ? test::run_shell("cat " + sh_quote(log.string())).out : "");
}

// The parameter is an index into rows(). dates_ is held for each test's lifetime, so both built
// copies get the same commit dates.
class GitAgreement : public ::testing::TestWithParam<size_t> {
  const test::FixedCommitDates dates_;  // submodule commits show in the status
};

// For rows with an action, two identical repositories are built; Selvane acts on one and git's
// command on the other. The outcome and the end states are compared, and then Selvane's lists of
// its own copy are checked against git's.
TEST_P(GitAgreement, SameAsGit) {
  const Row& row = rows()[GetParam()];
  TestRepo mine_repo;
  row.build(mine_repo);
  // A failing shell step in the build only returned from its lambda, so the test stops here
  // instead.
  if (::testing::Test::HasFatalFailure()) return;
  const std::string mine = mine_repo.root() + (row.at.empty() ? "" : "/" + row.at);
  // Rows without a Selvane action skip straight to the list comparison on the built tree.
  if (row.selvane) {
    TestRepo theirs_repo;
    row.build(theirs_repo);
    const std::string theirs = theirs_repo.root() + (row.at.empty() ? "" : "/" + row.at);
    // Both copies come from the same Build, so this state of Selvane's copy also stands for git's
    // copy before git acts.
    const std::string before = checkout_state(mine);
    const Status result = row.selvane(mine);
    // git's output is discarded; only its exit status is used.
    const std::string in_theirs = "cd " + sh_quote(theirs) + " && (" + row.git + ") >/dev/null 2>&1";
    const bool git_ok = test::run_shell(in_theirs).status == 0;
    if (row.refusal.empty()) {
      // With no expected refusal, Selvane must succeed exactly when git's command does.
      EXPECT_EQ(result.has_value(), git_ok)
          << (result ? std::string("selvane succeeded") : "selvane: " + result.error().full_text());
    } else {
      // With a refusal given, Selvane must fail whatever git did. Its outermost message must
      // contain the row's text.
      ASSERT_FALSE(result.has_value()) << "selvane did not refuse";
      EXPECT_NE(result.error().outermost().find(row.refusal), std::string::npos) << result.error().outermost();
    }
    // git's copy after its command is the state that Selvane's copy must match.
    const std::string after = checkout_state(theirs);
    // Where git refused without touching anything, Selvane must not have either.
    if (after == before) {
      // This gives a pointed message for the case where git changed nothing; the check below then
      // covers every row.
      EXPECT_EQ(checkout_state(mine), before) << "Selvane changed what git left alone";
    }
    EXPECT_EQ(checkout_state(mine), after);
    // What checkout_state leaves out: skip-worktree bits, the hooks' log
    // and the last reflog entry.
    EXPECT_EQ(extra_state(mine), extra_state(theirs));
    // Rows with a folder outside the checkout: nothing reached into it.
    if (mine_repo.exists("outside/f.txt")) {
      EXPECT_EQ(mine_repo.read("outside/f.txt"), "secret\n");
    }
  }
  // index.lock does not stop a read; drop it so that git can refresh for its answer.
  std::error_code ec;
  // The error_code overload keeps remove from throwing when no lock exists, which is the case for
  // most rows.
  fs::remove(mine_repo.root() + "/.git/index.lock", ec);
  // Lists are compared after Selvane's action, if any. Rows with lists false skip this because
  // their filter drivers would make the reads differ.
  if (row.lists) expect_lists_agree(mine);
}

// One test instance is made per row, in table order.
INSTANTIATE_TEST_SUITE_P(Rows, GitAgreement, ::testing::Range<size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // The row's description becomes the test name. Each character that is
                           // not a letter or digit becomes '_'; for example "sparse: discard"
                           // becomes "sparse__discard".
                           std::string name = rows()[info.param].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
