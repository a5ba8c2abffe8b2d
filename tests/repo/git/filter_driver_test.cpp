// The repository's filter drivers, against git: a rot13 driver that also
// writes the path it was given (`%f`, quoted as git quotes it), the prefix
// and whether it stands at the top of the working tree into what it stores,
// so that a wrong command line, folder or environment changes the bytes.
// Each case runs once with single-shot clean/smudge commands and once with a
// long-running process (protocol version 2) that does the same conversion.

#include <git2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "agreement.h"
#include "fixture.h"
#include "repo/git/filter_command.h"
#include "repo/git/filter_driver.h"
#include "repo/git/filter_process.h"
#include "repo/git/git_handles.h"
#include "repo/git/repository.h"
#include "repo/load/snapshot_reader.h"
#include "repo/ops/local_ops.h"
#include "repo/snapshot.h"
#include "toolkit/format.h"

using namespace selvane;
using test::checkout_state;
using test::sh_quote;
using test::TempDir;
using test::TestRepo;

namespace {

// rot13 both ways; the clean side puts a line naming the path first, which
// smudge takes off again.
constexpr const char* kRotScript = R"SH(#!/bin/sh
case "$1" in
clean)
  printf 'path=%s prefix=[%s] top=%s\n' "$2" "$GIT_PREFIX" "$(test -f .gitattributes && echo yes)"
  tr A-Za-z N-ZA-Mn-za-m ;;
smudge)
  sed 1d | tr A-Za-z N-ZA-Mn-za-m ;;
esac
)SH";

// The same conversion as a filter process. Arguments: a mode ("ok", or
// "error" to answer every file with status=error) and a log that gets one
// "start" line per process and one line per file.
constexpr const char* kRotProcess = R"PY(import os, sys
inp, out = sys.stdin.buffer, sys.stdout.buffer
mode, log = sys.argv[1], sys.argv[2]
FLUSH = object()
TABLE = bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                        b"NOPQRSTUVWXYZABCDEFGHIJKLMnopqrstuvwxyzabcdefghijklm")
def note(text):
    with open(log, "a") as f:
        f.write(text + "\n")
def packet():
    head = inp.read(4)
    if len(head) < 4:
        sys.exit(0)
    n = int(head, 16)
    return FLUSH if n == 0 else inp.read(n - 4)
def lines():
    got = []
    while True:
        p = packet()
        if p is FLUSH:
            return got
        got.append(p.rstrip(b"\n").decode())
def send(data):
    out.write(b"%04x" % (len(data) + 4) + data)
def flush():
    out.write(b"0000")
    out.flush()
note("start")
assert lines() == ["git-filter-client", "version=2"]
send(b"git-filter-server\n"); send(b"version=2\n"); flush()
assert "capability=clean" in lines()
send(b"capability=clean\n"); send(b"capability=smudge\n"); flush()
while True:
    head = dict(l.split("=", 1) for l in lines())
    content = b""
    while True:
        p = packet()
        if p is FLUSH:
            break
        content += p
    path = head["pathname"]
    note(head["command"] + " " + path)
    if mode == "error":
        sys.stderr.write("rot: refusing " + path + "\n"); sys.stderr.flush()
        send(b"status=error\n"); flush()
        continue
    if head["command"] == "clean":
        top = "yes" if os.path.isfile(".gitattributes") else ""
        prefix = os.environ.get("GIT_PREFIX", "unset")
        result = ("path=%s prefix=[%s] top=%s\n" % (path, prefix, top)).encode() + content.translate(TABLE)
    else:
        result = content.split(b"\n", 1)[1].translate(TABLE) if b"\n" in content else b""
    send(b"status=success\n"); flush()
    for at in range(0, len(result), 65516):
        send(result[at:at + 65516])
    flush(); flush()
)PY";

enum class Kind { SingleShot, Process };

std::string kind_name(Kind k) { return k == Kind::SingleShot ? "SingleShot" : "Process"; }

