#pragma once
// The name the program goes by in its messages on standard error and in the
// name of its control socket. The launcher sets it from the application's
// configuration before anything else runs; the toolkit itself names no
// application.

#include <string>
#include <string_view>

namespace vanto_ui {

void set_program_name(std::string_view name);
// "vanto" until set.
std::string program_name();
// "<name>: ", the start of every message the toolkit writes for the user.
std::string message_prefix();

}  // namespace vanto_ui
