/*
 * Turns the command line into a single kind of run. parse_args fills LaunchArgs and checks most
 * values as it reads them. run_or_exit lets the application's pre-handler act first, then picks
 * one path in a fixed order: the control client, the windowless action host, a headless press, a
 * headless locate, a screenshot to PNG, and otherwise the window. Headless paths draw with
 * shot_theme, and only the window asks the desktop for its theme. Argument and name errors exit
 * with 2 and failed runs with 1; the control client returns its own status.
 */
#include "host/launch.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <iostream>

#include "automation/action_host.h"
#include "automation/automatable.h"
#include "automation/control_client.h"
#include "desktop/desktop_identity.h"
#include "desktop/desktop_theme.h"
#include "host/window_host.h"
#include "toolkit/headless.h"
#include "toolkit/program_name.h"
#include "toolkit/render.h"
#include "toolkit/shown_text.h"

namespace vanto_ui::launch {

// Only flags listed in extra_flags are stored here, and a flag given twice keeps its last value.
std::optional<std::string> LaunchArgs::value(const std::string& flag) const {
  auto it = values.find(flag);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

namespace {

// Accepts digits, "x", digits and nothing else: "1280x800" gives {1280, 800}. "1280x", "x800",
// "+1280x800" and "2x3x4" fail, because each side must be consumed whole by from_chars. A zero
// side, or a side above 16384, is refused.
std::optional<std::pair<uint32_t, uint32_t>> parse_size(const std::string& text) {
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  uint32_t w = 0, h = 0;
  const char* end = text.data() + text.size();
  auto [p1, e1] = std::from_chars(text.data(), text.data() + x, w);
  auto [p2, e2] = std::from_chars(text.data() + x + 1, end, h);
  if (e1 != std::errc() || e2 != std::errc() || p1 != text.data() + x || p2 != end) return std::nullopt;
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return std::nullopt;
  return std::pair{w, h};
}

// The configured screenshot a name given on the command line stands for.
std::optional<std::string> screenshot_name(const LaunchConfig& config, const std::string& given) {
  // The given name is lowered, then mapped through the aliases, and must then equal a configured
  // name exactly. A configured name with capitals can therefore be reached only through an alias,
  // whose target is compared as it stands.
  std::string lower = given;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (auto alias = config.screenshot_aliases.find(lower); alias != config.screenshot_aliases.end())
    lower = alias->second;
  for (const std::string& name : config.screenshot_names)
    if (name == lower) return name;
  return std::nullopt;
}

// Seconds, fractions allowed, up to a day.
std::optional<std::chrono::milliseconds> parse_seconds(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [p, e] = std::from_chars(text.data(), end, seconds);
  // "0.5" gives 500 ms. Zero, negatives, NaN (through the !(seconds > 0) form), infinity and
  // anything above 86400 are refused.
  if (e != std::errc() || p != end || !(seconds > 0) || seconds > 86400) return std::nullopt;
  // Truncation could reach 0 ms for tiny values such as 0.0004, so the result is raised to at
  // least 1 ms.
  return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(seconds * 1000)));
}

}  // namespace

