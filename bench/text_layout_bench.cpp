// Lays out long wrapped texts (a commit message of 0.1 to 10 MB) with the
// toolkit's text renderer and prints the time per size and per megabyte: the
// time must grow linearly with the text. The views cut messages for display,
// but the renderer must not be the place where a long text costs more than
// its length.
//   text_layout_bench [--max-mb N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/render.h"
#include "toolkit/text.h"

namespace {

// Prose-like lines of 40 to 120 characters, some blank, some one long word.
std::string message_of(size_t bytes) {
  std::string out;
  unsigned seed = 7;
  while (out.size() < bytes) {
    seed = seed * 1103515245 + 12345;
    const unsigned kind = seed >> 16 & 15;
    if (kind == 0) {
      out += '\n';
      continue;
    }
    const size_t words = kind == 1 ? 1 : 6 + kind;
    for (size_t w = 0; w < words; ++w) {
      out += w == 0 ? "" : " ";
      out += kind == 1 ? std::string(200, 'x') : "word" + std::to_string(seed % 1000);
    }
    out += '\n';
  }
  out.resize(bytes);
  return out;
}

double layout_ms(vanto_ui::TextRenderer& text, const std::string& message) {
  const auto start = std::chrono::steady_clock::now();
  (void)text.measure(message, 13, 760.0);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times the sizes in turn; each rate is compared with the first one's.
void report(const char* title, std::initializer_list<double> sizes_mb, double max_mb, bool one_paragraph) {
  std::printf("%s\n", title);
  double first_per_mb = 0;
  for (double mb : sizes_mb) {
    if (mb > max_mb) break;
    // A fresh renderer each time: its cache would answer the second call.
    vanto_ui::TextRenderer text;
    std::string message = message_of(static_cast<size_t>(mb * 1024 * 1024));
    if (one_paragraph) std::replace(message.begin(), message.end(), '\n', ' ');
    const double ms = layout_ms(text, message);
    const double per_mb = ms / mb;
    if (first_per_mb == 0) first_per_mb = per_mb;
    std::printf("  %5.1f MB  %9.1f ms  %7.1f ms/MB  (x%.2f the first rate)\n", mb, ms, per_mb, per_mb / first_per_mb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double max_mb = 10;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--max-mb") == 0) max_mb = std::atof(argv[i + 1]);
  vanto_ui::ensure_gui(vanto_ui::GuiMode::Headless);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  report("wrapped layout of a long message at 760 px:", {0.1, 1.0, 2.0, 5.0, 10.0}, max_mb, false);
  report("the same as one paragraph (no line feeds):", {0.1, 1.0, 10.0}, max_mb, true);
  return 0;
}
