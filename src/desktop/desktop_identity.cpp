#include "desktop/desktop_identity.h"

#include <QGuiApplication>
#include <QIcon>

namespace vanto_ui {

void set_desktop_identity(const std::string& application_id) {
  if (application_id.empty()) return;
  const QString id = QString::fromStdString(application_id);
  QGuiApplication::setDesktopFileName(id);
  // Run from the build tree nothing is installed and the window keeps the
  // platform's default icon.
  if (const QIcon icon = QIcon::fromTheme(id); !icon.isNull()) QGuiApplication::setWindowIcon(icon);
}

}  // namespace vanto_ui
