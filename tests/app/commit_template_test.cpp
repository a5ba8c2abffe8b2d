// The message box with commit.template set: it starts from the template, as
// git's editor does, before every commit; what the user made of it is
// committed as git commits an edited template.
#include <gtest/gtest.h>

#include "app_fixture.h"

using namespace selvane;
using namespace selvane::app;
using test::TestRepo;

namespace {

const std::string kTemplate = "Subject: \n\n# Why is this needed?\n";

struct CommitTemplate : ::testing::Test {
  TestRepo repo;
  std::unique_ptr<SelvaneApp> app;
  void SetUp() override {
    repo.commit_file("a.txt", "a\n", "base");
    repo.write(".git/tmpl", kTemplate);
    repo.git("config commit.template .git/tmpl");
    stage("b\n");
    app = test::app_on(repo.root());
  }
  void stage(const std::string& content) {
    repo.write("a.txt", content);
    repo.git("add a.txt");
  }
  std::string last_message() const { return repo.git("log -1 --format=%B"); }
};

}  // namespace

TEST_F(CommitTemplate, TheBoxStartsFromItAgainAfterEveryCommit) {
  EXPECT_EQ(app->commit_input.text(), kTemplate);
  app->commit_input.set_text("Subject: first\n\n# Why is this needed?\nBecause.\n");
  app->commit_from_input();
  EXPECT_FALSE(app->notice) << *app->notice;
  EXPECT_EQ(last_message(), "Subject: first\n\nBecause.\n\n") << "comment lines go, as from git's editor";
  EXPECT_EQ(app->commit_input.text(), kTemplate);

  // What the user types over it is theirs: a re-read keeps it.
  stage("c\n");
  app->commit_input.set_text("Subject: second");
  app->reload();
  EXPECT_EQ(app->commit_input.text(), "Subject: second");
}

TEST_F(CommitTemplate, LeftUneditedItIsRefusedInGitsWords) {
  const std::string base = repo.git("rev-parse HEAD");
  app->commit_from_input();
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(*app->notice, "Aborting commit; you did not edit the message.");
  EXPECT_EQ(repo.git("rev-parse HEAD"), base);
  EXPECT_EQ(app->commit_input.text(), kTemplate);
}

TEST(CommitTemplateInAMerge, TheMergesPreparedMessageComesFirst) {
  TestRepo repo;
  test::make_merge_waiting_for_commit(repo);
  repo.write(".git/tmpl", kTemplate);
  repo.git("config commit.template .git/tmpl");
  auto app = test::app_on(repo.root());
  ASSERT_NE(app->snapshot.prepared_message, "");
  EXPECT_EQ(app->commit_input.text(), app->snapshot.prepared_message);
  // The merge's message is git's, not an edited template: its own words stay.
  app->commit_from_input();
  EXPECT_FALSE(app->notice) << *app->notice;
  EXPECT_EQ(repo.git("rev-list --count --merges HEAD"), "1\n");
  EXPECT_EQ(app->commit_input.text(), kTemplate);
}
