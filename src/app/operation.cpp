/*
 * Converts the operation and action variants to and from JSON through one Fields specialisation
 * per alternative. Each gives the JSON name, whether the alternative has fields, and a writer and
 * reader for those fields. write visits the variant and emits either the bare name or an object
 * with one member. read parses the text, then read_variant walks the alternatives at compile time
 * until a name matches and hands it that member's value. category_of sorts operations into view,
 * change and remote purely by type.
 */
#include <array>
#include <nlohmann/json.hpp>

#include "app/operation.h"
#include "repo/text.h"

namespace selvane {
namespace {

using nlohmann::json;

// Each variant's name and fields, in declaration order. One table drives both
// the writer and the reader, so that the two cannot drift apart.
template <class T>
struct Fields;

// For alternatives without fields. The reader never looks at JSON, because read_variant has
// already refused any fields object for them.
#define SELVANE_NO_FIELDS(NS, T)                                                   \
  template <>                                                                      \
  struct Fields<NS::T> {                                                           \
    static constexpr const char* name = #T;                                        \
    static constexpr bool empty = true;                                            \
    static void write(const NS::T&, json&) {}                                      \
    static std::expected<NS::T, std::string> read(const json&) { return NS::T{}; } \
  };

// The JSON name is the struct name as written here (#T), so renaming a struct changes its JSON
// form.
SELVANE_NO_FIELDS(op, ShowChanges)
SELVANE_NO_FIELDS(op, ShowHistory)
SELVANE_NO_FIELDS(op, ShowBranches)
SELVANE_NO_FIELDS(op, StageAll)
SELVANE_NO_FIELDS(op, UnstageAll)
SELVANE_NO_FIELDS(op, Refresh)
SELVANE_NO_FIELDS(op, UndoDiscard)
#undef SELVANE_NO_FIELDS

std::expected<std::string, std::string> text_field(const json& obj, const char* key) {
  // Every field reader returns the error text instead of throwing, so the first bad field ends the
  // read with a message that names it.
  auto it = obj.find(key);
  if (it == obj.end()) return std::unexpected(std::string("missing field `") + key + "`");
  if (!it->is_string()) return std::unexpected(std::string("field `") + key + "` must be a string");
  return it->get<std::string>();
}

// Only a JSON true or false passes; 0, 1 or "true" are refused.
std::expected<bool, std::string> bool_field(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::unexpected(std::string("missing field `") + key + "`");
  if (!it->is_boolean()) return std::unexpected(std::string("field `") + key + "` must be a boolean");
  return it->get<bool>();
}

// An index may arrive as an unsigned or a signed JSON integer.
std::expected<uint64_t, std::string> index_field(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::unexpected(std::string("missing field `") + key + "`");
  // A signed value passes only when it is not negative. Floats are refused even when whole: 3
  // passes, while -1 and 2.0 fail.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0))
    return std::unexpected(std::string("field `") + key + "` must be a non-negative integer");
  // The checks above ensure the value fits in uint64_t.
  return it->get<uint64_t>();
}

// A path is JSON text when its bytes are UTF-8. Otherwise "<key>_hex" holds
// its bytes and "<key>" only the name as shown (U+FFFD for each bad byte),
// which is what a person reading the JSON expects to see but which two files
// can share: the reader takes "<key>_hex" whenever it is there.
std::expected<std::string, std::string> path_field(const json& obj, const char* key) {
  // The hex member decides the bytes whenever it exists, and then the plain member is neither read
  // nor required.
  const std::string hex_key = std::string(key) + "_hex";
  auto it = obj.find(hex_key);
  // Without a hex member the path is the plain string field, so it must be present and a string.
  if (it == obj.end()) return text_field(obj, key);
  if (!it->is_string()) return std::unexpected("field `" + hex_key + "` must be a string");
  // An odd count or a non-hex digit makes bytes_of_hex fail, and the whole read fails with it.
  auto bytes = bytes_of_hex(it->get_ref<const std::string&>());
  if (!bytes) return std::unexpected("field `" + hex_key + "` must be hexadecimal digits, two per byte");
  return std::move(*bytes);
}

template <class V>
void write_field(json& out, const char* key, const V& value) {
  // Relies on json's own conversions for std::string, bool and uint64_t.
  out[key] = value;
}
void write_path_field(json& out, const char* key, const std::string& path) {
  // A valid UTF-8 path is written once, under its own key only.
  if (is_valid_utf8(path)) {
    out[key] = path;
    return;
  }
  out[key] = lossy_utf8(path);
  out[std::string(key) + "_hex"] = hex_of_bytes(path);
}
// Maps a field kind to its writer. Only path needs its own writer, because it may add a second
// member.
#define SELVANE_WRITE_text write_field
#define SELVANE_WRITE_bool write_field
#define SELVANE_WRITE_index write_field
#define SELVANE_WRITE_path write_path_field

// The reader pastes KIND onto _field, so every kind used below must have a matching text_field,
// bool_field, index_field or path_field.
#define SELVANE_ONE_FIELD(NS, T, F, KIND)                                                \
  template <>                                                                            \
  struct Fields<NS::T> {                                                                 \
    static constexpr const char* name = #T;                                              \
    static constexpr bool empty = false;                                                 \
    static void write(const NS::T& v, json& out) { SELVANE_WRITE_##KIND(out, #F, v.F); } \
    static std::expected<NS::T, std::string> read(const json& obj) {                     \
      auto f = KIND##_field(obj, #F);                                                    \
      if (!f) return std::unexpected(f.error());                                         \
      NS::T v;                                                                           \
      v.F = *f;                                                                          \
      return v;                                                                          \
    }                                                                                    \
  };

// All four kinds appear here; the act entries use the same table as the op entries.
SELVANE_ONE_FIELD(op, OpenCommit, id, text)
SELVANE_ONE_FIELD(op, StageFile, path, path)
SELVANE_ONE_FIELD(op, UnstageFile, path, path)
SELVANE_ONE_FIELD(op, DiscardFile, path, path)
SELVANE_ONE_FIELD(op, Commit, message, text)
SELVANE_ONE_FIELD(op, CreateBranch, name, text)
SELVANE_ONE_FIELD(op, CheckoutBranch, name, text)
SELVANE_ONE_FIELD(op, SaveStash, message, text)
SELVANE_ONE_FIELD(op, ApplyStash, index, index)
SELVANE_ONE_FIELD(op, Fetch, remote, text)
SELVANE_ONE_FIELD(op, Pull, remote, text)
SELVANE_ONE_FIELD(op, Push, remote, text)
SELVANE_ONE_FIELD(act, SetDiffLayout, layout, text)
SELVANE_ONE_FIELD(act, SetShowWhitespace, on, bool)
SELVANE_ONE_FIELD(act, SetSyntaxHighlight, on, bool)
SELVANE_ONE_FIELD(act, SetWrapLines, on, bool)
#undef SELVANE_ONE_FIELD

// Fields written in key order, which is table order for every variant
// ("area" before "path", "message" before "rewrite_pushed").
#define SELVANE_TWO_FIELDS(NS, T, F1, KIND1, F2, KIND2)              \
  template <>                                                        \
  struct Fields<NS::T> {                                             \
    static constexpr const char* name = #T;                          \
    static constexpr bool empty = false;                             \
    static void write(const NS::T& v, json& out) {                   \
      SELVANE_WRITE_##KIND1(out, #F1, v.F1);                         \
      SELVANE_WRITE_##KIND2(out, #F2, v.F2);                         \
    }                                                                \
    static std::expected<NS::T, std::string> read(const json& obj) { \
      auto f1 = KIND1##_field(obj, #F1);                             \
      if (!f1) return std::unexpected(f1.error());                   \
      auto f2 = KIND2##_field(obj, #F2);                             \
      if (!f2) return std::unexpected(f2.error());                   \
      NS::T v;                                                       \
      v.F1 = *f1;                                                    \
      v.F2 = *f2;                                                    \
      return v;                                                      \
    }                                                                \
  };

SELVANE_TWO_FIELDS(op, OpenChange, area, text, path, path)
SELVANE_TWO_FIELDS(op, AmendCommit, message, text, rewrite_pushed, bool)
SELVANE_TWO_FIELDS(op, OpenCommitFile, id, text, path, path)
#undef SELVANE_TWO_FIELDS
#undef SELVANE_WRITE_text
#undef SELVANE_WRITE_bool
#undef SELVANE_WRITE_index
#undef SELVANE_WRITE_path

// The operations on lines of a hunk: path, hunk number and line list.
#define SELVANE_LINES_FIELDS(T)                                      \
  template <>                                                        \
  struct Fields<op::T> {                                             \
    static constexpr const char* name = #T;                          \
    static constexpr bool empty = false;                             \
    static void write(const op::T& v, json& out) {                   \
      write_path_field(out, "path", v.path);                         \
      out["hunk"] = v.hunk;                                          \
      out["lines"] = v.lines;                                        \
    }                                                                \
    static std::expected<op::T, std::string> read(const json& obj) { \
      auto path = path_field(obj, "path");                           \
      if (!path) return std::unexpected(path.error());               \
      auto hunk = index_field(obj, "hunk");                          \
      if (!hunk) return std::unexpected(hunk.error());               \
      auto lines = text_field(obj, "lines");                         \
      if (!lines) return std::unexpected(lines.error());             \
      return op::T{*path, *hunk, *lines};                            \
    }                                                                \
  };

SELVANE_LINES_FIELDS(StageLines)
SELVANE_LINES_FIELDS(UnstageLines)
SELVANE_LINES_FIELDS(DiscardLines)
#undef SELVANE_LINES_FIELDS

template <>
struct Fields<op::DeleteBranch> {
  // Written by hand because force is optional, which the macros cannot express.
  static constexpr const char* name = "DeleteBranch";
  static constexpr bool empty = false;
  static void write(const op::DeleteBranch& v, json& out) {
    out["name"] = v.name;
    // A false force is left out, so the default writes as {"DeleteBranch":{"name":"x"}} and reads
    // back unchanged.
    if (v.force) out["force"] = true;
  }
  static std::expected<op::DeleteBranch, std::string> read(const json& obj) {
    auto branch = text_field(obj, "name");
    if (!branch) return std::unexpected(branch.error());
    op::DeleteBranch v{*branch, false};
    // An absent force reads as false. A present one must be a boolean, so "force":null fails.
    if (obj.contains("force")) {
      auto force = bool_field(obj, "force");
      if (!force) return std::unexpected(force.error());
      v.force = *force;
    }
    return v;
  }
};

// Both public variant types share this writer.
template <class Variant>
std::string write(const Variant& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using F = Fields<std::decay_t<decltype(v)>>;
        // A fieldless alternative becomes a JSON string, e.g. "Refresh".
        if constexpr (F::empty) {
          // Indent -1 gives compact output. The replace handler writes U+FFFD for invalid UTF-8 in
          // any string, such as a commit message, instead of letting dump throw; text fields get
          // no hex companion.
          return json(F::name).dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
          // Members come out in key order, which is table order for every
          // variant ("area" before "path").
          json fields = json::object();
          F::write(v, fields);
          json out = json::object();
          // The result has exactly one member, the variant name, which is what read requires.
          out[F::name] = std::move(fields);
          return out.dump(-1, ' ', false, json::error_handler_t::replace);
        }
      },
      value);
}

template <class Variant, size_t I = 0>
std::expected<Variant, std::string> read_variant(const std::string& name, const json* fields) {
  // Reached only when no alternative's name equalled `name`. An action's JSON passed to the
  // operation reader ends here too.
  if constexpr (I == std::variant_size_v<Variant>) {
    return std::unexpected("unknown variant `" + name + "`");
  } else {
    using T = std::variant_alternative_t<I, Variant>;
    using F = Fields<T>;
    // The comparison is exact and case-sensitive: "stagefile" does not match "StageFile".
    if (name != F::name) return read_variant<Variant, I + 1>(name, fields);
    if constexpr (F::empty) {
      // {"Refresh":{}} is refused. A fieldless alternative must be a bare string.
      if (fields != nullptr) return std::unexpected("variant `" + name + "` takes no fields");
      return Variant(T{});
    } else {
      // A bare "StageFile" is refused, since its fields cannot be read from a string.
      if (fields == nullptr) return std::unexpected("variant `" + name + "` needs its fields");
      // {"StageFile":"a.txt"} is refused. Members of the fields object that the reader does not
      // ask for are ignored.
      if (!fields->is_object()) return std::unexpected("fields of `" + name + "` must be an object");
      // F::read stops at the first missing or ill-typed field and passes its message on.
      auto v = F::read(*fields);
      if (!v) return std::unexpected(v.error());
      return Variant(std::move(*v));
    }
  }
}

// Returns the error text for every failure; only json::parse_error is caught here.
template <class Variant>
std::expected<Variant, std::string> read(std::string_view text) {
  json doc;
  try {
    // parse() refuses anything but white space after the value.
    doc = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    return std::unexpected(std::string("invalid JSON: ") + e.what());
  }
  // A string document is a variant name with no fields, which read_variant signals with a null
  // pointer.
  if (doc.is_string()) return read_variant<Variant>(doc.get<std::string>(), nullptr);
  // Exactly one member is required: {} and objects with two members fall through to the error
  // below.
  if (doc.is_object() && doc.size() == 1) {
    const auto it = doc.begin();
    // The member's value is passed by pointer into doc, which stays alive for the whole recursive
    // read.
    return read_variant<Variant>(it.key(), &it.value());
  }
  // Numbers, arrays, booleans and null all end here.
  return std::unexpected("expected a variant name or an object with one member");
}

template <class Variant>
std::string name_of(const Variant& value) {
  // Uses the same name table as the writer, so variant_name matches the JSON name.
  return std::visit([](const auto& v) { return std::string(Fields<std::decay_t<decltype(v)>>::name); }, value);
}

}  // namespace

