/*
 * Checks the JSON form of every operation and action. Each value written by to_json must read back
 * through operation_from_json or action_from_json and write the same text again. Paths that are
 * not UTF-8 travel as replacement-character text plus a path_hex field, and the reader must
 * rebuild the original bytes from that hex. Further cases fix what the reader tolerates, such as
 * white space and unknown members, and what it rejects with a non-empty error message.
 */
#include <gtest/gtest.h>

#include "app/operation.h"

using namespace selvane;

// Unit variants are written as a bare string, and variants with fields as a one-member object
// keyed by the variant name. In every expected text the field keys appear in sorted order, for
// example hunk, lines, path, not in the order the constructors take them.
TEST(OperationJson, RoundTripOfEveryVariant) {
  // The values test the writer's edges: a non-ASCII path with a space, and a message whose quotes,
  // blank line and tab must be escaped. Empty strings appear for SaveStash and Pull. The stash
  // index is the largest 64-bit unsigned value, which must come out as the exact integer digits.
  const std::vector<std::pair<SelvaneOperation, std::string>> operations = {
      {op::ShowChanges{}, R"("ShowChanges")"},
      {op::ShowHistory{}, R"("ShowHistory")"},
      {op::ShowBranches{}, R"("ShowBranches")"},
      {op::OpenChange{"staged", "src/a.rs"}, R"({"OpenChange":{"area":"staged","path":"src/a.rs"}})"},
      {op::OpenCommit{"0123456789abcdef0123456789abcdef01234567"},
       R"({"OpenCommit":{"id":"0123456789abcdef0123456789abcdef01234567"}})"},
      {op::StageAll{}, R"("StageAll")"},
      {op::UnstageAll{}, R"("UnstageAll")"},
      {op::StageFile{"a b/ü.txt"}, R"({"StageFile":{"path":"a b/ü.txt"}})"},
      {op::UnstageFile{"x"}, R"({"UnstageFile":{"path":"x"}})"},
      {op::DiscardFile{"y"}, R"({"DiscardFile":{"path":"y"}})"},
      {op::Commit{"  Subject \"quoted\"\n\nbody\t"}, R"({"Commit":{"message":"  Subject \"quoted\"\n\nbody\t"}})"},
      {op::CreateBranch{"topic"}, R"({"CreateBranch":{"name":"topic"}})"},
      {op::CheckoutBranch{"main"}, R"({"CheckoutBranch":{"name":"main"}})"},
      {op::DeleteBranch{"old", false}, R"({"DeleteBranch":{"name":"old"}})"},
      {op::SaveStash{""}, R"({"SaveStash":{"message":""}})"},
      {op::ApplyStash{18446744073709551615ULL}, R"({"ApplyStash":{"index":18446744073709551615}})"},
      {op::Fetch{"origin"}, R"({"Fetch":{"remote":"origin"}})"},
      {op::Pull{""}, R"({"Pull":{"remote":""}})"},
      {op::Push{"up"}, R"({"Push":{"remote":"up"}})"},
      {op::Refresh{}, R"("Refresh")"},
      {op::AmendCommit{"fix", true}, R"({"AmendCommit":{"message":"fix","rewrite_pushed":true}})"},
      {op::OpenCommitFile{"0123456789abcdef0123456789abcdef01234567", "a/b.rs"},
       R"({"OpenCommitFile":{"id":"0123456789abcdef0123456789abcdef01234567","path":"a/b.rs"}})"},
      {op::UndoDiscard{}, R"("UndoDiscard")"},
      {op::StageLines{"a.txt", 0, "2,3,5-7"}, R"({"StageLines":{"hunk":0,"lines":"2,3,5-7","path":"a.txt"}})"},
      {op::UnstageLines{"b.txt", 2, "1"}, R"({"UnstageLines":{"hunk":2,"lines":"1","path":"b.txt"}})"},
      {op::DiscardLines{"c d.txt", 1, "4-4"}, R"({"DiscardLines":{"hunk":1,"lines":"4-4","path":"c d.txt"}})"},
  };
  // Compared with variant_size_v, so adding a variant to SelvaneOperation without a case here
  // fails the test at once.
  ASSERT_EQ(operations.size(), std::variant_size_v<SelvaneOperation>);
  for (size_t i = 0; i < operations.size(); ++i) {
    const auto& [value, text] = operations[i];
    // Entry i must hold variant index i, so the list must follow the variant order; a duplicate or
    // a skipped variant fails here.
    EXPECT_EQ(value.index(), i);
    EXPECT_EQ(to_json(value), text);
    auto back = operation_from_json(text);
    // ASSERT is used because *back would be invalid on failure, and the message carries the
    // reader's own error text.
    ASSERT_TRUE(back) << text << ": " << back.error();
    // The round trip is judged on text, so a field dropped or defaulted while reading shows up as
    // a different string.
    EXPECT_EQ(to_json(*back), text);
  }
  // A forced delete says so; an unforced one keeps the old form.
  const std::string forced = R"({"DeleteBranch":{"force":true,"name":"old"}})";
  EXPECT_EQ(to_json(op::DeleteBranch{"old", true}), forced);
  ASSERT_TRUE(operation_from_json(forced));
  // The reader must carry force into the value, not merely accept the member.
  EXPECT_TRUE(std::get<op::DeleteBranch>(*operation_from_json(forced)).force);
  // Actions share to_json but have their own reader; ReaderErrors shows that operation_from_json
  // refuses an action name.
  const std::vector<std::pair<SelvaneAction, std::string>> actions = {
      {act::SetDiffLayout{"split"}, R"({"SetDiffLayout":{"layout":"split"}})"},
      {act::SetShowWhitespace{true}, R"({"SetShowWhitespace":{"on":true}})"},
      {act::SetSyntaxHighlight{false}, R"({"SetSyntaxHighlight":{"on":false}})"},
      {act::SetWrapLines{true}, R"({"SetWrapLines":{"on":true}})"},
  };
  for (const auto& [value, text] : actions) {
    EXPECT_EQ(to_json(value), text);
    auto back = action_from_json(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(to_json(*back), text);
  }
}