// The driver scripts, in a folder of their own beside the repositories.
class Drivers {
 public:
  Drivers() {
    write(script(), kRotScript);
    std::filesystem::permissions(script(), std::filesystem::perms::owner_all);
    write(process(), kRotProcess);
  }
  std::string script() const { return dir_.path() + "/rot.sh"; }
  std::string process() const { return dir_.path() + "/rot process.py"; }
  std::string log() const { return dir_.path() + "/process.log"; }
  std::string read_log() const {
    std::ifstream in(log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // filter.rot.* for `kind`; `mode` is the process's.
  void configure(const TestRepo& repo, Kind kind, const std::string& mode = "ok") const {
    if (kind == Kind::SingleShot) {
      repo.git("config filter.rot.clean " + sh_quote(sh_quote(script()) + " clean %f"));
      repo.git("config filter.rot.smudge " + sh_quote(sh_quote(script()) + " smudge %f"));
    } else {
      repo.git("config filter.rot.process " +
               sh_quote("/usr/bin/python3 " + sh_quote(process()) + " " + mode + " " + sh_quote(log())));
    }
  }

 private:
  static void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  TempDir dir_;
};

std::string rot13(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return text;
}

// Selvane's clean of the working file `path`: the blob id libgit2 computes
// through the registered filters, as status and diffs do.
std::string selvane_clean_id(const TestRepo& repo, const std::string& path) {
  auto opened = open_repository(repo.root());
  EXPECT_TRUE(opened);
  if (!opened) return {};
  git_oid id{};
  const std::string file = repo.root() + "/" + path;
  if (git_repository_hashfile(&id, opened->get(), file.c_str(), GIT_OBJECT_BLOB, path.c_str()) != 0)
    return "error: " + git_error_text(-1);
  return oid_hex(&id);
}

// Selvane's smudge of blob `id` for `path`, as a hunk discard writes it.
std::string selvane_smudge(const TestRepo& repo, const std::string& id, const std::string& path) {
  auto opened = open_repository(repo.root());
  EXPECT_TRUE(opened);
  if (!opened) return {};
  git_oid oid{};
  git_oid_fromstr(&oid, id.c_str());
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, opened->get(), &oid) != 0) return "error: no blob";
  const GitPtr<git_blob, git_blob_free> blob(raw);
  git_blob_filter_options options = GIT_BLOB_FILTER_OPTIONS_INIT;
  options.flags = 0;  // git cat-file --filters converts binary content too
  GitBuf out;
  if (git_blob_filter(&out.buf, blob.get(), path.c_str(), &options) != 0) return "error: " + git_error_text(-1);
  return out.str();
}

// A repository with `*.sec filter=rot` committed and the driver configured.
void make_filtered(TestRepo& repo, const Drivers& drivers, Kind kind) {
  repo.commit_file(".gitattributes", "*.sec filter=rot\n", "attributes");
  drivers.configure(repo, kind);
}

std::string twenty_lines(int changed_a = -1, int changed_b = -1) {
  std::string text;
  for (int i = 0; i < 20; ++i)
    text += (i == changed_a || i == changed_b ? "Changed " : "Line ") + std::to_string(i) + "\n";
  return text;
}

class FilterDriver : public ::testing::TestWithParam<Kind> {
 protected:
  Drivers drivers_;
  const test::FixedCommitDates dates_;
};

TEST_P(FilterDriver, CleanAndSmudgeAreGits) {
  TestRepo repo;
  make_filtered(repo, drivers_, GetParam());
  std::string large;
  for (int i = 0; large.size() < 3 * filter::kMaxPacketData + 10; ++i) large += "Row " + std::to_string(i) + " abc\n";
  const std::vector<std::string> paths = {"plain.sec", "sub/my file.sec", "it's here!.sec", "sub/dir/%f.sec"};
  const std::vector<std::string> contents = {"Hello, World\n", "", "no line end", large};
  for (const auto& path : paths) {
    for (const auto& content : contents) {
      SCOPED_TRACE(path + " with " + std::to_string(content.size()) + " bytes");
      repo.write(path, content);
      const std::string git_id = test::trimmed(repo.git("hash-object --path=" + sh_quote(path) + " " + sh_quote(path)));
      EXPECT_EQ(selvane_clean_id(repo, path), git_id);
      // The driver did run: the stored bytes are not the file's.
      EXPECT_NE(git_id, test::trimmed(repo.git("hash-object --no-filters " + sh_quote(path))));
      const std::string stored =
          test::trimmed(repo.git("hash-object -w --path=" + sh_quote(path) + " " + sh_quote(path)));
      EXPECT_EQ(repo.git("cat-file blob " + stored), "path=" + path + " prefix=[] top=yes\n" + rot13(content));
      const std::string git_smudged = repo.git("cat-file --filters --path=" + sh_quote(path) + " " + stored);
      EXPECT_EQ(git_smudged, content);
      EXPECT_EQ(selvane_smudge(repo, stored, path), git_smudged);
    }
  }
}

