// `working-tree-encoding` against git, on twin repositories: the index holds
// UTF-8, the working file what git writes for the declared encoding, and
// Selvane's lists, diffs, hunk and line staging and hunk discard must leave
// both twins alike. Each scenario's blobs are stored unconverted and its
// working files written by `git cat-file --filters` (or, for a file git would
// not write, by iconv), so every byte under test comes from git.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <vector>

#include "agreement.h"
#include "fixture.h"
#include "repo/git/worktree_encoding.h"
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

struct Row {
  const char* name;
  const char* attributes;  // for f.txt
  const char* word;        // what every line says, in UTF-8
  // How the working file gets its bytes: nullptr for git's checkout, or the
  // encoding iconv writes it in, for a file git would not write so.
  const char* written_as;
  bool text_diff;      // whether git's diff of it is text (else it reads the raw bytes: binary)
  const char* config;  // git config commands, joined by " && "; empty for none
  // Where Selvane's hunk discard refuses what git does with an error: git
  // reads a file it cannot convert as raw bytes and writes the result back
  // raw; libgit2 reads the file for the discard the way it reads one to
  // store, so the filter must refuse it there (see encoding_filter.cpp).
  const char* discard_refusal = nullptr;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A driver whose clean and smudge only make sense on the encoded bytes: the
// working file carries a UTF-16 BOM that the driver, not the encoding, takes
// off and puts back. Run in the other order, UTF-16LE would refuse the BOM.
constexpr const char* kBomDriver =
    "git config filter.bom.clean 'tail -c +3' && git config filter.bom.smudge \"{ printf '\\\\377\\\\376'; cat; }\"";

const Row kRows[] = {
    {"utf16_with_bom", "working-tree-encoding=UTF-16", "Line 😀", nullptr, true, ""},
    {"utf16le", "working-tree-encoding=UTF-16LE", "Line ∑", nullptr, true, ""},
    {"utf16be", "working-tree-encoding=UTF-16BE", "Line ∑", nullptr, true, ""},
    {"utf16le_bom", "working-tree-encoding=UTF-16LE-BOM", "Line ∑", nullptr, true, ""},
    {"utf32", "working-tree-encoding=UTF-32", "Line 😀", nullptr, true, ""},
    {"latin1", "working-tree-encoding=ISO-8859-1", "Zeile ö", nullptr, true, ""},
    {"shift_jis", "working-tree-encoding=SHIFT-JIS", "行", nullptr, true, ""},
    {"utf8_spelled_utf8", "working-tree-encoding=utf8", "Line ∑", nullptr, true, ""},
    {"false_value", "-working-tree-encoding", "Line ∑", nullptr, true, ""},
    {"with_crlf", "text eol=crlf working-tree-encoding=UTF-16", "Line ∑", nullptr, true, ""},
    {"with_filter_driver", "filter=bom working-tree-encoding=UTF-16LE", "Line ∑", nullptr, true, kBomDriver},
    // git writes these but cannot read them back: the name is unknown to
    // iconv one way (UTF-16BE-BOM) or both (the rest), and a read compares
    // the raw bytes.
    {"utf16be_bom_written_only", "working-tree-encoding=UTF-16BE-BOM", "Line ∑", nullptr, false, ""},
    {"utf32le_bom_unknown", "working-tree-encoding=UTF-32LE-BOM", "Line ∑", nullptr, true, "",
     "failed to encode 'f.txt' from UTF-32LE-BOM to UTF-8"},
    {"unknown_encoding", "working-tree-encoding=NO-SUCH-ENCODING", "Line ∑", nullptr, true, "",
     "failed to encode 'f.txt' from NO-SUCH-ENCODING to UTF-8"},
    // Files git reads with an error: the BOM rules fail, the raw bytes count.
    {"utf16_missing_bom", "working-tree-encoding=UTF-16", "Line ∑", "UTF-16LE", false, ""},
    {"utf16le_with_bom", "working-tree-encoding=UTF-16LE", "Line ∑", "UTF-16", false, ""},
};

std::string lines(const std::string& word, int changed_a = -1, int changed_b = -1) {
  std::string text;
  for (int i = 0; i < 20; ++i)
    text += (i == changed_a || i == changed_b ? "Changed " : word + " ") + std::to_string(i) + "\n";
  return text;
}

// A repository with f.txt under the row's attributes, committed with `utf8`.
class Scenario {
 public:
  explicit Scenario(const Row& row) : row_(row) {}

  void build(TestRepo& repo, const std::string& utf8) const {
    repo.commit_file(".gitattributes", std::string("f.txt ") + row_.attributes + "\n", "attributes");
    if (*row_.config != '\0') {
      ASSERT_EQ(test::run_shell("cd " + sh_quote(repo.root()) + " && " + row_.config).status, 0) << row_.config;
    }
    repo.git("update-index --add --cacheinfo 100644," + store(repo, utf8) + ",f.txt");
    repo.git("commit -qm base");
    write(repo, utf8);
  }