std::expected<LaunchArgs, std::string> parse_args(const std::vector<std::string>& args,
                                                  const std::vector<std::string>& extra_flags) {
  LaunchArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every word after "--" becomes an operand unread, even one such as "--theme".
    if (a == "--") {
      out.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // next() moves i past the value it returns, so the loop does not read that value again; a flag
    // in last place is an error.
    auto next = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(a + " needs a value");
      return args[++i];
    };
    // The built-in branches are tested first, so an extra flag with the name of a built-in that
    // takes a value is handled as that built-in. One named like --press, --arg, --invoke, --ctl,
    // --then-window or --list-resources is taken as an extra flag with one value instead.
    const bool extra = std::find(extra_flags.begin(), extra_flags.end(), a) != extra_flags.end();
    if (a == "--screenshot" || a == "--out" || a == "--size" || a == "--theme" || a == "--locate" || a == "--scale" ||
        a == "--ctl-timeout" || extra) {
      auto v = next();
      if (!v) return std::unexpected(v.error());
      if (a == "--screenshot") {
        out.screenshot = *v;
      } else if (a == "--locate") {
        out.locate = *v;
      } else if (a == "--out") {
        out.out = *v;
      } else if (a == "--size") {
        out.size = parse_size(*v);
        if (!out.size) return std::unexpected("--size takes WIDTHxHEIGHT, not " + *v);
      } else if (a == "--scale") {
        double scale = 0;
        const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), scale);
        // "1.5" is accepted; "0.5", "5" and NaN are not.
        if (ec != std::errc() || end != v->data() + v->size() || !(scale >= 1 && scale <= 4))
          return std::unexpected("--scale takes a number from 1 to 4, not " + *v);
        out.scale = scale;
      } else if (a == "--ctl-timeout") {
        out.ctl_timeout = parse_seconds(*v);
        if (!out.ctl_timeout) return std::unexpected("--ctl-timeout takes a number of seconds, not " + *v);
      } else if (a == "--theme") {
        if (*v != "light" && *v != "dark") return std::unexpected("--theme takes light or dark, not " + *v);
        out.theme = *v == "dark" ? ThemeKind::Dark : ThemeKind::Light;
      } else {
        out.values[a] = *v;
      }
    } else if (a == "--then-window") {
      out.then_window = true;
    } else if (a == "--list-resources") {
      out.list_resources = true;
    } else if (a == "--invoke" || a == "--ctl") {
      // --invoke and --ctl take the next two words whatever they look like; "--invoke res --arg"
      // takes "--arg" as the second value.
      if (i + 2 >= args.size()) return std::unexpected(a + " needs two values");
      auto pair = std::pair{args[i + 1], args[i + 2]};
      i += 2;
      (a == "--invoke" ? out.invoke : out.ctl) = std::move(pair);
    } else if (a == "--arg" || a == "--press") {
      auto v = next();
      if (!v) return std::unexpected(v.error());
      if (a == "--press") {
        out.press = *v;
      } else {
        const auto eq = v->find('=');
        if (eq == std::string::npos) return std::unexpected("--arg takes KEY=VALUE, not " + *v);
        // The split is at the first "=": "path=a=b" gives key "path" and value "a=b". An empty key
        // ("=x") is accepted, and a repeated key keeps its last value.
        out.invoke_args[v->substr(0, eq)] = v->substr(eq + 1);
      }
    } else {
      // Unknown words, unknown options among them, are kept in order for the application instead
      // of being rejected.
      out.rest.push_back(a);
    }
  }
  return out;
}

ThemeKind shot_theme(const LaunchArgs& args) { return args.theme.value_or(ThemeKind::Light); }

