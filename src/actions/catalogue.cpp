/*
 * Builds the automation resource tree from the application's current snapshot and view settings:
 * one repository root holding six collections, whose children carry ActionSpecs. A spec either
 * keeps a JSON payload serialized at build time, or, for actions with parameters, an encode
 * closure that turns script arguments into a fresh payload and reports bad input as
 * vanto.invalid_arguments failures. Titles and payloads of the view toggles depend on the settings
 * passed in, so the tree describes one moment and must be built again to follow later changes.
 */
#include "actions/catalogue.h"

#include <charconv>

#include "app/operation.h"
#include "repo/text.h"

namespace selvane::actions {
namespace {

using vanto_actions::EncodedAction;
using vanto_actions::Failure;
using vanto_actions::resource::ActionSpec;
using vanto_actions::resource::Resource;

// Category numbers stamped on encoded actions: operations that change state take 1, moves between
// screens or items take 2, and view-setting actions carry none.
constexpr int kChange = 1;
constexpr int kNavigation = 2;

// The operation is serialized once, so the spec's payload is fixed at build time; unless a caller
// adds an encode closure, arguments are ignored and ActionSpec::encoded returns this payload.
ActionSpec operation(std::string name, std::string title, const SelvaneOperation& op, int category) {
  ActionSpec a;
  a.name = std::move(name);
  a.title = std::move(title);
  a.payload_type = std::string(kOperationPayloadType);
  a.payload = to_json(op);
  a.category = category;
  // Exactly two operations lose work: discarding a file and deleting a branch.
  a.destructive = std::holds_alternative<op::DiscardFile>(op) || std::holds_alternative<op::DeleteBranch>(op);
  return a;
}

// View-setting actions use the action payload type and leave the category empty, so their encoded
// form has no category.
ActionSpec view_action(std::string name, std::string title, const SelvaneAction& action) {
  ActionSpec a;
  a.name = std::move(name);
  a.title = std::move(title);
  a.payload_type = std::string(kActionPayloadType);
  a.payload = to_json(action);
  return a;
}

using MakeOperation = std::function<std::expected<SelvaneOperation, Failure>(const vanto_actions::Arguments&)>;

// An action whose operation takes its text from the "value" argument (and,
// for `make` that reads them, from further arguments).
ActionSpec text_parameter_action(std::string name, std::string title, std::string label, std::string example,
                                 MakeOperation make, std::string what) {
  // The static payload comes from calling make with no arguments, so make must succeed on an empty
  // map, or value() throws. For commit_operation that gives a plain Commit with an empty message.
  ActionSpec a = operation(std::move(name), std::move(title), make({}).value(), kChange);
  a.params.push_back({"value", std::move(label), std::move(example)});
  a.encode = [make = std::move(make),
              what = std::move(what)](const vanto_actions::Arguments& args) -> std::expected<EncodedAction, Failure> {
    // At dispatch the operation is rebuilt from the real arguments, and a refusal from make is
    // passed through unchanged.
    auto made = make(args);
    if (!made) return std::unexpected(made.error());
    const SelvaneOperation op = std::move(*made);
    std::string payload;
    // A serialization exception becomes an invalid_arguments failure prefixed with the what text,
    // e.g. "git commit operation could not be serialized: ...", instead of escaping the closure.
    try {
      payload = to_json(op);
    } catch (const std::exception& e) {
      return std::unexpected(
          Failure{"vanto.invalid_arguments", what + " operation could not be serialized: " + e.what()});
    }
    EncodedAction encoded{std::string(kOperationPayloadType), std::move(payload), kChange};
    if (auto ok = vanto_actions::resource::enforce_operation_type(encoded, std::string(kOperationPayloadType)); !ok)
      return std::unexpected(ok.error());
    return encoded;
  };
  return a;
}

// "true" or "false" (blanks around it ignored); missing or empty is false.
std::expected<bool, Failure> flag(const vanto_actions::Arguments& args, const std::string& key) {
  auto it = args.find(key);
  // Only exact lowercase spellings count after trimming: " true " gives true, while an empty or
  // missing value gives false. "True" or "1" is refused, with the key named in the message.
  const std::string value = it == args.end() ? std::string() : std::string(trim(it->second));
  if (value.empty() || value == "false") return false;
  if (value == "true") return true;
  return std::unexpected(Failure{"vanto.invalid_arguments", key + " must be true or false, not '" + value + "'"});
}

// "delete" of a local branch: refused when commits would be lost, unless the
// "force" argument says "true" (the window asks twice instead).
ActionSpec delete_branch_action(const std::string& branch) {
  // The published payload never forces; only the encode closure can set force, and only from an
  // exact "true".
  ActionSpec a = operation("delete", "Delete branch", op::DeleteBranch{branch, false}, kChange);
  a.params.push_back({"force", "Delete even if its commits are on no other branch (true or false)", "false"});
  a.encode = [branch](const vanto_actions::Arguments& args) -> std::expected<EncodedAction, Failure> {
    auto force = flag(args, "force");
    if (!force) return std::unexpected(force.error());
    return EncodedAction{std::string(kOperationPayloadType), to_json(op::DeleteBranch{branch, *force}), kChange};
  };
  return a;
}

// A missing value yields an empty string rather than a failure, so an empty message or name
// reaches the operation unchanged.
std::string value_of(const vanto_actions::Arguments& args) {
  auto it = args.find("value");
  return it == args.end() ? std::string() : it->second;
}

// A text operation made from the "value" argument alone.
template <class Op>
MakeOperation from_value() {
  return [](const vanto_actions::Arguments& args) -> std::expected<SelvaneOperation, Failure> {
    return SelvaneOperation(Op{value_of(args)});
  };
}

// Commit, or with amend=true an amend of the last commit; a commit already
// on its upstream is rewritten only with rewrite-pushed=true.
std::expected<SelvaneOperation, Failure> commit_operation(const vanto_actions::Arguments& args) {
  // Both flags are parsed before either is used, so a malformed rewrite-pushed is refused even
  // when amend is false. Traced: amend=true with rewrite-pushed=true gives AmendCommit with
  // rewrite set, a missing amend with rewrite-pushed=true is refused, and neither flag gives a
  // plain Commit.
  auto amend = flag(args, "amend");
  if (!amend) return std::unexpected(amend.error());
  auto rewrite = flag(args, "rewrite-pushed");
  if (!rewrite) return std::unexpected(rewrite.error());
  if (*amend) return SelvaneOperation(op::AmendCommit{value_of(args), *rewrite});
  if (*rewrite) return std::unexpected(Failure{"vanto.invalid_arguments", "rewrite-pushed is an argument of an amend"});
  return SelvaneOperation(op::Commit{value_of(args)});
}

// "stage-lines" and its kin: the "hunk" and "lines" arguments pick the lines.
// The lines are only read here; whether they are changed lines of that hunk
// is the dispatcher's check, against the diff as shown.
template <class Op>
ActionSpec lines_action(std::string name, std::string title, const std::string& path) {
  // The published payload selects hunk 0 with no lines, so real selections exist only through
  // encode. Discarding lines is marked destructive here, because operation() flags only whole-file
  // discards and branch deletion.
  ActionSpec a = operation(std::move(name), std::move(title), Op{path, 0, ""}, kChange);
  a.destructive = std::is_same_v<Op, op::DiscardLines>;
  a.params.push_back({"hunk", "Hunk number, counted from 0 in the order the diff shows them", "0"});
  a.params.push_back(
      {"lines", "Lines of that hunk, counted from 1 after its @@ line, context included (e.g. 2,3,5-7)", "2,3"});
  a.encode = [path](const vanto_actions::Arguments& args) -> std::expected<EncodedAction, Failure> {
    auto hunk_arg = args.find("hunk");
    // A missing hunk argument means hunk 0, but one that is present and blank is refused.
    // from_chars must consume the whole trimmed text: "3" gives 3, while "3x", "-1" and values
    // beyond uint64 are refused.
    const std::string hunk_text = hunk_arg == args.end() ? std::string("0") : std::string(trim(hunk_arg->second));
    uint64_t hunk = 0;
    const auto [end, ec] = std::from_chars(hunk_text.data(), hunk_text.data() + hunk_text.size(), hunk);
    if (hunk_text.empty() || ec != std::errc() || end != hunk_text.data() + hunk_text.size())
      return std::unexpected(
          Failure{"vanto.invalid_arguments", "hunk must be a number counted from 0, not '" + hunk_text + "'"});
    auto lines_arg = args.find("lines");
    // The lines text is passed on untrimmed and unparsed, and an absent argument becomes an empty
    // selection.
    const std::string lines = lines_arg == args.end() ? std::string() : lines_arg->second;
    return EncodedAction{std::string(kOperationPayloadType), to_json(Op{path, hunk, lines}), kChange};
  };
  return a;
}

Resource change_resource(const FileChange& c, ChangeArea list_area) {
  const char* area = area_name(list_area);
  // The id names the path's bytes; the label is text (U+FFFD for bytes that
  // are not UTF-8), so two files may share a label but never an id.
  Resource r{"selvane.diff:" + std::string(area) + ":" + hex(c.path),
             "selvane.diff",
             lossy_utf8(c.path) + " \u2014 " + area,
             {},
             {}};
  // Actions are appended in a fixed order with open first: staged files offer unstage and
  // unstage-lines, and every other area offers stage, discard, stage-lines and discard-lines. For
  // the path "main", the id ends in ":6d61696e" after the area name.
  r = std::move(r).with_action(operation("open", "Open diff", op::OpenChange{area, c.path}, kNavigation));
  if (list_area == ChangeArea::Staged) {
    r = std::move(r).with_action(operation("unstage", "Unstage file", op::UnstageFile{c.path}, kChange));
    r = std::move(r).with_action(lines_action<op::UnstageLines>("unstage-lines", "Unstage lines of a hunk", c.path));
  } else {
    r = std::move(r).with_action(operation("stage", "Stage file", op::StageFile{c.path}, kChange));
    r = std::move(r).with_action(operation("discard", "Discard file changes", op::DiscardFile{c.path}, kChange));
    r = std::move(r).with_action(lines_action<op::StageLines>("stage-lines", "Stage lines of a hunk", c.path));
    r = std::move(r).with_action(lines_action<op::DiscardLines>("discard-lines", "Discard lines of a hunk", c.path));
  }
  return r;
}

// The repository's own actions: view settings, screens, whole-index changes,
// commit, branch, stash, refresh and undo.
Resource repository_resource(const RepoSnapshot& s, const app::ViewSettings& settings) {
  // A name that is blank after trimming falls back to "Repository", though a non-blank name is
  // kept untrimmed. The id hexes the working directory, or the name when there is none, so it
  // stays ASCII.
  const std::string label = trim(s.name).empty() ? std::string("Repository") : s.name;
  Resource repo{"selvane.repo:" + hex(s.workdir.empty() ? s.name : s.workdir), "selvane.repo", label, {}, {}};
  // Each toggle offers the opposite of the current setting: with the Split layout the action is
  // titled for unified and carries "unified", and with highlighting on it carries false. These
  // titles are right only for the settings this tree was built from.
  const bool split = settings.diff_layout == app::DiffLayout::Split;
  repo =
      std::move(repo)
          .with_action(view_action("diff-layout", split ? "Diff layout: unified" : "Diff layout: side-by-side",
                                   act::SetDiffLayout{split ? "unified" : "split"}))
          .with_action(
              view_action("syntax-highlight",
                          settings.syntax_highlight ? "Turn off syntax highlighting" : "Turn on syntax highlighting",
                          act::SetSyntaxHighlight{!settings.syntax_highlight}))
          .with_action(view_action("show-whitespace", settings.show_whitespace ? "Hide whitespace" : "Show whitespace",
                                   act::SetShowWhitespace{!settings.show_whitespace}))
          .with_action(view_action("wrap-lines", settings.wrap_lines ? "Stop wrapping long lines" : "Wrap long lines",
                                   act::SetWrapLines{!settings.wrap_lines}))
          .with_action(operation("show-changes", "Show changes", op::ShowChanges{}, kNavigation))
          .with_action(operation("show-history", "Show history", op::ShowHistory{}, kNavigation))
          .with_action(operation("show-branches", "Show branches and remotes", op::ShowBranches{}, kNavigation))
          .with_action(operation("stage-all", "Stage all changes", op::StageAll{}, kChange))
          .with_action(operation("unstage-all", "Unstage all changes", op::UnstageAll{}, kChange));
  // text_parameter_action has already added "value"; amend and rewrite-pushed are appended after
  // it to describe the flags commit_operation reads, and their example "true" shows the accepted
  // spelling.
  ActionSpec commit = text_parameter_action("commit", "Commit staged changes", "Commit message", "summary",
                                            commit_operation, "git commit");
  commit.description = "Create a commit from the currently staged changes";
  commit.params.push_back({"amend", "Replace the last commit instead (true or false)", "true"});
  commit.params.push_back({"rewrite-pushed", "Amend even a commit already on its upstream (true or false)", "true"});
  return std::move(repo)
      .with_action(std::move(commit))
      .with_action(text_parameter_action("create-branch", "Create branch", "Branch name", "feature/name",
                                         from_value<op::CreateBranch>(), "git branch"))
      .with_action(text_parameter_action("save-stash", "Stash working changes", "Stash message", "work in progress",
                                         from_value<op::SaveStash>(), "git stash"))
      .with_action(operation("refresh", "Read the repository again", op::Refresh{}, kNavigation))
      .with_action(operation("undo-discard", "Undo the last discard", op::UndoDiscard{}, kChange));
}

Resource changes_resource(const RepoSnapshot& s) {
  Resource changes{"selvane.changes", "selvane.collection", "Changes", {}, {}};
  // Areas are walked in kChangeAreas order, so a path changed in two areas gets two children whose
  // ids differ by the area name.
  for (ChangeArea area : kChangeAreas)
    for (const auto& c : s.changes(area)) changes = std::move(changes).with_child(change_resource(c, area));
  return changes;
}

Resource history_resource(const app::SelvaneApp& app) {
  Resource history{"selvane.history", "selvane.collection", "History", {}, {}};
  for (const auto& c : app.snapshot.commits) {
    // Commit ids go into the resource id unchanged, while file paths inside a commit are hexed.
    Resource commit_res{"selvane.commit:" + c.id, "selvane.commit", c.summary, {}, {}};
    commit_res = std::move(commit_res).with_action(operation("open", "Open commit", op::OpenCommit{c.id}, kNavigation));
    // A repository's commits list their files once the window has read them
    // (the selected one); the sample's carry theirs.
    const bool read = app.commit_view.id == c.id && !c.id.empty();
    // An empty id never matches, so a commit without an id always falls back to its own file list.
    for (const auto& f : read ? app.commit_view.files : c.files)
      commit_res =
          std::move(commit_res)
              .with_child(Resource{
                  "selvane.commit-file:" + c.id + ":" + hex(f.path), "selvane.commit-file", lossy_utf8(f.path), {}, {}}
                              .with_action(operation("open", "Open the file's diff", op::OpenCommitFile{c.id, f.path},
                                                     kNavigation)));
    history = std::move(history).with_child(std::move(commit_res));
  }
  return history;
}

Resource branches_resource(const RepoSnapshot& s) {
  Resource branches{"selvane.branches", "selvane.collection", "Branches", {}, {}};
  for (const auto& b : s.branches) {
    Resource r{"selvane.branch:" + hex(b.name), "selvane.branch", b.name, {}, {}};
    // The checked-out branch gets no actions; other branches can be checked out, and only local
    // ones also get delete.
    if (!b.is_head) {
      r = std::move(r).with_action(operation("checkout", "Check out branch", op::CheckoutBranch{b.name}, kChange));
      if (!b.is_remote) r = std::move(r).with_action(delete_branch_action(b.name));
    }
    branches = std::move(branches).with_child(std::move(r));
  }
  return branches;
}

Resource tags_resource(const RepoSnapshot& s) {
  Resource tags{"selvane.tags", "selvane.collection", "Tags", {}, {}};
  // Tags are listed with no actions.
  for (const auto& t : s.tags)
    tags = std::move(tags).with_child(Resource{"selvane.tag:" + hex(t.name), "selvane.tag", t.name, {}, {}});
  return tags;
}

Resource stashes_resource(const RepoSnapshot& s) {
  Resource stashes{"selvane.stashes", "selvane.collection", "Stashes", {}, {}};
  // Stash ids use the stash's index as a decimal number, not hex, so an id names a position in the
  // stash list as it was read.
  for (const auto& st : s.stashes)
    stashes = std::move(stashes).with_child(
        Resource{"selvane.stash:" + std::to_string(st.index), "selvane.stash", st.message, {}, {}}.with_action(
            operation("apply", "Apply stash", op::ApplyStash{st.index}, kChange)));
  return stashes;
}

Resource remotes_resource(const RepoSnapshot& s) {
  Resource remotes{"selvane.remotes", "selvane.collection", "Remotes", {}, {}};
  // Each remote gets fetch, pull and push, all with the change category.
  for (const auto& r : s.remotes)
    remotes =
        std::move(remotes).with_child(Resource{"selvane.remote:" + hex(r.name), "selvane.remote", r.name, {}, {}}
                                          .with_action(operation("fetch", "Fetch remote", op::Fetch{r.name}, kChange))
                                          .with_action(operation("pull", "Pull from remote", op::Pull{r.name}, kChange))
                                          .with_action(operation("push", "Push to remote", op::Push{r.name}, kChange)));
  return remotes;
}

}  // namespace

std::vector<Resource> build_resources(const app::SelvaneApp& app, const app::ViewSettings& settings) {
  // With no repository the tree is empty, rather than a root without children.
  if (app.no_repository) return {};
  const RepoSnapshot& s = app.snapshot;
  std::vector<Resource> out;
  // The root's children come in a fixed order: changes, history, branches, tags, stashes, remotes.
  out.push_back(repository_resource(s, settings)
                    .with_child(changes_resource(s))
                    .with_child(history_resource(app))
                    .with_child(branches_resource(s))
                    .with_child(tags_resource(s))
                    .with_child(stashes_resource(s))
                    .with_child(remotes_resource(s)));
  return out;
}

}  // namespace selvane::actions