  // The id of `utf8` stored as it is.
  std::string store(const TestRepo& repo, const std::string& utf8) const {
    const std::string file = scratch_.path() + "/content";
    std::ofstream(file, std::ios::binary) << utf8;
    return test::trimmed(repo.git("hash-object -w --no-filters " + sh_quote(file)));
  }

  // f.txt holding `utf8`, as git checks it out (or as iconv writes it).
  void write(const TestRepo& repo, const std::string& utf8) const {
    const std::string id = store(repo, utf8);
    const std::string into = "cd " + sh_quote(repo.root()) + " && ";
    const std::string command =
        row_.written_as == nullptr
            ? into + "git cat-file --filters --path=f.txt " + id + " > f.txt 2>/dev/null"
            : into + "git cat-file blob " + id + " | iconv -f UTF-8 -t " + row_.written_as + " > f.txt";
    ASSERT_EQ(test::run_shell(command).status, 0) << command;
  }

 private:
  const Row& row_;
  TempDir scratch_;
};

class EncodingFilter : public ::testing::TestWithParam<Row> {
 protected:
  const test::FixedCommitDates dates_;
};

TEST_P(EncodingFilter, ListsAndDiffsAreGits) {
  const Row& row = GetParam();
  const Scenario scenario(row);
  TestRepo repo;
  scenario.build(repo, lines(row.word));
  const std::string bytes = repo.read("f.txt");
  // The working file is what the row says: converted where git converts.
  if (std::string(row.attributes).find("=UTF-16") != std::string::npos && row.written_as == nullptr) {
    EXPECT_NE(bytes, lines(row.word));
  }
  // The index entry has no file times yet: both sides read the file.
  test::expect_lists_agree(repo.root());
  scenario.write(repo, lines(row.word, 3, 15));
  test::expect_lists_agree(repo.root());
  auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->load_error, "");
  const FileDiff* diff = snap->diff_for("f.txt", false);
  ASSERT_NE(diff, nullptr);
  EXPECT_EQ(diff->hunks.size(), row.text_diff ? 2u : 0u);
}

// The rows whose diff git shows as text: it offers hunks of them.
std::vector<Row> text_rows() {
  std::vector<Row> rows;
  for (const Row& row : kRows)
    if (row.text_diff) rows.push_back(row);
  return rows;
}

using EncodingFilterHunks = EncodingFilter;

// Twins: Selvane stages, unstages and discards a hunk on one, git does the
// same with its interactive commands on the other.
TEST_P(EncodingFilterHunks, HunkStagingAndDiscardAreGits) {
  const Row& row = GetParam();
  const Scenario scenario(row);
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    scenario.build(*repo, lines(row.word));
    scenario.write(*repo, lines(row.word, 2, 17));
  }
  ASSERT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  auto git_answers = [&](const std::string& answers, const std::string& command) {
    ASSERT_EQ(test::run_shell("cd " + sh_quote(theirs.root()) + " && printf '" + answers + "' | git " + command +
                              " -- f.txt >/dev/null 2>&1")
                  .status,
              0)
        << command;
  };

  ASSERT_TRUE(apply_hunk(mine.root(), "f.txt", 1, HunkDirection::Stage, std::nullopt));
  git_answers("n\\ny\\n", "add -p");
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  EXPECT_EQ(mine.git("cat-file -p :f.txt"), lines(row.word, 17));

  ASSERT_TRUE(apply_hunk(mine.root(), "f.txt", 0, HunkDirection::Unstage, std::nullopt));
  git_answers("y\\n", "reset -p");
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));

  if (row.discard_refusal != nullptr) {
    const std::string before = checkout_state(mine.root());
    const Status refused = discard_hunk(mine.root(), "f.txt", 0, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().full_text().find(row.discard_refusal), std::string::npos) << refused.error().full_text();
    EXPECT_EQ(checkout_state(mine.root()), before);
    return;
  }
  ASSERT_TRUE(discard_hunk(mine.root(), "f.txt", 0, std::nullopt));
  git_answers("y\\n", "checkout -p");
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));
  // The file went back to the disk in its encoding, as git writes it.
  const Scenario expected(row);
  TestRepo reference;
  expected.build(reference, lines(row.word, 17));
  EXPECT_EQ(mine.read("f.txt"), reference.read("f.txt"));
}

