/*
 * Reads the portal's colour-scheme value over a session-bus connection opened for this one
 * question and dropped after it. The address comes from the environment or from the runtime
 * directory's socket. The call tries ReadOne and falls back to Read when the portal does not know
 * that method. The reply is unwrapped down to a plain unsigned integer; anything else counts as no
 * answer.
 */
#include "desktop/settings_portal.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <cstdlib>
#include <string>

namespace vanto_ui::settings_portal {

namespace {

// The session bus's address, without libdbus's fallback of launching a bus
// (dbus-launch would leave a daemon behind for a question of taste).
std::optional<QString> session_bus_address() {
  // An empty address counts the same as an unset one.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
    return QString::fromUtf8(address);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative XDG_RUNTIME_DIR is not used.
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  // Only an existing socket counts, so without a bus no connection is attempted at all.
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return QStringLiteral("unix:path=") + QString::fromStdString(socket);
}

QDBusMessage settings_call(const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QString::fromLatin1(method));
  // ReadOne and Read take the same two arguments: the namespace, then the key.
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  return call;
}

// ReadOne answers the value in one variant; the older Read wraps it in a
// second one.
std::optional<uint32_t> scheme_of(const QDBusMessage& reply) {
  // Errors and timeouts arrive as non-reply messages and give none.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().front();
  // Up to three variant layers are removed, enough for ReadOne's one and Read's two. A value still
  // wrapped after that, or of any type but UInt, gives none.
  for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    value = qvariant_cast<QDBusVariant>(value).variant();
  if (value.userType() != QMetaType::UInt) return std::nullopt;
  return value.toUInt();
}

}  // namespace

std::optional<uint32_t> read_color_scheme(std::chrono::milliseconds timeout) {
  const auto address = session_bus_address();
  if (!address) return std::nullopt;
  // The connection is registered under this name so that disconnectFromBus can drop it afterwards.
  const QString name = QStringLiteral("vanto-settings-portal");
  std::optional<uint32_t> scheme;
  {
    // The connection object is scoped to this block, so it no longer exists when disconnectFromBus
    // runs.
    QDBusConnection bus = QDBusConnection::connectToBus(*address, name);
    if (bus.isConnected()) {
      // Each call gets the whole timeout, so with the Read fallback the wait can reach twice
      // `timeout`.
      const int ms = static_cast<int>(timeout.count());
      // QDBus::Block waits without running the event loop.
      QDBusMessage reply = bus.call(settings_call("ReadOne"), QDBus::Block, ms);
      // Portals before version 2 have only Read.
      if (reply.type() == QDBusMessage::ErrorMessage &&
          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        reply = bus.call(settings_call("Read"), QDBus::Block, ms);
      scheme = scheme_of(reply);
    }
  }
  QDBusConnection::disconnectFromBus(name);
  return scheme;
}

}  // namespace vanto_ui::settings_portal
