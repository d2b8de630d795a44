/*
 * Sends notifications over D-Bus on a private session bus, so nothing reaches the real desktop,
 * and checks what a recording service receives. DesktopNotifications calls Notify, the recorder
 * answers with an id, and the next notification names that id as the one to replace. Without a bus
 * or a service the notification is dropped and only the log tells of it.
 */
#include "app/desktop/desktop_notifications.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include "app/support/private_session_bus.h"
#include "app/support/qt_test_application.h"

namespace {

// The desktop's notification service as a test sees it: it keeps what it is asked to show.
class RecordingNotificationService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Shown {
    QString appName;
    uint replaces;
    QString summary;
    QString body;
  };
  std::vector<Shown> shown;

 public slots:
  // Qt derives the D-Bus signature from these parameter types and matches calls by it, so the
  // ignored parameters have to stay and none may change its type.
  uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/,
              const QString& summary, const QString& body, const QStringList& /*actions*/,
              const QVariantMap& /*hints*/, int /*timeout*/) {
    shown.push_back({appName, replacesId, summary, body});
    // The first id is 41, since the entry is already stored when the size is read. It is not 0,
    // which in a request means that nothing is replaced.
    return 40 + uint(shown.size());
  }
};

TEST(DesktopNotifications, ReachTheServiceOnTheBusAndReplaceTheLastOne) {
  test_support::ensureQtApplication();
  test_support::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "recorder");
  ASSERT_TRUE(service.isConnected());
  RecordingNotificationService recorder;
  // The object is in place before the service name is claimed, so no caller can find the name
  // without it. Its slots are exported through the meta-object code that the moc include at the
  // end brings in.
  ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                     QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
  {
    app::DesktopNotifications notifications(bus.address());
    notifications.notify(QStringLiteral("연결 되었습니다."), QStringLiteral("Seoul"));
    // Waiting this way keeps the event loop running. The recorder lives in this same thread and
    // could not answer during a blocking wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.shown.size() == 1; }, 10000));
    // The reply's id comes back before the next one replaces it.
    QTest::qWait(200);
    notifications.notify(QStringLiteral("VPN Disconnected"), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.shown.size() == 2; }, 10000));
  }
  EXPECT_EQ(recorder.shown[0].appName, "Tarvoneth VPN");
  EXPECT_EQ(recorder.shown[0].summary, "연결 되었습니다.");
  EXPECT_EQ(recorder.shown[0].body, "Seoul");
  EXPECT_EQ(recorder.shown[0].replaces, 0u);
  EXPECT_EQ(recorder.shown[1].summary, "VPN Disconnected");
  EXPECT_EQ(recorder.shown[1].replaces, 41u);
  // Qt keeps a named connection for the whole process, so it does not go away with the local
  // variable alone.
  QDBusConnection::disconnectFromBus("recorder");
}

TEST(DesktopNotifications, WithoutABusOrAServiceANotificationIsDroppedAndTheLogSaysWhy) {
  test_support::ensureQtApplication();
  const auto logged = [](const test_support::LogCapture& log, const char* text) {
    return log.lines().join(QLatin1Char('\n')).contains(QLatin1String(text));
  };
  {
    // Capturing starts before the object is made, so a message from its constructor would be
    // caught too.
    test_support::LogCapture log("tarvoneth.app.notify");
    app::DesktopNotifications notifications(QStringLiteral("unix:path=/nonexistent/bus"));
    notifications.notify(QStringLiteral("VPN Connected"), QString());
    // No event loop runs between the two lines: without a bus the drop is logged within notify
    // itself.
    EXPECT_TRUE(logged(log, "no session bus: notification dropped"));
  }
  // A session bus where nothing shows notifications: the error answer comes later and is only
  // logged.
  test_support::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  test_support::LogCapture log("tarvoneth.app.notify");
  app::DesktopNotifications notifications(bus.address());
  notifications.notify(QStringLiteral("VPN Connected"), QString());
  EXPECT_TRUE(QTest::qWaitFor([&] { return logged(log, "notification not shown"); }, 10000));
}

}  // namespace

#include "desktop_notifications_test.moc"