namespace {

// A peer that goes away mid-write (a control client, a reader of a pipe the
// program writes to) must cost that write, not the process: SIGPIPE's
// default ends it. Every write that can meet a closed peer checks for EPIPE.
// Children start with default signal handling (child_process.h), so this
// does not reach them.
void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

std::pair<uint32_t, uint32_t> window_size(const LaunchConfig& config, const LaunchArgs& args) {
  return args.size.value_or(config.default_window_size());
}

// --list-resources and --invoke: the application without a window.
int run_automation(const LaunchConfig& config, const LaunchArgs& args) {
  ensure_gui(GuiMode::Headless);
  app::App toolkit_app;
  // window_setup receives the toolkit app whose action_registry() the invoke below uses.
  if (config.window_setup) config.window_setup(toolkit_app);
  auto application = config.app_factory();
  // Without a persistence_opener, a default-constructed Document is used.
  auto document = config.persistence_opener ? config.persistence_opener() : std::make_unique<persist::Document>();
  application->sync_document(*document);
  // --list-resources wins when it is given together with --invoke.
  if (args.list_resources) {
    std::cout << action_host::resources_listing(automation_target(*application).automation.resources(*document))
              << "\n";
    return 0;
  }
  // Reaching this call means --invoke was given, because only it or --list-resources leads here.
  const auto result = action_host::invoke(automation_target(*application), *document, toolkit_app.action_registry(),
                                          args.invoke->first, args.invoke->second, args.invoke_args, true);
  if (result.kind == action_host::InvokeResult::Ok) {
    std::cout << "ok\n";
    return 0;
  }
  std::cerr << message_prefix() << terminal_text(result.text) << "\n";
  // An Unknown result exits with 2, like an argument error; any other failure exits with 1.
  return result.kind == action_host::InvokeResult::Unknown ? 2 : 1;
}

// --press ID: one press on a rendered frame; prints the status line.
int run_press(const LaunchConfig& config, const LaunchArgs& args) {
  const auto [w, h] = window_size(config, args);
  auto harness =
      headless::FrameHarness::new_with_theme(state::State::create(), config.app_factory(), w, h, shot_theme(args));
  // One frame is rendered before the press and one after it; the status line is read after the
  // second frame.
  harness.render();
  const bool handled = harness.app().perform_action(*args.press, a11y::Action{a11y::ActionKind::Press, {}});
  harness.render();
  std::cout << terminal_text(automation_target(harness.app()).automation.status_text()) << "\n";
  // Status 0 needs both a handled press and no last_action_error.
  return handled && !harness.app().last_action_error() ? 0 : 1;
}

// --locate ID: prints the centre of that element on a rendered frame.
int run_locate(const LaunchConfig& config, const LaunchArgs& args) {
  const auto [w, h] = window_size(config, args);
  auto harness =
      headless::FrameHarness::new_with_theme(state::State::create(), config.app_factory(), w, h, shot_theme(args));
  harness.render();
  const auto root = harness.app().accessibility();
  const auto* node = root.find(*args.locate);
  // An element that exists but has an empty rectangle is reported as missing too.
  if (node == nullptr || node->rect.is_empty()) {
    std::cerr << message_prefix() << "no element " << terminal_text(*args.locate) << "\n";
    return 1;
  }
  const auto c = node->rect.center();
  // The cast truncates the centre's coordinates to whole numbers.
  std::cout << static_cast<int>(c.x) << " " << static_cast<int>(c.y) << "\n";
  return 0;
}

// --screenshot NAME: renders that screenshot to a PNG file.
int run_screenshot(const LaunchConfig& config, LaunchArgs args) {
  ignore_broken_pipes();
  // Runs without a screenshot_factory cannot render anything, so --screenshot is treated as an
  // argument error.
  if (!config.screenshot_factory) {
    std::cerr << message_prefix() << "no screenshots in this program\n";
    return 2;
  }
  const auto name = screenshot_name(config, *args.screenshot);
  if (!name) {
    std::cerr << message_prefix() << "unknown screenshot " << *args.screenshot << "\n";
    return 2;
  }
  // The resolved name replaces the given one, so screenshot_factory and the default file name see
  // the configured spelling, not an alias or a different case.
  args.screenshot = *name;
  const auto [w, h] = window_size(config, args);
  auto harness = headless::FrameHarness::new_with_theme(state::State::create(), config.screenshot_factory(args), w, h,
                                                        shot_theme(args));
  harness.set_scale(args.scale);
  // Without --out the file is "<name>.png" in the current directory.
  const std::string path = args.out.value_or(*args.screenshot + ".png");
  if (auto ok = harness.render_png(path); !ok) {
    std::cerr << message_prefix() << ok.error() << "\n";
    return 1;
  }
  return 0;
}

int run_in_window(const LaunchConfig& config, const LaunchArgs& args) {
  ignore_broken_pipes();
  // The display is checked before ensure_gui, so a missing display ends with a message and status
  // 1.
  if (!display_available()) {
    std::cerr << message_prefix() << "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); cannot open a window\n";
    return 1;
  }
  ensure_gui(GuiMode::Window);
  // This comes after ensure_gui, as set_desktop_identity requires.
  set_desktop_identity(config.application_id);
  app::App toolkit_app;
  if (config.window_setup) config.window_setup(toolkit_app);
  // window_app_factory wins when it is set. With neither factory set, or one that returns null,
  // the run fails with 1.
  const auto& factory = config.window_app_factory ? config.window_app_factory : config.app_factory;
  std::unique_ptr<Application> application = factory ? factory() : nullptr;
  if (!application) {
    std::cerr << message_prefix() << "the application could not be created\n";
    return 1;
  }
  auto document = config.persistence_opener ? config.persistence_opener() : std::make_unique<persist::Document>();
  const auto [w, h] = window_size(config, args);
  // The desktop is asked for its theme only on this path; --theme still wins inside for_window.
  return run_window(toolkit_app, std::move(application), std::move(document), w, h,
                    desktop_theme::for_window(args.theme));
}

}  // namespace

int run_or_exit(const LaunchConfig& config, int argc, char** argv) {
  set_program_name(config.program_name);
  // argv[0] is skipped when present; an argc of 0 gives an empty list.
  std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto args = parse_args(raw, config.extra_flags);
  if (!args) {
    std::cerr << message_prefix() << args.error() << "\n";
    return 2;
  }
  if (config.pre_handler) {
    // The pre-handler sees every parsed run first, --ctl among them. Handled ends the run with 0
    // and Error ends it with 2; NotHandled lets the run go on.
    const PreOutcome outcome = config.pre_handler(*args);
    if (outcome.kind == PreOutcomeKind::Error) {
      std::cerr << message_prefix() << terminal_text(outcome.message) << "\n";
      return 2;
    }
    if (outcome.kind == PreOutcomeKind::Handled) return 0;
  }
  if (args->ctl)
    return control_client(args->ctl->first, args->ctl->second, args->ctl_timeout.value_or(kControlClientTimeout));
  if (args->list_resources || args->invoke) return run_automation(config, *args);
  if (args->press) return run_press(config, *args);
  if (args->locate) return run_locate(config, *args);
  // With --then-window a screenshot is not rendered here, and the run goes on to the window.
  if (args->screenshot && !args->then_window) return run_screenshot(config, *args);
  return run_in_window(config, *args);
}

}  // namespace vanto_ui::launch
