/*
 * Keeps clipboard text in a process-local string and mirrors it to the Qt system clipboard
 * whenever a GUI application exists; reading prefers the system clipboard's text.
 */
#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vanto_ui::clipboard {
namespace {
std::string& local() {
  static std::string text;
  return text;
}
}  // namespace

void set_text(const std::string& text) {
  local() = text;
  if (qGuiApp != nullptr) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string text() {
  if (qGuiApp != nullptr) {
    const QString s = QGuiApplication::clipboard()->text();
    if (!s.isNull()) return s.toStdString();
  }
  return local();
}

}  // namespace vanto_ui::clipboard
