#include "shell/LorvaneAppInstance.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include "core/platform/Log.h"

SessionInstance::SessionInstance(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), name_(std::move(name)) {}

SessionInstance::~SessionInstance() { release(); }

SessionInstance::Claim SessionInstance::claim(int handOverMs) {
  if (owned_) return Claim::owned;
  QDBusConnectionInterface* bus = bus_.isConnected() ? bus_.interface() : nullptr;
  if (!bus) {
    qCWarning(lcApp) << "no session bus: a second Lorvane in this session would not be noticed";
    return Claim::noBus;
  }
  // The object first: whoever sees the name taken finds someone to answer it.
  if (!registered_) registered_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
  if (!registered_) {
    qCWarning(lcApp) << "could not offer" << objectPath << "on the session bus; running unguarded";
    return Claim::noBus;
  }
  bool waited = false;
  for (;;) {
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        name_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
      qCWarning(lcApp) << "the session bus refused the name" << name_ << ":" << reply.error().message()
                       << "; running unguarded";
      return Claim::noBus;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      owned_ = true;
      // What a relaunch started from here recognises its parent by.
      qputenv(ownerVariable, QByteArray::number(QCoreApplication::applicationPid()));
      return Claim::owned;
    }
    if (waited || !startedByOwner()) break;
    waited = true;
    qCInfo(lcApp) << "relaunched: waiting for the previous Lorvane to quit";
    waitForOwnerToLeave(handOverMs);
  }
  bus_.unregisterObject(objectPath);
  registered_ = false;
  return Claim::taken;
}

void SessionInstance::release() {
  if (owned_ && bus_.isConnected()) bus_.interface()->unregisterService(name_);
  owned_ = false;
  if (registered_) bus_.unregisterObject(objectPath);
  registered_ = false;
}

std::optional<QString> SessionInstance::askOwnerToShowSettings(int timeoutMs, bool* ownerGone) {
  if (ownerGone) *ownerGone = false;
  if (!bus_.isConnected()) return QStringLiteral("no session bus");
  const QDBusMessage call =
      QDBusMessage::createMethodCall(name_, objectPath, interfaceName, QStringLiteral("ShowSettings"));
  const QDBusMessage answer = bus_.call(call, QDBus::Block, timeoutMs);
  if (answer.type() != QDBusMessage::ErrorMessage) return std::nullopt;
  if (ownerGone) {
    const QString error = answer.errorName();
    *ownerGone = error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                 error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
  }
  return answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
}

void SessionInstance::ShowSettings() { Q_EMIT showSettingsRequested(); }

bool SessionInstance::startedByOwner() {
  bool ok = false;
  const uint parent = qEnvironmentVariable(ownerVariable).toUInt(&ok);
  if (!ok || parent == 0) return false;
  const QDBusReply<uint> owner = bus_.interface()->servicePid(name_);
  return owner.isValid() && owner.value() == parent;
}

void SessionInstance::waitForOwnerToLeave(int timeoutMs) {
  QEventLoop loop;
  QDBusServiceWatcher watcher(name_, bus_, QDBusServiceWatcher::WatchForUnregistration);
  connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  // The owner may have gone between the refused claim and the watch.
  if (!bus_.interface()->isServiceRegistered(name_).value()) return;
  loop.exec();
}
