// A stand-in for the desktop's settings portal, for tests: owns
// org.freedesktop.portal.Desktop on the bus at ADDRESS and answers
// "org.freedesktop.appearance" "color-scheme" as BEHAVIOUR says:
//   current N   ReadOne and Read (portal version 2 and later) answer N
//   old N       only Read (the older portals) answers N
//   silent      takes every call and never answers
// Any other namespace or key gets the portal's NotFound error. Writes
// READY_FILE once the name is owned, then serves until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FakeSettings : public QDBusVirtualObject {
 public:
  FakeSettings(std::string behaviour, uint value) : behaviour_(std::move(behaviour)), value_(value) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
    if (call.interface() != QLatin1String("org.freedesktop.portal.Settings")) return false;
    if (behaviour_ == "silent") return true;  // taken, never answered
    const bool read_one = call.member() == QLatin1String("ReadOne");
    if (!(read_one && behaviour_ == "current") && call.member() != QLatin1String("Read")) {
      bus.send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), call.member()));
      return true;
    }
    const QList<QVariant> args = call.arguments();
    if (args.size() != 2 || args[0].toString() != QLatin1String("org.freedesktop.appearance") ||
        args[1].toString() != QLatin1String("color-scheme")) {
      bus.send(call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                     QStringLiteral("no such setting")));
      return true;
    }
    const QVariant value = QVariant::fromValue(QDBusVariant(QVariant(value_)));
    // Read wraps the value in a second variant.
    bus.send(call.createReply(read_one ? value : QVariant::fromValue(QDBusVariant(value))));
    return true;
  }

 private:
  std::string behaviour_;
  uint value_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fake_settings_portal ADDRESS BEHAVIOUR READY_FILE\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const std::string behaviour = argv[2];
  const auto space = behaviour.find(' ');
  FakeSettings settings(behaviour.substr(0, space),
                        space == std::string::npos ? 0 : static_cast<uint>(std::atoi(behaviour.c_str() + space + 1)));
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(argv[1]), QStringLiteral("fake-portal"));
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "fake_settings_portal: cannot serve on %s\n", argv[1]);
    return 1;
  }
  QFile ready(QString::fromUtf8(argv[3]));
  if (!ready.open(QIODevice::WriteOnly)) return 1;
  ready.close();
  return app.exec();
}
