#pragma once
// The system clipboard when a GUI application runs, else one in this process.
#include <string>

namespace vanto_ui::clipboard {
void set_text(const std::string& text);
std::string text();
}  // namespace vanto_ui::clipboard
