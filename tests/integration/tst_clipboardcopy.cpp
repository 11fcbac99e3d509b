// Capturing a selection by copy, against real windows of the headless desktop, round after
// round: another program (the user's) owns the clipboard, a Qt or GTK 3 window holds a
// selection, the copy must return exactly that selection and hand the user's content back.
// The main thread's event loop runs all the while, as in the app: it serves the clipboard.
// The user's content is checked by pasting it in their application with a key press, as the
// user would: the owner refuses a request that carries a time older than its ownership, so a
// read made without a fresh event may be turned away for a moment after the restore.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "core/insertion/PasteService.h"
#include "core/insertion/SelectionService.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "fakes/FakeWorkspace.h"
#include "linux/AtspiAccessibility.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyEventPoster.h"
#include "support/PasteTargets.h"
#include "support/SessionAccessibility.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using PasteTargets::b64;
using PasteTargets::Target;

namespace {
constexpr int rounds = 10;

// Waits for the future with the event loop running; none when it did not finish at all.
template <typename T>
std::optional<T> await(QFuture<T> future, int boundMs) {
  QFutureWatcher<T> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);  // a hang must not hang the suite
  if (!future.isFinished()) loop.exec();
  if (!future.isFinished() || future.resultCount() == 0) return std::nullopt;
  return future.result();
}

// Posts the real chords; right after the copy chord the main thread is kept busy for a
// while, as by a slow synchronous call of the app's own, while the target copies.
class BusyAfterCopy : public KeyEventPoster {
 public:
  BusyAfterCopy(std::shared_ptr<KeyEventPoster> real, int busyMs) : real_(std::move(real)), busyMs_(busyMs) {}
  bool modifiersHeld() override { return real_->modifiersHeld(); }
  bool postChord(Chord chord) override {
    const bool posted = real_->postChord(chord);
    if (chord == Chord::copy)
      QMetaObject::invokeMethod(qApp, [ms = busyMs_] { QThread::msleep(static_cast<unsigned long>(ms)); }, Qt::QueuedConnection);
    return posted;
  }
  std::unique_ptr<TypingSession> beginTyping(const QString& text) override { return real_->beginTyping(text); }

 private:
  std::shared_ptr<KeyEventPoster> real_;
  int busyMs_;
};

using SessionAccessibility::setAccessibilityEnabled;
}  // namespace

class TestClipboardCopy : public QObject {
  Q_OBJECT

  std::shared_ptr<X11Pasteboard> pasteboard;
  Platform platform;
  Target qt, gtk, user, hidden;

  // The user copies a text in their own application: it owns the clipboard now. A key press
  // first gives that application a fresh time, which the server needs to take a new owner.
  // The count can move before QClipboard on this (main) thread has taken the change in, so
  // the content is awaited rather than read at once.
  bool userCopies(const QString& text) {
    const qint64 before = pasteboard->changeCount();
    user.activate();
    user.request("forget");
    QProcess::execute("xdotool", {"key", "shift"});
    if (!TestSupport::waitUntil([&] { return user.gotKey(Qt::Key_Shift); }, 5000)) return false;
    if (user.request("own " + b64(text) + " -") != "ok") return false;
    return TestSupport::waitUntil([&] { return pasteboard->changeCount() != before; }) &&
           TestSupport::waitUntil([&] { return pasteboard->string() == std::optional<QString>(text); });
  }

  // The user pastes into their own application's line edit; returns what landed there.
  QString userPastes() {
    user.activate();
    user.request("clear");
    user.request("focus line");
    QProcess::execute("xdotool", {"key", "ctrl+v"});
    QString got;
    TestSupport::waitUntil([&] { return !(got = PasteTargets::unb64(user.request("get line"))).isEmpty(); }, 3000);
    return got;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run inside scripts/headless-session");
    pasteboard = std::make_shared<X11Pasteboard>();
    auto poster = std::make_shared<XTestKeyEventPoster>();
    QVERIFY(poster->isAvailable());
    platform.pasteboard = pasteboard;
    platform.keyEventPoster = poster;
    platform.accessibility = std::make_shared<FakeAccessibility>();
    platform.scheduler = std::make_shared<QtScheduler>();
    QVERIFY(qt.startQt("lorvane-copy-qt"));
    QVERIFY(gtk.startGtk("lorvane-copy-gtk"));
    QVERIFY(user.startQt("lorvane-copy-user"));
  }

