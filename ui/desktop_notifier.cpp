#include "ui/desktop_notifier.h"

#include <QApplication>
#include <QWidget>

#ifdef VELMORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#endif

namespace desktop_notifier {
namespace {

Sink& Current() {
    static Sink sink;
    return sink;
}

bool SendNotification(const QString& title, const QString& body) {
#ifdef VELMORA_HAVE_DBUS
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(service).value())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    call << QStringLiteral("Velmora") << 0u << QStringLiteral("velmora") << title << body
         << QStringList() << QVariantMap() << -1;
    // Not waited for: the service answers with an id nobody needs.
    return bus.send(call);
#else
    Q_UNUSED(title);
    Q_UNUSED(body);
    return false;
#endif
}

} // namespace

Way Notify(QWidget* window, const QString& title, const QString& body) {
    if (Current()) {
        Current()(window, title, body);
        return Way::Notification;
    }
    if (SendNotification(title, body))
        return Way::Notification;
    QApplication::alert(window);
    return Way::Urgency;
}

void SetSink(Sink sink) {
    Current() = std::move(sink);
}

} // namespace desktop_notifier
