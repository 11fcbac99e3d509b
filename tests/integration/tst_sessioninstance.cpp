// One Lorvane per desktop session, on the headless session's own bus: a later start finds the
// name taken and reaches the owner, which is asked to show its settings window; a start that
// the owner made itself (a relaunch) waits until the owner lets the name go and then owns it;
// a name given back is free for the next start. Each later start is a child process of this
// test, as a second start of the app is its own process.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>

#include "shell/LorvaneAppInstance.h"
#include "support/TestSupport.h"

using TestSupport::waitUntil;

namespace {

constexpr int kTimeoutMs = 30000;

// <test> --claim NAME: one later start. Prints "owned", "shown" (the owner answered) or
// "unanswered", then waits for a line on stdin before it ends, so that the parent decides
// when an owned name is given back.
int claimProbe(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SessionInstance instance(QDBusConnection::sessionBus(), QString::fromLatin1(argv[2]));
  const SessionInstance::Claim claim = instance.claim(kTimeoutMs);
  const char* answer = "unanswered";
  if (claim == SessionInstance::Claim::owned)
    answer = "owned";
  else if (claim == SessionInstance::Claim::taken && !instance.askOwnerToShowSettings(kTimeoutMs))
    answer = "shown";
  std::printf("%s\n", answer);
  std::fflush(stdout);
  char line[16];
  if (claim == SessionInstance::Claim::owned) (void)std::fgets(line, sizeof line, stdin);
  return 0;
}

// A name of the test's own, so that a Lorvane running in the session is left alone.
QString testName() {
  return SessionInstance::wellKnownName + QStringLiteral(".test") + QString::number(QCoreApplication::applicationPid());
}

struct Probe {
  QProcess process;
  QByteArray out;
  QByteArray log;
  explicit Probe(const QString& name, bool startedByOwner = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!startedByOwner) env.remove(QString::fromLatin1(SessionInstance::ownerVariable));
    process.setProcessEnvironment(env);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { out += process.readAllStandardOutput(); });
    QObject::connect(&process, &QProcess::readyReadStandardError, [this] { log += process.readAllStandardError(); });
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--claim"), name});
  }
  ~Probe() {
    if (process.state() == QProcess::NotRunning) return;
    process.write("\n");
    if (!process.waitForFinished(10000)) process.kill();
  }
  bool answers(const QByteArray& answer) {
    return waitUntil([&] { return out.trimmed() == answer || process.state() == QProcess::NotRunning; }, kTimeoutMs) &&
           (out += process.readAllStandardOutput()).trimmed() == answer;
  }
  bool ends() {
    process.write("\n");
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, kTimeoutMs) && process.exitCode() == 0;
  }
};

}  // namespace

class TestSessionInstance : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run inside scripts/headless-session");
  }

  // A later start that the owner did not make finds the name taken, asks once, and the owner
  // is asked to show its settings window; it never waits for the owner to go.
  void laterStartReachesTheOwner() {
    const QString name = testName();
    SessionInstance owner(QDBusConnection::sessionBus(), name);
    QCOMPARE(owner.claim(), SessionInstance::Claim::owned);
    QSignalSpy shown(&owner, &SessionInstance::showSettingsRequested);
    Probe later(name, false);
    QVERIFY2(later.answers("shown"), later.out.constData());
    QCOMPARE(shown.size(), 1);
    QVERIFY(owner.owns());
  }

  // A start the owner made (it carries the owner's pid) waits while the owner quits, then
  // owns the name; the owner is not asked to show anything.
  void relaunchWaitsForTheOwnerToGo() {
    const QString name = testName();
    auto owner = std::make_unique<SessionInstance>(QDBusConnection::sessionBus(), name);
    QCOMPARE(owner->claim(), SessionInstance::Claim::owned);
    QCOMPARE(qEnvironmentVariable(SessionInstance::ownerVariable),
             QString::number(QCoreApplication::applicationPid()));
    QSignalSpy shown(owner.get(), &SessionInstance::showSettingsRequested);
    Probe relaunched(name);
    // It has found the name taken and knows its parent: it waits, and has answered nothing.
    QVERIFY2(waitUntil([&] { return relaunched.log.contains("relaunched: waiting for the previous Lorvane to quit"); },
                       kTimeoutMs),
             relaunched.log.constData());
    QVERIFY(relaunched.out.isEmpty());
    owner.reset();  // the old instance quits
    QVERIFY2(relaunched.answers("owned"), relaunched.out.constData());
    QCOMPARE(shown.size(), 0);

    // The new owner holds the name until it ends; then this process may take it again.
    SessionInstance again(QDBusConnection::sessionBus(), name);
    QCOMPARE(again.claim(0), SessionInstance::Claim::taken);
    QVERIFY(relaunched.ends());
    QVERIFY(waitUntil([&] { return again.claim(0) == SessionInstance::Claim::owned; }, kTimeoutMs));
  }

  // A name given back is free for the next start in the same session.
  void releasedNameIsFree() {
    const QString name = testName();
    SessionInstance first(QDBusConnection::sessionBus(), name);
    QCOMPARE(first.claim(), SessionInstance::Claim::owned);
    first.release();
    QVERIFY(!first.owns());
    Probe next(name, false);
    QVERIFY2(next.answers("owned"), next.out.constData());
    QVERIFY(next.ends());
  }
};

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--claim") == 0) return claimProbe(argc, argv);
  QCoreApplication app(argc, argv);
  TestSessionInstance test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_sessioninstance.moc"