namespace {
// Returns the path member of whichever alternative has one, and an empty string otherwise. The
// requires-expression is checked at compile time for each alternative.
std::string path_of(const SelvaneOperation& operation) {
  return std::visit(
      [](const auto& o) -> std::string {
        if constexpr (requires { o.path; })
          return o.path;
        else
          return {};
      },
      operation);
}
}  // namespace

// A path keeps its bytes through JSON: as text when they are UTF-8, else as
// hexadecimal beside its shown form. "caf\xe9.txt" and the UTF-8 name with a
// real U+FFFD must come back as two different files.
TEST(OperationJson, PathsThatAreNotUtf8KeepTheirBytes) {
  // latin holds a lone 0xE9 byte, which is not valid UTF-8. replacement holds the UTF-8 bytes of
  // U+FFFD itself. Both show the same visible text, so only path_hex can tell them apart.
  const std::string latin = "caf\xe9.txt";
  const std::string replacement = "caf\xef\xbf\xbd.txt";
  const struct {
    SelvaneOperation value;
    std::string text;
  } cases[] = {
      {op::StageFile{latin}, R"({"StageFile":{"path":"caf\uFFFD.txt","path_hex":"636166e92e747874"}})"},
      {op::StageFile{replacement}, R"({"StageFile":{"path":"caf\uFFFD.txt"}})"},
      {op::UnstageFile{"d\xff/x"}, R"({"UnstageFile":{"path":"d\uFFFD/x","path_hex":"64ff2f78"}})"},
      {op::DiscardFile{"\x80"}, R"({"DiscardFile":{"path":"\uFFFD","path_hex":"80"}})"},
      {op::OpenChange{"untracked", latin},
       R"({"OpenChange":{"area":"untracked","path":"caf\uFFFD.txt","path_hex":"636166e92e747874"}})"},
      {op::OpenCommitFile{"0123456789abcdef0123456789abcdef01234567", latin},
       R"({"OpenCommitFile":{"id":"0123456789abcdef0123456789abcdef01234567","path":"caf\uFFFD.txt",)"
       R"("path_hex":"636166e92e747874"}})"},
      {op::StageLines{latin, 1, "2-3"},
       R"({"StageLines":{"hunk":1,"lines":"2-3","path":"caf\uFFFD.txt","path_hex":"636166e92e747874"}})"},
  };
  for (const auto& c : cases) {
    // The writer's compact form, compared as parsed JSON so that \uFFFD and
    // the character itself are the same text.
    const std::string written = to_json(c.value);
    auto back = operation_from_json(written);
    ASSERT_TRUE(back) << written << ": " << back.error();
    EXPECT_EQ(back->index(), c.value.index());
    EXPECT_EQ(path_of(*back), path_of(c.value)) << written;
    auto from_text = operation_from_json(c.text);
    ASSERT_TRUE(from_text) << c.text << ": " << from_text.error();
    EXPECT_EQ(path_of(*from_text), path_of(c.value)) << c.text;
    EXPECT_EQ(to_json(*from_text), written);
  }
  // The hex alone addresses the file (a script builds it from a resource id),
  // in either case, and wins over a "path" that disagrees.
  auto by_hex = operation_from_json(R"({"StageFile":{"path_hex":"636166E92E747874"}})");
  ASSERT_TRUE(by_hex) << by_hex.error();
  // Upper-case hex digits are accepted and give the same bytes as lower case.
  EXPECT_EQ(std::get<op::StageFile>(*by_hex).path, latin);
  auto both = operation_from_json(R"({"DiscardFile":{"path":"other.txt","path_hex":"636166e92e747874"}})");
  ASSERT_TRUE(both);
  // path_hex wins, and "other.txt" is ignored.
  EXPECT_EQ(std::get<op::DiscardFile>(*both).path, latin);
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {R"({"StageFile":{"path_hex":"636"}})", "field `path_hex` must be hexadecimal digits, two per byte"},
      {R"({"StageFile":{"path_hex":"zz"}})", "field `path_hex` must be hexadecimal digits, two per byte"},
      {R"({"StageFile":{"path":"a","path_hex":7}})", "field `path_hex` must be a string"},
  };
  for (const auto& b : bad) {
    auto r = operation_from_json(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error(), b.error);
  }
}

