/*
 * Checks how operation errors are built and shown: an OpError grows a chain of context as it is
 * wrapped, with the latest wrap as the outermost entry, and full_text joins the chain from the
 * outside in. Its kind stays the same through every wrap. git_error_text adds libgit2's class and
 * code names to the last error message that libgit2 holds. Because that message is stored state,
 * each case sets it just before the text is read.
 */
#include <git2.h>
#include <gtest/gtest.h>

#include "fixture.h"
#include "repo/git/git_handles.h"
#include "repo/op_error.h"
#include "repo/git/repository.h"

using namespace selvane;

TEST(OpError, WrapPutsContextOutermostAndJoinsTheChain) {
  // Two wraps on one message give three entries, and full_text reads them starting from the last
  // wrap.
  OpError err = OpError("disk full").wrap("write index").wrap("git add a.txt");
  EXPECT_EQ(err.outermost(), "git add a.txt");
  EXPECT_EQ(err.full_text(), "git add a.txt: write index: disk full");
  EXPECT_EQ(err.chain().size(), 3u);
}

TEST(GitErrorText, ClassAndCodeNames) {
  ensure_libgit2();
  const struct {
    int klass;
    int code;
    const char* expected;
  } cases[] = {
      {GIT_ERROR_REFERENCE, GIT_ENOTFOUND, "boom; class=Reference (4); code=NotFound (-3)"},
      {GIT_ERROR_HTTP, -37, "boom; class=Http (34); code=Timeout (-37)"},
      {GIT_ERROR_NOMEMORY, GIT_ERROR, "boom; class=NoMemory (1)"},
      {GIT_ERROR_SSH, GIT_EAUTH, "boom; class=Ssh (23); code=Auth (-16)"},
      {GIT_ERROR_NONE, GIT_EOWNER, "boom; code=Owner (-36)"},
      {GIT_ERROR_CHECKOUT, GIT_ECONFLICT, "boom; class=Checkout (20); code=Conflict (-13)"},
      {GIT_ERROR_INDEX, -25, "boom; class=Index (10)"},  // -25 has no name
      {GIT_ERROR_PATCH, GIT_EAPPLYFAIL, "boom; class=Patch (31); code=ApplyFail (-35)"},
  };
  for (const auto& c : cases) {
    // git_error_text reads the message that libgit2 stored last, so it is set right before each
    // call. In these cases the class part is dropped for GIT_ERROR_NONE, and the code part is
    // dropped for GIT_ERROR and for -25.
    git_error_set_str(c.klass, "boom");
    EXPECT_EQ(git_error_text(c.code), c.expected);
  }
  // Class 0, class 35 and the generic code -1 have no name, which matches the parts dropped in the
  // cases above.
  EXPECT_EQ(git_error_class_name(0), "");
  EXPECT_EQ(git_error_class_name(35), "");
  EXPECT_EQ(git_error_code_name(-1), "");
}

TEST(GitErrorText, RealFailureIsWrappedWithItsContext) {
  test::TempDir empty;
  auto repo = open_repository(empty.path());
  ASSERT_FALSE(repo);
  // An empty temporary folder has no repository at or above it, so opening fails with two entries:
  // the path, then libgit2's text.
  EXPECT_EQ(repo.error().outermost(), "no git repository at or above " + empty.path());
  ASSERT_EQ(repo.error().chain().size(), 2u);
  EXPECT_NE(repo.error().chain()[1].find("; class=Repository (6); code=NotFound (-3)"), std::string::npos)
      << repo.error().chain()[1];
}

TEST(OpError, ItsKindSurvivesEveryWrap) {
  const OpError stale =
      OpError("the diff of a.txt changed since it was shown; nothing was done", ErrorKind::Stale).wrap("git add a.txt");
  EXPECT_EQ(stale.kind(), ErrorKind::Stale);
  EXPECT_EQ(stale.outermost(), "git add a.txt");
  EXPECT_EQ(OpError("no such branch x").wrap("checkout").kind(), ErrorKind::Failed);
  // A result made by fail keeps the kind it was given, the same as a wrapped error.
  EXPECT_EQ(fail("refused", ErrorKind::Stale).error().kind(), ErrorKind::Stale);
}
