#pragma once
// The desktop's accessibility switch: the AT-SPI bus launcher's IsEnabled property, which a
// settings panel sets when a person turns assistive technology on or off.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace SessionAccessibility {

// Sets the switch on the session bus; false when the launcher did not take it.
inline bool setAccessibilityEnabled(bool enabled) {
  QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Set"));
  set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
  return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

}  // namespace SessionAccessibility