TEST_P(FilterDriver, ListsAndDiffsAreGits) {
  TestRepo repo;
  make_filtered(repo, drivers_, GetParam());
  repo.write("a.sec", twenty_lines());
  repo.write("sub/my file.sec", "Secret words\n");
  repo.write("plain.txt", "plain\n");
  repo.git("add -A");
  repo.git("commit -qm files");
  repo.write("a.sec", twenty_lines(3, 15));
  // Rewritten with the same bytes: its time stamps no longer match the
  // index, so only its cleaned content says it is unchanged.
  repo.write("sub/my file.sec", "Secret words\n");
  repo.write("new.sec", "Untracked\n");
  ASSERT_EQ(test::lines_of(repo.git("status --porcelain")), (std::vector<std::string>{" M a.sec", "?? new.sec"}));
  test::expect_lists_agree(repo.root());
  std::remove(drivers_.log().c_str());
  auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  const FileDiff* diff = snap->diff_for("a.sec", false);
  ASSERT_NE(diff, nullptr);
  EXPECT_EQ(diff->hunks.size(), 2u);
  if (GetParam() == Kind::Process) {
    // One process served the whole load.
    const std::string log = drivers_.read_log();
    EXPECT_EQ(log.find("start\n"), 0u) << log;
    EXPECT_EQ(log.find("start\n", 1), std::string::npos) << log;
    EXPECT_NE(log.find("clean a.sec\n"), std::string::npos) << log;
    // So did one for the paths an operation names.
    SnapshotReader reader(repo.root());
    const auto shown = reader.load(vanto_ui::format::relative);
    ASSERT_TRUE(shown);
    repo.write("sub/my file.sec", "Secret words\n");
    std::remove(drivers_.log().c_str());
    const auto again = reader.reload_paths(*shown, {"a.sec", "sub/my file.sec"}, vanto_ui::format::relative);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->unstaged.size(), 1u);
    const std::string reload_log = drivers_.read_log();
    EXPECT_EQ(reload_log.find("start\n", 1), std::string::npos) << reload_log;
    EXPECT_NE(reload_log.find("clean sub/my file.sec\n"), std::string::npos) << reload_log;
  }
}

// Twin repositories: Selvane acts on one, git on the other; every step
// leaves the two alike.
TEST_P(FilterDriver, HunkStagingAndDiscardAreGits) {
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    make_filtered(*repo, drivers_, GetParam());
    repo->commit_file("sub/my file.sec", twenty_lines(), "base");
    repo->write("sub/my file.sec", twenty_lines(2, 17));
  }
  ASSERT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  const std::string p = sh_quote("sub/my file.sec");

  ASSERT_TRUE(apply_hunk(mine.root(), "sub/my file.sec", 1, HunkDirection::Stage, std::nullopt));
  ASSERT_EQ(test::run_shell("cd " + sh_quote(theirs.root()) + " && printf 'n\\ny\\n' | git add -p -- " + p +
                            " >/dev/null 2>&1")
                .status,
            0);
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  EXPECT_NE(mine.git("diff --cached"), "");

  ASSERT_TRUE(discard_hunk(mine.root(), "sub/my file.sec", 0, std::nullopt));
  ASSERT_EQ(test::run_shell("cd " + sh_quote(theirs.root()) + " && printf 'y\\n' | git checkout -p -- " + p +
                            " >/dev/null 2>&1")
                .status,
            0);
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  EXPECT_EQ(mine.read("sub/my file.sec"), twenty_lines(17));
}