// Lines of a hunk staged: the index gets UTF-8, the same as the content made
// by hand and put in place with git. Discarding lines of a converted file is
// refused, as for any file a filter converts.
TEST_P(EncodingFilterHunks, LineStagingIsGitsAndLineDiscardIsRefused) {
  const Row& row = GetParam();
  const Scenario scenario(row);
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    scenario.build(*repo, lines(row.word));
    scenario.write(*repo, lines(row.word, 2));
  }
  // Hunk 0 by position: 0-1 context, 2 "-<word> 2", 3 "+Changed 2", then context.
  ASSERT_TRUE(apply_lines(mine.root(), "f.txt", 0, {3}, LineAction::Stage, std::nullopt));
  std::string by_hand = lines(row.word);
  const std::string old_line = row.word + std::string(" 2\n");
  by_hand.insert(by_hand.find(old_line) + old_line.size(), "Changed 2\n");
  theirs.git("update-index --cacheinfo 100644," + scenario.store(theirs, by_hand) + ",f.txt");
  EXPECT_EQ(mine.git("cat-file -p :f.txt"), by_hand);
  EXPECT_EQ(checkout_state(mine.root()), checkout_state(theirs.root()));

  const std::string before = checkout_state(mine.root());
  // Every row but those that ask for no conversion puts the encoding filter on the file.
  const bool filtered = std::string(row.attributes).find("=utf8") == std::string::npos &&
                        std::string(row.attributes) != "-working-tree-encoding";
  // The unstaged hunk now: 0-1 context, 2 "-<word> 2", 3 " Changed 2".
  const Status discarded = apply_lines(mine.root(), "f.txt", 0, {2}, LineAction::Discard, std::nullopt);
  if (filtered) {
    ASSERT_FALSE(discarded);
    EXPECT_NE(discarded.error().outermost().find("converted on its way into git"), std::string::npos)
        << discarded.error().outermost();
    EXPECT_EQ(checkout_state(mine.root()), before);
  } else {
    ASSERT_TRUE(discarded) << discarded.error().full_text();
    EXPECT_EQ(mine.read("f.txt"), by_hand);
  }
}

auto row_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Rows, EncodingFilter, ::testing::ValuesIn(kRows), row_name);
INSTANTIATE_TEST_SUITE_P(TextRows, EncodingFilterHunks, ::testing::ValuesIn(text_rows()), row_name);

// An empty file is never converted: committed empty it stays clean, and a
// file emptied shows every line removed.
TEST(EncodingFilterEmpty, EmptyFilesAreNotConverted) {
  const Row row{"empty", "working-tree-encoding=UTF-16", "Line", nullptr, true, ""};
  const Scenario scenario(row);
  TestRepo repo;
  scenario.build(repo, "");
  EXPECT_EQ(repo.read("f.txt"), "");
  test::expect_lists_agree(repo.root());
  EXPECT_EQ(test::trimmed(repo.git("status --porcelain")), "");
  repo.write("f.txt", "");
  test::expect_lists_agree(repo.root());

  scenario.write(repo, lines(row.word));
  repo.git("add f.txt");
  repo.git("commit -qm lines");
  repo.write("f.txt", "");
  test::expect_lists_agree(repo.root());
  auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  ASSERT_EQ(snap->unstaged.size(), 1u);
  EXPECT_EQ(snap->unstaged[0].removed, 20);
}

// Files git refuses to store: `git add` dies with its words, and Selvane's
// staging of the same untracked file refuses with them, changing nothing.
// Reading them, both list them as untracked all the same.
struct RefusalRow {
  const char* name;
  const char* attributes;  // for every file
  const char* config;
  const char* text;        // in UTF-8
  const char* written_as;  // what iconv writes the working file in
  const char* words;       // git's fatal words
};

class EncodingFilterRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(EncodingFilterRefusal, StagingRefusesAsGit) {
  const RefusalRow& row = GetParam();
  TestRepo mine, theirs;
  for (TestRepo* repo : {&mine, &theirs}) {
    repo->commit_file(".gitattributes", std::string("*.txt ") + row.attributes + "\n", "attributes");
    if (*row.config != '\0') repo->git(row.config);
    const std::string command = "cd " + sh_quote(repo->root()) + " && printf '%s' " + sh_quote(row.text) +
                                " | iconv -f UTF-8 -t " + row.written_as + " > n.txt";
    ASSERT_EQ(test::run_shell(command).status, 0) << command;
  }
  const std::string before = checkout_state(mine.root());
  test::expect_lists_agree(mine.root());

