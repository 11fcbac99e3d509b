// The built app when things are not as they should be, and its end: the sound server loses
// its only input source and gets it back; the preferences file does not parse at start;
// "Quit Lorvane" from the tray menu.
#include <algorithm>

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/SoundServer.h"
#include "support/SpeechSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/X11Desktop.h"
#include "support/Dictation.h"

using PasteTargets::unb64;

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kHoldKey = Dictation::holdKey;
const QString kSentence = Dictation::sentence;

}  // namespace

class TestAppStart : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  X11Desktop x_;
  XTestInjector keys_;
  std::unique_ptr<AppProcess> app_;
  PasteTargets::Target target_;

  QString text() { return unb64(target_.request(QStringLiteral("get text"))); }
  bool focusTarget() { return Dictation::focusText(target_); }
  QList<Window> overrideRedirects() const { return x_.overrideRedirectWindows(app_->pid()); }



  // The app's tray icon: its window that carries _XEMBED_INFO, once embedded in the host.
  Window trayIcon() const {
    for (Window w : x_.tree(x_.root()))
      if (x_.pid(w) == app_->pid() && x_.hasProperty(w, "_XEMBED_INFO") && x_.viewable(w) &&
          x_.parent(w) != x_.root())
        return w;
    return 0;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen() && keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kSentence, dir_.path(), QStringLiteral("sentence"));
    QVERIFY(!wav_.isEmpty());
    QVERIFY(target_.startQtAccessible(QStringLiteral("lorvane-e2e-start")));
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
    QVERIFY(SoundServer::restore());
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
  }

  // A preferences file that does not parse is kept aside under its own name, the app starts
  // with the defaults (a first launch: the onboarding window) and writes a whole new file.
  void corruptPreferencesAreKeptAside() {
    AppProcess app;
    const QByteArray garbage = "{\"onboardingCompleted\": {\"type\": \"bool\", \"value\": tr";
    QFile file(app.preferencesFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();
    QVERIFY2(app.start(), qPrintable(app.logText()));
    QVERIFY(app.find(QRegularExpression(QStringLiteral("preferences file did not parse"))) >= 0);
    const QStringList kept = QDir(QFileInfo(app.preferencesFile()).absolutePath())
                                 .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(AppProcess::contents(QFileInfo(app.preferencesFile()).absolutePath() + QLatin1Char('/') + kept.first()),
             garbage);
    // The defaults: the shortcut of a new profile, and onboarding still to do.
    QVERIFY(app.find(QRegularExpression(QStringLiteral("^perms .*bindings=") +
                                        QRegularExpression::escape(
                                            ShortcutConfiguration::defaultConfiguration().summary()))) >= 0);
    QVERIFY2(TestSupport::waitUntil([&] { return !x_.clientWindows(app.pid(), QStringLiteral("Lorvane")).isEmpty(); },
                                    kTimeoutMs),
             "no onboarding window");
    QVERIFY(AppProcess::waitForFile(app.preferencesFile(), [](const QByteArray& bytes) {
      return QJsonDocument::fromJson(bytes).isObject();
    }, kTimeoutMs));
    QVERIFY(app.isRunning());
    app.stop();
  }

  // A second start on the same profile while the first runs hands over: it asks the first to
  // show its settings window and ends with status 0, leaving every file as it was. The first
  // goes on alone: one insertion per dictation, and the history keeps every record.
  void secondStartHandsOverToTheFirst() {
    AppProcess first;
    first.writePreferences();
    QVERIFY2(first.start(), qPrintable(first.logText()));
    auto dictateOnce = [&](const QString& before) {
      QVERIFY(target_.activate() && target_.request(QStringLiteral("focus text")) == QLatin1String("ok"));
      const qsizetype from = first.lineCount();
      QVERIFY2(Dictation::holdAndSpeak(first, keys_, kHoldKey, wav_, from),
               qPrintable(first.messages(from).join('\n')));
      QVERIFY(first.waitForLog(QRegularExpression(QStringLiteral("^insertion path: ")), kTimeoutMs, from));
      QString landed;
      QVERIFY(TestSupport::waitUntil([&] { return (landed = text()) != before; }, kTimeoutMs));
      QVERIFY2(landed.startsWith(before), qPrintable(landed));
      QVERIFY2(Dictation::wordErrorRate(kSentence, landed.mid(before.size())) <= Dictation::maxWordErrorRate,
               qPrintable(landed));
    };
    auto historyHolds = [&](qsizetype records) {
      return AppProcess::waitForFile(first.historyFile(), [&](const QByteArray& bytes) {
        return QJsonDocument::fromJson(bytes).array().size() == records;
      }, kTimeoutMs);
    };
    QVERIFY(target_.request(QStringLiteral("clear")) == QLatin1String("ok"));
    dictateOnce(QString());
    QVERIFY(historyHolds(1));
    const QString afterOne = text();
    QVERIFY(x_.clientWindows(first.pid(), QStringLiteral("Lorvane")).isEmpty());

    // Every file of the profile, as the first instance left it.
    auto snapshot = [&] {
      QMap<QString, QByteArray> files;
      QDirIterator it(first.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, AppProcess::contents(path) + "@" +
                               QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
      }
      return files;
    };
    const QMap<QString, QByteArray> before = snapshot();
    QVERIFY(before.contains(first.preferencesFile()) && before.contains(first.historyFile()));

    AppProcess second(AppProcess::SameProfile{first});
    QVERIFY(second.launch());
    QVERIFY2(second.waitForExit(kTimeoutMs), qPrintable(second.logText()));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(second.find(QRegularExpression(QStringLiteral("already runs in this session"))) >= 0,
             qPrintable(second.logText()));
    QVERIFY2(TestSupport::waitUntil([&] { return !x_.clientWindows(first.pid(), QStringLiteral("Lorvane")).isEmpty(); },
                                    kTimeoutMs),
             "the first instance did not show its settings window");
    QCOMPARE(snapshot(), before);

    dictateOnce(afterOne);
    QVERIFY(historyHolds(2));
    // One insertion for the one dictation: nothing was typed a second time meanwhile.
    QCOMPARE(first.messages().filter(QRegularExpression(QStringLiteral("^insertion path: "))).size(), 2);
    QVERIFY(first.isRunning());
    first.stop();
  }

  // With no input source at all the dictation does not start: nothing is inserted, no overlay
  // comes up and the log says why. Once the source is back the next dictation works.
  void missingMicrophoneThenBack() {
    app_ = std::make_unique<AppProcess>();
    app_->writePreferences();
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
    QVERIFY(focusTarget());

    QVERIFY(SoundServer::unloadMicrophone());
    QTRY_VERIFY_WITH_TIMEOUT(SoundServer::sources().isEmpty(), kTimeoutMs);

    qsizetype from = app_->lineCount();
    bool overlaySeen = false;
    QVERIFY(keys_.press(kHoldKey));
    QVERIFY(app_->waitForLog(QStringLiteral("dictation start (hold)"), kTimeoutMs, from));
    QVERIFY2(app_->waitForLog(QStringLiteral("the sound server has no default input source"), kTimeoutMs, from),
             qPrintable(app_->messages(from).join('\n')));
    // A while with the key held, as a user waits for the overlay that does not come.
    TestSupport::waitUntil([&] {
      overlaySeen = overlaySeen || !overrideRedirects().isEmpty();
      return false;
    }, 1500);
    QVERIFY(keys_.release(kHoldKey));
    TestSupport::waitUntil([&] {
      overlaySeen = overlaySeen || !overrideRedirects().isEmpty();
      return false;
    }, 1000);
    QVERIFY(!overlaySeen);
    QVERIFY(app_->find(QStringLiteral("engine listening"), from) < 0);
    QCOMPARE(text(), QString());
    QVERIFY(!QFile::exists(app_->historyFile()));

    QVERIFY(SoundServer::restore());
    QVERIFY(focusTarget());
    from = app_->lineCount();
    QVERIFY2(Dictation::holdAndSpeak(*app_, keys_, kHoldKey, wav_, from), qPrintable(app_->messages(from).join('\n')));
    QString landed;
    QVERIFY(TestSupport::waitUntil([&] { return !(landed = text()).isEmpty(); }, kTimeoutMs));
    QVERIFY2(Dictation::wordErrorRate(kSentence, landed) <= Dictation::maxWordErrorRate, qPrintable(landed));
  }

  // "Quit Lorvane" from the tray menu ends the process normally and leaves its files whole.
  void quitFromTheTrayMenu() {
    QVERIFY(app_ && app_->isRunning());
    QVERIFY(AppProcess::waitForFile(app_->historyFile(), [](const QByteArray& bytes) {
      return QJsonDocument::fromJson(bytes).array().size() == 1;
    }, kTimeoutMs));
    Window icon = 0;
    QVERIFY2(TestSupport::waitUntil([&] { return (icon = trayIcon()) != 0; }, kTimeoutMs), "no tray icon");
    QVERIFY(TestSupport::waitUntil([&] { return !x_.pointerGrabbed(); }, kTimeoutMs));
    // The last dictation's overlay may still be up: the menu is the override-redirect window
    // that the click brings.
    const QList<Window> before = overrideRedirects();
    x_.click(x_.rootGeometry(icon).center());
    QVERIFY2(TestSupport::waitUntil([&] {
      const QList<Window> now = overrideRedirects();
      return std::any_of(now.begin(), now.end(), [&](Window w) { return !before.contains(w); });
    }, kTimeoutMs), "no menu");
    // Start dictation, Settings…, Show Onboarding…, Check for Updates…, Quit Lorvane: the
    // disabled lines are skipped.
    for (int i = 0; i < 5; ++i) x_.key("Down");
    x_.key("Return");
    QVERIFY2(app_->waitForExit(kTimeoutMs), "the app did not quit");
    QCOMPARE(app_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app_->exitCode(), 0);

    const QJsonObject preferences = QJsonDocument::fromJson(AppProcess::contents(app_->preferencesFile())).object();
    QCOMPARE(preferences.value(QStringLiteral("onboardingCompleted")).toObject().value(QStringLiteral("value")),
             QJsonValue(true));
    QVERIFY(preferences.contains(QStringLiteral("shortcutConfiguration")));
    const QJsonArray history = QJsonDocument::fromJson(AppProcess::contents(app_->historyFile())).array();
    QCOMPARE(history.size(), 1);
    QVERIFY(!history.first().toObject().value(QStringLiteral("text")).toString().isEmpty());
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestAppStart test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_appstart.moc"
