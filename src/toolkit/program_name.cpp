/*
 * Keeps the program name behind a mutex, so setting and reading it from different threads never
 * race; each read returns a copy.
 */
#include "toolkit/program_name.h"

#include <mutex>

namespace vanto_ui {
namespace {
std::mutex g_lock;
std::string g_name = "vanto";
}  // namespace

void set_program_name(std::string_view name) {
  std::lock_guard guard(g_lock);
  g_name = std::string(name);
}

std::string program_name() {
  std::lock_guard guard(g_lock);
  return g_name;
}

std::string message_prefix() { return program_name() + ": "; }

}  // namespace vanto_ui
