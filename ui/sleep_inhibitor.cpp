#include "ui/sleep_inhibitor.h"

#include "platform/keep_awake.h"

#ifdef VELMORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#endif

namespace {

#ifdef VELMORA_HAVE_DBUS
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLogind = QStringLiteral("org.freedesktop.login1");

bool Registered(QDBusConnection& bus, const QString& service) {
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(service).value();
}
#endif

} // namespace

SleepInhibitor::SleepInhibitor(const QString& why) {
    if (keep_awake::Begin()) {
        m_holder = QStringLiteral("system");
        return;
    }
#ifdef VELMORA_HAVE_DBUS
    QDBusConnection session = QDBusConnection::sessionBus();
    if (Registered(session, kScreenSaver)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
            QStringLiteral("Inhibit"));
        call << QStringLiteral("Velmora") << why;
        const QDBusReply<unsigned> reply = session.call(call, QDBus::Block, 2000);
        if (reply.isValid()) {
            m_cookie = reply.value();
            m_holder = QStringLiteral("screensaver");
            return;
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (Registered(system, kLogind)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kLogind, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("idle:sleep") << QStringLiteral("Velmora") << why
             << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = system.call(call, QDBus::Block, 2000);
        if (reply.isValid() && reply.value().isValid()) {
            // The lock lasts while a duplicate of its descriptor stays open.
            m_fd = reply.value().takeFileDescriptor();
            m_holder = QStringLiteral("logind");
        }
    }
#else
    Q_UNUSED(why);
#endif
}

SleepInhibitor::~SleepInhibitor() {
    if (m_holder == QStringLiteral("system"))
        keep_awake::End();
#ifdef VELMORA_HAVE_DBUS
    if (m_holder == QStringLiteral("screensaver")) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
            QStringLiteral("UnInhibit"));
        call << m_cookie;
        QDBusConnection::sessionBus().send(call);
    }
    if (m_fd >= 0)
        QDBusUnixFileDescriptor().giveFileDescriptor(m_fd); // closed with the temporary
#endif
}