TEST_P(FilterDriver, LineStagingIsGitsAndLineDiscardIsRefused) {
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    make_filtered(*repo, drivers_, GetParam());
    repo->commit_file("f.sec", "one\ntwo\nthree\n", "base");
    repo->write("f.sec", "one\nTWO\nthree\nfour\n");
  }
  // Hunk 0 of the cleaned diff, by position: 0 " path=…"  1 " bar"  2 "-gjb"  3 "+GJB"  4 " guerr"  5 "+sbhe".
  ASSERT_TRUE(apply_lines(mine.root(), "f.sec", 0, {5}, LineAction::Stage, std::nullopt));
  const std::string patch =
      "diff --git a/f.sec b/f.sec\n--- a/f.sec\n+++ b/f.sec\n"
      "@@ -1,4 +1,5 @@\n path=f.sec prefix=[] top=yes\n bar\n gjb\n guerr\n+sbhe\n";
  ASSERT_EQ(
      test::run_shell("cd " + sh_quote(theirs.root()) + " && printf '%s' " + sh_quote(patch) + " | git apply --cached")
          .status,
      0);
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));

  const Status refused = apply_lines(mine.root(), "f.sec", 0, {2, 3}, LineAction::Discard, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().outermost().find("converted on its way into git (by a filter driver"), std::string::npos)
      << refused.error().outermost();
  EXPECT_EQ(mine.read("f.sec"), "one\nTWO\nthree\nfour\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FilterDriver, ::testing::Values(Kind::SingleShot, Kind::Process),
                         [](const auto& info) { return kind_name(info.param); });

// What happens when the driver fails or is missing, as git decides it:
// a required one refuses with nothing changed; any other leaves the content
// as it is.
struct FailureRow {
  const char* name;
  const char* config;  // git config commands for filter.rot, joined by " && "
  bool required;
  const char* words;  // what Selvane's refusal holds; empty where git goes on
};

class FilterDriverFailure : public ::testing::TestWithParam<FailureRow> {
 protected:
  Drivers drivers_;
};

