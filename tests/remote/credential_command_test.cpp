#include <gtest/gtest.h>

#include "remote/credential_command.h"

using namespace selvane::remote;

TEST(CredentialHelperCommand, FromConfiguredTexts) {
  const struct {
    const char* helper;
    const char* shell_text;
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"store", "git credential-store", "git", {"credential-store"}},
      {"  store --file ~/.my-creds ",
       "git credential-store --file ~/.my-creds",
       "git",
       {"credential-store", "--file", "~/.my-creds"}},
      {"/usr/lib/git-core/git-credential-libsecret",
       "/usr/lib/git-core/git-credential-libsecret",
       "/usr/lib/git-core/git-credential-libsecret",
       {}},
      {"'/opt/my helper/bin' --flag", "'/opt/my helper/bin' --flag", "/opt/my helper/bin", {"--flag"}},
      {"C:\\tools\\helper.exe --x", "'C:\\tools\\helper.exe' --x", "C:\\tools\\helper.exe", {"--x"}},
      {"\"C:\\Program Files\\Git\\helper.exe\" --y 'a b'",
       "'C:\\Program Files\\Git\\helper.exe' --y 'a b'",
       "C:\\Program Files\\Git\\helper.exe",
       {"--y", "a b"}},
      {"\\\\server\\share\\h.exe", "'\\\\server\\share\\h.exe'", "\\\\server\\share\\h.exe", {}},
      {"'C:\\it''s\\h.exe'", nullptr, nullptr, {}},  // closing quote not at a boundary
  };
  for (const auto& c : cases) {
    auto cmd = helper_command(c.helper);
    if (c.shell_text == nullptr) {
      EXPECT_FALSE(cmd) << c.helper;
      continue;
    }
    ASSERT_TRUE(cmd) << c.helper << ": " << cmd.error();
    EXPECT_EQ(cmd->shell_text, c.shell_text) << c.helper;
    EXPECT_EQ(cmd->program, c.program) << c.helper;
    EXPECT_EQ(cmd->args, c.args) << c.helper;
    EXPECT_FALSE(cmd->from_bang);
  }
  auto bang = helper_command("!f() { echo password=x; }; f");
  ASSERT_TRUE(bang);
  EXPECT_TRUE(bang->from_bang);
  EXPECT_EQ(bang->shell_text, "f() { echo password=x; }; f");
}

TEST(CredentialHelperCommand, Errors) {
  const struct {
    const char* helper;
    const char* error;
  } cases[] = {
      {"   ", "empty Git credential helper"},
      {"store 'unbalanced", "invalid quoting in Git credential helper"},
      {"\"C:\\no\\end", "unterminated Git helper executable quote"},
      {"\"C:\\a\\b.exe\"x", "Git helper executable quote must end at an argument boundary"},
  };
  for (const auto& c : cases) {
    auto cmd = helper_command(c.helper);
    ASSERT_FALSE(cmd) << c.helper;
    EXPECT_EQ(cmd.error(), c.error) << c.helper;
  }
}

TEST(CredentialHelperCommand, WhichTextsNeedAShell) {
  const struct {
    const char* text;
    bool needs;
  } cases[] = {
      {"git credential-store", false},
      {"git credential-store --file ~/.x", true},
      {"helper $HOME", true},
      {"helper '$HOME'", false},
      {"helper \"$HOME\"", true},
      {"helper \"a;b\"", false},
      {"helper a\\;b", false},
      {"helper `id`", true},
      {"a | b", true},
      {"x*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(needs_shell(c.text), c.needs) << c.text;
}

TEST(CredentialRequestText, LinesAndRefusals) {
  auto plain = request_text({"https", "example.com:8443", std::nullopt, std::nullopt});
  EXPECT_EQ(*plain, "protocol=https\nhost=example.com:8443\n\n");
  auto full = request_text({"https", "example.com", "group/repo.git", "ada"});
  EXPECT_EQ(*full, "protocol=https\nhost=example.com\npath=group/repo.git\nusername=ada\n\n");
  for (const std::string& bad : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    auto r = request_text({"https", "h", std::nullopt, bad});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid credential username");
  }
}

TEST(CredentialHelperOutput, Parsing) {
  const struct {
    const char* output;
    std::optional<std::string> user, pass;
  } cases[] = {
      {"username=ada\npassword=secret\n", "ada", "secret"},
      {"password=\n", std::nullopt, ""},
      {"username=ada\r\npassword=pw\r\n", "ada", "pw"},
      {"\npassword=late\n", std::nullopt, std::nullopt},
      {"quit=1\nusername=first\nusername=second\n", "first", std::nullopt},
      {"password=no-newline", std::nullopt, "no-newline"},
  };
  for (const auto& c : cases) {
    const HelperAnswer a = parse_helper_output(c.output);
    EXPECT_EQ(a.username, c.user) << c.output;
    EXPECT_EQ(a.password, c.pass) << c.output;
  }
}
