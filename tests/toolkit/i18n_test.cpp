/*
 * Tests parse_bundle's "key = text" lines and its line-numbered errors, choose_locale picking from
 * environment values, and I18nManager's install and lookup with an English fallback.
 */
#include <gtest/gtest.h>

#include <map>

#include "toolkit/i18n.h"

using namespace vanto_ui::i18n;

TEST(I18n, BundleParsing) {
  // Only the first " = " splits a line, so b-c gets "two = three"; empty text is allowed.
  auto ok = parse_bundle("en-US", "a = one\nb-c = two = three\nempty = \n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at("a"), "one");
  EXPECT_EQ(ok->at("b-c"), "two = three");
  EXPECT_EQ(ok->at("empty"), "");
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"a = one\nno separator\n", "bundle de-DE line 2: expected \"key = text\""},
      {"a = one", "bundle de-DE line 1: no line feed at the end"},
      {" = x\n", "bundle de-DE line 1: expected \"key = text\""},
      {"a=one\n", "bundle de-DE line 1: expected \"key = text\""},
  };
  for (const auto& b : bad) {
    auto r = parse_bundle("de-DE", b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error(), b.error);
  }
}

TEST(I18n, LocaleChoice) {
  const struct {
    std::map<std::string, std::string> env;
    const char* locale;
  } cases[] = {
      {{}, "en-US"},
      {{{"LANG", "de_DE.UTF-8"}}, "de-DE"},
      {{{"LANG", "de_AT"}, {"LC_MESSAGES", "fr_FR"}}, "en-US"},
      {{{"LC_ALL", "de_CH"}, {"LANG", "en_US"}}, "de-DE"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "de"}}, "de-DE"},
      {{{"LANG", "C.UTF-8"}}, "en-US"},
  };
  for (const auto& c : cases) {
    // Returns null for unset names, the way getenv does.
    auto get = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(choose_locale(get), c.locale);
  }
}

TEST(I18n, InstallAndLookupFallBackToEnglish) {
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  ASSERT_TRUE(I18nManager::install_system(
      {{"en-US", "hello = Hello\nonly-en = English only\n"}, {"de-DE", "hello = Hallo\n"}}));
  EXPECT_EQ(I18nManager::lookup("hello"), "Hallo");
  EXPECT_EQ(I18nManager::lookup("only-en"), "English only");
  // An unknown key comes back as the key itself.
  EXPECT_EQ(I18nManager::lookup("missing"), "missing");
  auto bad = I18nManager::install_system({{"en-US", "broken"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(I18nManager::lookup("hello"), "Hallo");  // a failed install changes nothing
  ::unsetenv("LC_ALL");
}