// Thin entry points that fix the variant type for the templates above.
std::string to_json(const SelvaneOperation& operation) { return write(operation); }
std::string to_json(const SelvaneAction& action) { return write(action); }
std::expected<SelvaneOperation, std::string> operation_from_json(std::string_view text) {
  return read<SelvaneOperation>(text);
}
std::expected<SelvaneAction, std::string> action_from_json(std::string_view text) { return read<SelvaneAction>(text); }
std::string variant_name(const SelvaneOperation& operation) { return name_of(operation); }
std::string variant_name(const SelvaneAction& action) { return name_of(action); }

// The decision is made at compile time by type alone.
OperationCategory category_of(const SelvaneOperation& operation) {
  return std::visit(
      [](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        // Any alternative not listed as View or Remote is treated as Change, including any
        // alternative added to the variant later.
        if constexpr (std::is_same_v<T, op::ShowChanges> || std::is_same_v<T, op::ShowHistory> ||
                      std::is_same_v<T, op::ShowBranches> || std::is_same_v<T, op::OpenChange> ||
                      std::is_same_v<T, op::OpenCommit> || std::is_same_v<T, op::Refresh> ||
                      std::is_same_v<T, op::OpenCommitFile>)
          return OperationCategory::View;
        else if constexpr (std::is_same_v<T, op::Fetch> || std::is_same_v<T, op::Pull> || std::is_same_v<T, op::Push>)
          return OperationCategory::Remote;
        else
          return OperationCategory::Change;
      },
      operation);
}

}  // namespace selvane