TEST(OperationJson, ReaderAcceptsWhiteSpaceAndUnknownMembers) {
  // The unknown member "extra", with nested arrays, objects and null, is skipped whole. White
  // space is allowed around every token and around the document.
  auto a = operation_from_json(" \n\t{ \"StageFile\" : { \"extra\": [1, {\"x\": null}], \"path\" : \"p\" } } \n");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::get<op::StageFile>(*a).path, "p");
  EXPECT_TRUE(operation_from_json("  \"ShowHistory\"  "));
}

TEST(OperationJson, ReaderErrors) {
  // Rejected cases include: empty or non-JSON input, an unknown variant, missing or wrongly typed
  // fields, and a negative, fractional or quoted index. Also rejected are content after the first
  // value, a unit variant given a body, two variant keys in one object, an array wrapper, an
  // action name and a non-boolean force.
  const char* bad[] = {
      "",
      "not json",
      R"("ShowNothing")",
      R"({"StageFile":{}})",
      R"({"StageFile":{"path":3}})",
      R"({"StageFile":"p"})",
      R"({"ApplyStash":{"index":-1}})",
      R"({"ApplyStash":{"index":1.5}})",
      R"({"ApplyStash":{"index":"2"}})",
      R"({"StageLines":{"path":"a","hunk":0}})",
      R"({"DiscardLines":{"path":"a","hunk":-1,"lines":"1"}})",
      R"("ShowChanges" x)",
      R"("ShowChanges""ShowHistory")",
      R"({"StageAll":{}})",
      R"({"StageFile":{"path":"a"},"Commit":{"message":"m"}})",
      R"(["ShowChanges"])",
      R"({"SetWrapLines":{"on":true}})",
      R"({"DeleteBranch":{"name":"old","force":"yes"}})",
  };
  for (const char* text : bad) {
    auto r = operation_from_json(text);
    EXPECT_FALSE(r) << text;
    // Guarded so that error() is never read on a result that unexpectedly succeeded.
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
  EXPECT_FALSE(action_from_json(R"({"SetWrapLines":{"on":"yes"}})"));
  // SetWrapLines carries a field, so its bare-string form is refused.
  EXPECT_FALSE(action_from_json(R"("SetWrapLines")"));
  // The exact wording of the two commonest errors is part of the contract.
  EXPECT_EQ(operation_from_json(R"("ShowNothing")").error(), "unknown variant `ShowNothing`");
  EXPECT_EQ(operation_from_json(R"({"StageFile":{}})").error(), "missing field `path`");
}
