#pragma once
// One Lorvane per desktop session. The first start owns a well-known name on the session bus
// and answers there; a later start finds the name taken, asks its owner to show the settings
// window and ends, before it has read or written any file of the profile. Two instances on one
// profile would each type every dictation and each rewrite the history with its own list.
//
// A relaunch starts the new instance while the old one is still quitting: the new one knows
// its parent by the variable the owner leaves in its environment and waits, bounded, until the
// old one has let the name go, instead of sending it back to a window that is about to close.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

class SessionInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dev.tembric.lorvane.App")

 public:
  static inline const QString wellKnownName = QStringLiteral("dev.tembric.lorvane");
  static inline const QString objectPath = QStringLiteral("/dev/tembric/lorvane");
  // The class info above names the same interface; it has to be a literal.
  static inline const QString interfaceName = QStringLiteral("dev.tembric.lorvane.App");
  // The owner's pid, which every process it starts inherits.
  static constexpr const char* ownerVariable = "LORVANE_SESSION_OWNER";

  enum class Claim {
    owned,  // this process owns the name now
    taken,  // another Lorvane owns it
    noBus,  // no session bus answered: nothing can be told apart, so the app runs unguarded
  };

  explicit SessionInstance(QDBusConnection bus, QString name = wellKnownName, QObject* parent = nullptr);
  ~SessionInstance() override;

  // Takes the name, or finds it taken. A process that the owner started itself (a relaunch)
  // waits up to `handOverMs` for the owner to let the name go and then takes it.
  Claim claim(int handOverMs = 15000);
  bool owns() const { return owned_; }
  // Gives the name back; a later start then owns it.
  void release();

  // Asks the name's owner to show its settings window. An error text when no owner answered
  // within `timeoutMs`; `ownerGone` is then set when the name had no owner any more.
  std::optional<QString> askOwnerToShowSettings(int timeoutMs, bool* ownerGone = nullptr);

 public Q_SLOTS:
  // Called over the bus by a later start.
  Q_SCRIPTABLE void ShowSettings();

 Q_SIGNALS:
  void showSettingsRequested();

 private:
  bool startedByOwner();
  void waitForOwnerToLeave(int timeoutMs);

  QDBusConnection bus_;
  const QString name_;
  bool registered_ = false;
  bool owned_ = false;
};