  const auto git_add = test::run_shell("cd " + sh_quote(theirs.root()) + " && git add n.txt 2>&1");
  EXPECT_NE(git_add.status, 0);
  EXPECT_NE(git_add.out.find(std::string("fatal: ") + row.words + "\n"), std::string::npos) << git_add.out;
  const Status staged = apply_hunk(mine.root(), "n.txt", 0, HunkDirection::Stage, std::nullopt);
  ASSERT_FALSE(staged);
  EXPECT_NE(staged.error().full_text().find(row.words), std::string::npos) << staged.error().full_text();
  EXPECT_EQ(checkout_state(mine.root()), before);
  EXPECT_EQ(checkout_state(theirs.root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EncodingFilterRefusal,
    ::testing::Values(RefusalRow{"missing_bom", "working-tree-encoding=UTF-16", "", "hello\n", "UTF-16LE",
                                 "BOM is required in 'n.txt' if encoded as UTF-16"},
                      RefusalRow{"prohibited_bom", "working-tree-encoding=UTF-32BE", "", "hello\n", "UTF-32",
                                 "BOM is prohibited in 'n.txt' if encoded as UTF-32BE"},
                      RefusalRow{"unknown_encoding", "working-tree-encoding=NO-SUCH-ENCODING", "", "hello\n", "UTF-8",
                                 "failed to encode 'n.txt' from NO-SUCH-ENCODING to UTF-8"},
                      RefusalRow{"not_in_its_encoding", "working-tree-encoding=ASCII", "", "grüße\n", "UTF-8",
                                 "failed to encode 'n.txt' from ASCII to UTF-8"},
                      // git writes ISO-2022-JP without the closing shift back to ASCII, so a
                      // file that ends shifted does not come back the same.
                      RefusalRow{"no_roundtrip", "working-tree-encoding=ISO-2022-JP",
                                 "config core.checkRoundtripEncoding 'UTF-16, ISO-2022-JP'", "日本", "ISO-2022-JP",
                                 "encoding 'n.txt' from ISO-2022-JP to UTF-8 and back is not the same"}),
    [](const auto& info) { return std::string(info.param.name); });

// `working-tree-encoding` set without a value: git dies reading the file as
// much as storing it, and Selvane refuses the load and the staging with
// git's words.
TEST(EncodingFilterTrue, ReadAndWriteAreRefusedAsGit) {
  TestRepo repo;
  repo.commit_file("f.txt", lines("Line"), "base");
  // Left untracked: adding it would already make git read f.txt, and die.
  repo.write(".gitattributes", "f.txt working-tree-encoding\n");
  // The same size, so that only the content tells: git has to read it.
  std::string changed = lines("Line");
  changed.replace(changed.find("Line 4"), 6, "Lime 4");
  repo.write("f.txt", changed);
  const char* words = "true/false are no valid working-tree-encodings";
  for (const char* command : {"status --porcelain", "diff"}) {
    const auto git = test::run_shell("cd " + sh_quote(repo.root()) + " && git " + command + " 2>&1");
    EXPECT_NE(git.status, 0) << command;
    EXPECT_NE(git.out.find(std::string("fatal: ") + words), std::string::npos) << command << ": " << git.out;
  }
  auto snap = load_snapshot(repo.root(), vanto_ui::format::relative);
  ASSERT_TRUE(snap);
  EXPECT_NE(snap->load_error.find(words), std::string::npos) << snap->load_error;
  const std::string before = checkout_state(repo.root());
  const Status staged = apply_hunk(repo.root(), "f.txt", 0, HunkDirection::Stage, std::nullopt);
  ASSERT_FALSE(staged);
  EXPECT_NE(staged.error().full_text().find(words), std::string::npos) << staged.error().full_text();
  EXPECT_EQ(checkout_state(repo.root()), before);
}

// Which core.checkRoundtripEncoding lists make git check SHIFT-JIS, as git's
// trace of `git add` tells.
TEST(EncodingRoundtripList, ChecksWhereGitChecks) {
  const char* lists[] = {
      "SHIFT-JIS",  "shift-jis", "UTF-16,SHIFT-JIS", "UTF-16, SHIFT-JIS",        "x SHIFT-JIS y", "SHIFT-JISX",
      "XSHIFT-JIS", "",          "UTF-16",           "SHIFT-JIS-2004,SHIFT-JIS", "SHIFT-JIS,",    "\tSHIFT-JIS\t"};
  TestRepo repo;
  repo.commit_file(".gitattributes", "*.txt working-tree-encoding=SHIFT-JIS\n", "attributes");
  repo.write("a.txt", "plain\n");
  for (const char* list : lists) {
    SCOPED_TRACE(std::string("list [") + list + "]");
    const auto traced = test::run_shell("cd " + sh_quote(repo.root()) + " && GIT_TRACE=1 git -c " +
                                        sh_quote(std::string("core.checkRoundtripEncoding=") + list) +
                                        " add a.txt 2>&1 && git rm -q --cached a.txt");
    ASSERT_EQ(traced.status, 0) << traced.out;
    const bool git_checks = traced.out.find("Checking roundtrip encoding for SHIFT-JIS") != std::string::npos;
    EXPECT_EQ(encoding::checks_roundtrip(list, "SHIFT-JIS"), git_checks);
  }
}

}  // namespace
