// The built app when the user presses the shortcut again right after a dictation and holds
// it: the first dictation's text is ready while the key is down. The app must not post keys
// then (they would carry the held modifier, and the key tap's grab would take them), nor
// stop answering while it waits: the text goes into the terminal once, after the release, and
// the app's main loop keeps answering a probe that pings one of its windows all along.
#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/SpeechSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/X11Desktop.h"
#include "support/Dictation.h"
#include "support/MainLoopProbe.h"

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kHoldKey = Dictation::holdKey;
const QString kSentence = Dictation::sentence;

}  // namespace

class TestHeldKeyE2E : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  std::unique_ptr<AppProcess> app_;
  X11Desktop x_;
  XTestInjector keys_;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen() && keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kSentence, dir_.path(), QStringLiteral("sentence"));
    QVERIFY2(!wav_.isEmpty(), "flite and sox make the spoken sentence");
    app_ = std::make_unique<AppProcess>();
    QVERIFY(app_->isValid());
    app_->writePreferences(AppProcessSupport::rightOptionHold(), [](UserDefaults& defaults) {
      defaults.setBool(QStringLiteral("captureDictations"), true);
    });
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
  }

  void cleanup() {
    keys_.release(kHoldKey);
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
  }

  void pressedAgainRightAfterTheRelease() {
    // A terminal: no accessibility write, so the text goes in as typed keys.
    const QString output = dir_.filePath(QStringLiteral("xterm.out"));
    QFile(output).open(QIODevice::WriteOnly);
    PasteTargets::Target xterm;
    xterm.setFocusReports(output);
    const QString title = QStringLiteral("lorvane-e2e-held");
    QVERIFY(xterm.start(QStringLiteral("xterm"),
                        QStringList{QStringLiteral("-u8"), QStringLiteral("-title"), title, QStringLiteral("-e")} +
                            PasteTargets::terminalSink(output),
                        title, false));
    QVERIFY(xterm.activate());

    const qsizetype from = app_->lineCount();
    QVERIFY(keys_.press(kHoldKey));
    QVERIFY(app_->waitForLog(QStringLiteral("engine listening"), kTimeoutMs, from));
    QList<Window> overlay;
    QVERIFY2(TestSupport::waitUntil([&] { return !(overlay = x_.overrideRedirectWindows(app_->pid())).isEmpty(); },
                                    kTimeoutMs),
             "the overlay never came up");
    MainLoopProbe probe(overlay.first());
    probe.start();
    QVERIFY(TestSupport::waitUntil([&] { return !probe.answers().isEmpty() || probe.failed(); }, kTimeoutMs));
    QVERIFY2(!probe.failed() && !probe.answers().isEmpty(), "the app never answered a ping");

    QVERIFY(Dictation::play(wav_));
    QVERIFY(keys_.release(kHoldKey));
    const qint64 releasedMs = AppProcess::nowMs();
    // Pressed again at once: the text, which now follows the release within a few tens of
    // milliseconds, is then always ready while the key is down.
    QVERIFY(keys_.press(kHoldKey));

    // The first text is ready while the key is down, and waits.
    const QRegularExpression waiting(QStringLiteral("^insertion waits for the modifier keys to be released$"));
    const QRegularExpression& landed = Dictation::insertionTried;
    QVERIFY2(TestSupport::waitUntil([&] { return app_->find(waiting, from) >= 0 || app_->find(landed, from) >= 0; },
                                    kTimeoutMs),
             qPrintable(app_->messages(from).join('\n')));
    QVERIFY2(app_->find(landed, from) < 0, "the text went in before the key was pressed again");
    const qint64 waitingMs = app_->lines().at(app_->find(waiting, from)).writtenMs.value_or(AppProcess::nowMs());

    // While it waits, the app answers: pings sent well into the wait come back before the
    // release, and nothing has reached the terminal.
    QVERIFY2(TestSupport::waitUntil([&] { return !probe.answersFrom(waitingMs + 500).isEmpty(); }, kTimeoutMs),
             "the app stopped answering while the text waited for the key");
    QCOMPARE(PasteTargets::received(output), QString());
    QVERIFY(app_->find(landed, from) < 0);

    QVERIFY(keys_.release(kHoldKey));
    QVERIFY2(app_->waitForLog(landed, kTimeoutMs, from), qPrintable(app_->messages(from).join('\n')));
    QVERIFY2(app_->find(QStringLiteral("insertion path: synthetic typing"), from) >= 0,
             qPrintable(app_->messages(from).join('\n')));
    const QString cleaned = Dictation::lastCaptureLine(app_->captureFile()).value(QStringLiteral("cleaned")).toString();
    QVERIFY(!cleaned.isEmpty());
    QString got;
    QVERIFY2(TestSupport::waitUntil([&] { return (got = PasteTargets::received(output)) == cleaned; }, kTimeoutMs),
             qPrintable(QStringLiteral("landed \"%1\", cleaned \"%2\"").arg(got, cleaned)));
    // The second hold said nothing: once it has ended, the terminal still holds the text once.
    QVERIFY(TestSupport::waitUntil([&] { return app_->messages(from).count(QStringLiteral("dictation stop")) == 2; },
                                   kTimeoutMs));
    QVERIFY(TestSupport::waitUntil([&] { return x_.overrideRedirectWindows(app_->pid()).isEmpty(); }, kTimeoutMs));
    QCOMPARE(PasteTargets::received(output), cleaned);
    QCOMPARE(app_->messages(from).filter(landed).size(), 1);
    QVERIFY(app_->find(QRegularExpression(QStringLiteral("nothing posted")), from) < 0);

    const qint64 endMs = AppProcess::nowMs();
    probe.stop();
    // From the release, the engine's stop is in the figure too; from the moment the text
    // was ready, only what this case is about: the wait for the key, then the insertion.
    const MainLoopProbe::Answer sinceRelease = probe.slowestBetween(releasedMs, endMs);
    const MainLoopProbe::Answer whileWaiting = probe.slowestBetween(waitingMs, endMs);
    qInfo("main loop: slowest answer to a ping since the release %lld ms (sent %lld ms after it), since the text "
          "was ready %lld ms (%lld pings)",
          static_cast<long long>(sinceRelease.roundTripMs), static_cast<long long>(sinceRelease.sentMs - releasedMs),
          static_cast<long long>(whileWaiting.roundTripMs),
          static_cast<long long>(probe.answersFrom(waitingMs).size()));
    // The figure itself (within 50 ms on a quiet machine) is the benchmark's; on a machine
    // whose every core is busy the answer may come a little later, but never after anything
    // like the 1.5 s the main thread once slept, twice, on a held key.
    QVERIFY2(whileWaiting.roundTripMs >= 0 && whileWaiting.roundTripMs < 500,
             qPrintable(QString::number(whileWaiting.roundTripMs)));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestHeldKeyE2E test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_heldkeye2e.moc"