TEST_P(FilterDriverFailure, AsGit) {
  const FailureRow& row = GetParam();
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    repo->commit_file(".gitattributes", "*.sec filter=rot\n", "attributes");
    repo->commit_file("a.sec", twenty_lines(), "base");
    std::string config = row.config;
    for (size_t at; (at = config.find("@PROCESS@")) != std::string::npos;)
      config.replace(at, 9, "/usr/bin/python3 " + sh_quote(drivers_.process()) + " error " + sh_quote(drivers_.log()));
    ASSERT_EQ(test::run_shell("cd " + sh_quote(repo->root()) + " && " + config).status, 0) << config;
    repo->write("a.sec", twenty_lines(2, 17));
  }
  // The load reads the lists and diffs as git does, or says why it cannot.
  auto snap = load_snapshot(mine.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  if (row.required)
    EXPECT_NE(snap->load_error.find(row.words), std::string::npos) << snap->load_error;
  else
    test::expect_lists_agree(mine.root());
  const std::string before = checkout_state(mine.root());
  const Status staged = apply_hunk(mine.root(), "a.sec", 1, HunkDirection::Stage, std::nullopt);
  const auto git_add = test::run_shell("cd " + sh_quote(theirs.root()) + " && git add a.sec 2>&1");
  if (row.required) {
    ASSERT_FALSE(staged);
    EXPECT_NE(git_add.status, 0);
    EXPECT_NE(git_add.out.find("fatal: a.sec: clean filter 'rot' failed"), std::string::npos) << git_add.out;
    EXPECT_NE(staged.error().full_text().find(row.words), std::string::npos) << staged.error().full_text();
    EXPECT_EQ(checkout_state(mine.root()), before);
    EXPECT_EQ(checkout_state(theirs.root()), before);
    const Status discarded = discard_hunk(mine.root(), "a.sec", 0, std::nullopt);
    EXPECT_FALSE(discarded);
    EXPECT_EQ(checkout_state(mine.root()), before);
  } else {
    ASSERT_TRUE(staged) << staged.error().full_text();
    EXPECT_EQ(git_add.status, 0) << git_add.out;
    // The raw content went in: the same blob as git's, hunk by hunk.
    EXPECT_EQ(selvane_clean_id(mine, "a.sec"), test::trimmed(theirs.git("hash-object --no-filters a.sec")));
    EXPECT_EQ(mine.git("show :a.sec"), twenty_lines(17));
    ASSERT_TRUE(apply_hunk(mine.root(), "a.sec", 0, HunkDirection::Stage, std::nullopt));
    EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FilterDriverFailure,
    ::testing::Values(FailureRow{"required_without_commands", "git config filter.rot.required true", true,
                                 "a.sec: clean filter 'rot' failed"},
                      FailureRow{"required_failing_with_its_words",
                                 "git config filter.rot.required true && "
                                 "git config filter.rot.clean 'echo rot: no key for %f >&2; exit 3'",
                                 true, "a.sec: clean filter 'rot' failed: rot: no key for a.sec"},
                      FailureRow{"required_process_answering_error",
                                 "git config filter.rot.required true && git config filter.rot.process \"@PROCESS@\"",
                                 true, "a.sec: clean filter 'rot' failed: rot: refusing a.sec"},
                      FailureRow{"failing_command", "git config filter.rot.clean 'echo oops >&2; exit 3'", false, ""},
                      FailureRow{"missing_program", "git config filter.rot.clean no-such-rot-program", false, ""},
                      FailureRow{"process_answering_error", "git config filter.rot.process \"@PROCESS@\"", false, ""},
                      FailureRow{"process_not_speaking_the_protocol", "git config filter.rot.process cat", false, ""},
                      FailureRow{"no_driver_configured", "true", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Git LFS: its long-running process cleans files into pointers and smudges
// them back from its store, and the reads see what git sees.
TEST(FilterDriverLfs, ListsDiffsAndHunkDiscardAreGits) {
  ASSERT_EQ(test::run_shell("git lfs version >/dev/null 2>&1").status, 0)
      << "git-lfs is not installed (scripts/install-deps.sh installs it)";
  const test::FixedCommitDates dates;
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    repo->git("lfs install --local");
    repo->git("lfs track '*.bin'");
    repo->write("big.bin", twenty_lines());
    repo->write("same.bin", "unchanged content\n");
    repo->git("add -A");
    repo->git("commit -qm lfs");
    // The index holds a pointer; the working tree the content.
    ASSERT_TRUE(repo->git("show ':big.bin'").starts_with("version https://git-lfs.github.com/"));
    repo->write("big.bin", twenty_lines(4));
    // Its time stamps differ from the index's now: only the clean side says it is unchanged.
    repo->write("same.bin", "unchanged content\n");
  }
  EXPECT_EQ(test::lines_of(mine.git("status --porcelain")), std::vector<std::string>{" M big.bin"});
  test::expect_lists_agree(mine.root());

  ASSERT_TRUE(discard_hunk(mine.root(), "big.bin", 0, std::nullopt));
  ASSERT_EQ(test::run_shell("cd " + sh_quote(theirs.root()) +
                            " && printf 'y\\n' | git checkout -p -- big.bin >/dev/null 2>&1")
                .status,
            0);
  EXPECT_EQ(mine.read("big.bin"), twenty_lines());
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
}

// The pure parts of the command line, against git's own quoting.
TEST(FilterCommand, ExpandsPathsAsGit) {
  struct Row {
    const char* command;
    const char* path;
    const char* expanded;
  };
  const Row rows[] = {
      {"rot %f", "a.sec", "rot 'a.sec'"},
      {"rot %f", "sub/my file.sec", "rot 'sub/my file.sec'"},
      {"rot %f", "it's!.sec", "rot 'it'\\''s'\\!'.sec'"},
      {"rot %%f %f%", "a", "rot %f 'a'%"},
      {"rot %d %f %f", "a", "rot %d 'a' 'a'"},
  };
  for (const auto& row : rows) EXPECT_EQ(filter::expanded_command(row.command, row.path), row.expanded) << row.command;
}

TEST(FilterCommand, PacketsAreAtMostGitsSize) {
  EXPECT_EQ(filter::pkt_line("version=2\n"), "000eversion=2\n");
  EXPECT_EQ(filter::pkt_content(""), "");
  const std::string content(filter::kMaxPacketData + 1, 'x');
  const std::string packets = filter::pkt_content(content);
  EXPECT_EQ(packets.substr(0, 4), "fff0");
  EXPECT_EQ(packets.substr(4 + filter::kMaxPacketData, 4), "0005");
  EXPECT_EQ(packets.size(), content.size() + 8);
}

}  // namespace