  void everyRoundCapturesAndRestores_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::addColumn<QString>("widget");
    QTest::newRow("qt line edit") << "qt" << "line";
    QTest::newRow("qt text edit") << "qt" << "text";
    QTest::newRow("gtk entry") << "gtk" << "entry";
    QTest::newRow("gtk text view") << "gtk" << "view";
  }
  void everyRoundCapturesAndRestores() {
    QFETCH(QString, toolkit);
    QFETCH(QString, widget);
    Target& app = toolkit == "qt" ? qt : gtk;
    QStringList failures;
    for (int round = 1; round <= rounds; ++round) {
      const QString kept = QString::fromUtf8("the user’s copy %1 (%2)").arg(round).arg(widget);
      const QString selection = QString::fromUtf8("selected wörds %1 中文 👋 %2").arg(round).arg(widget);
      QVERIFY2(userCopies(kept), qPrintable(QString("round %1: the user's copy did not land").arg(round)));
      app.activate();
      QCOMPARE(app.request("select " + widget + ' ' + b64(selection)), QString("ok"));

      const qint64 before = pasteboard->changeCount();
      const std::optional<std::optional<QString>> copied = await(PasteService(platform).copySelection(1500ms), 10000);
      const qint64 after = pasteboard->changeCount();
      const std::optional<QString> ours = pasteboard->string();
      const QString pasted = userPastes();

      QStringList wrong;
      if (!copied) wrong << "the copy never finished";
      else if (*copied != std::optional<QString>(selection))
        wrong << (copied->has_value() ? "copied the wrong text" : "copied nothing");
      if (ours != std::optional<QString>(kept)) wrong << "we read " + ours.value_or("(none)");
      if (pasted != kept) wrong << "the user pastes " + pasted;
      if (!wrong.isEmpty())
        failures << QString("round %1 (change count %2 -> %3): %4").arg(round).arg(before).arg(after).arg(wrong.join("; "));
    }
    qInfo("%s: %lld of %d rounds passed", QTest::currentDataTag(), rounds - failures.size(), rounds);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
  }

  // The change is seen while the main thread is busy: the copy waits for it to read the
  // text, and the user's content is put back. (Missed, the copy would find nothing and leave
  // the selection on the clipboard in place of the user's content.)
  void aBusyMainThreadMissesNoCopy_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::addColumn<QString>("widget");
    QTest::newRow("qt line edit") << "qt" << "line";
    QTest::newRow("gtk text view") << "gtk" << "view";
  }
  void aBusyMainThreadMissesNoCopy() {
    QFETCH(QString, toolkit);
    QFETCH(QString, widget);
    Target& app = toolkit == "qt" ? qt : gtk;
    Platform busy = platform;
    busy.keyEventPoster = std::make_shared<BusyAfterCopy>(platform.keyEventPoster, 4 * SelectionService::copyTimeoutMs);
    const QString kept = QString::fromUtf8("the user’s copy, kept (%1)").arg(widget);
    const QString selection = QString::fromUtf8("copied while busy ✓ (%1)").arg(widget);
    QVERIFY(userCopies(kept));
    app.activate();
    QCOMPARE(app.request("select " + widget + ' ' + b64(selection)), QString("ok"));
    const auto copied =
        await(PasteService(busy).copySelection(std::chrono::milliseconds(SelectionService::copyTimeoutMs)), 10000);
    QVERIFY(copied);
    QCOMPARE(*copied, std::optional<QString>(selection));
    QCOMPARE(pasteboard->string(), std::optional<QString>(kept));
    QCOMPARE(userPastes(), kept);
  }

  // A window whose fields the accessibility bus does not show (a Qt application started
  // while accessibility was off, as a browser's page often is): its selection is copied.
  void selectionWithoutAccessibleTextIsCopied_data() {
    QTest::addColumn<QString>("widget");
    QTest::newRow("line edit") << "line";
    QTest::newRow("text edit") << "text";
  }
  void selectionWithoutAccessibleTextIsCopied() {
    QFETCH(QString, widget);
    if (hidden.window().isEmpty()) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
      environment.remove("QT_ACCESSIBILITY");
      QVERIFY(setAccessibilityEnabled(false));
      const bool started = hidden.startQt("lorvane-copy-hidden", environment);
      QVERIFY(setAccessibilityEnabled(true));
      QVERIFY(started);
    }
    auto workspace = std::make_shared<FakeWorkspace>();
    // An application whose selection may be copied (a Chrome-family identifier).
    workspace->frontmost = RunningApplication{hidden.pid(), "com.google.Chrome.canary", "Hidden", {}, {}, 0};
    Platform selecting = platform;
    selecting.workspace = workspace;
    selecting.accessibility = std::make_shared<AtspiAccessibility>([pid = hidden.pid()] { return std::optional<qint64>(pid); });
    QVERIFY(selecting.accessibility->isTrusted());

    const QString kept = QString::fromUtf8("kept for the user (%1)").arg(widget);
    const QString selection = QString::fromUtf8("only the clipboard sees this, ünïcode 👋 (%1)").arg(widget);
    QVERIFY(userCopies(kept));
    hidden.activate();
    QCOMPARE(hidden.request("select " + widget + ' ' + b64(selection)), QString("ok"));

    const auto snapshot = await(SelectionService::snapshot(selecting, workspace->frontmost), 10000);
    QVERIFY(snapshot && *snapshot);
    const SelectionSnapshot& taken = **snapshot;
    QCOMPARE(taken.text, selection);
    QCOMPARE(taken.source, SelectionSource::clipboard);
    QCOMPARE(taken.appPID, std::optional<qint32>(qint32(hidden.pid())));
    QVERIFY(!taken.element && !taken.focus);
    QCOMPARE(pasteboard->string(), std::optional<QString>(kept));

    // Re-checked by copying again: still selected, then no longer once the selection changed.
    QCOMPARE(await(SelectionService::isStillSelected(selecting, taken), 10000), std::optional<bool>(true));
    QCOMPARE(hidden.request("select " + widget + ' ' + b64("something else")), QString("ok"));
    QCOMPARE(await(SelectionService::isStillSelected(selecting, taken), 10000), std::optional<bool>(false));
    QCOMPARE(pasteboard->string(), std::optional<QString>(kept));
  }

  void cleanupTestCase() {
    hidden.stop();
    qt.stop();
    gtk.stop();
    user.stop();
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestClipboardCopy test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboardcopy.moc"
