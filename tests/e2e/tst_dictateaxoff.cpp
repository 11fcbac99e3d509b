// The built app with the desktop's accessibility switched off (AT-SPI's IsEnabled false, as on a
// desktop where no assistive technology asked for it): synthetic keys and the clipboard need no
// permission on X11, so a dictation still lands by typing in a terminal and by the paste in an
// app installed the way an Electron app is; only the accessibility path is barred.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/SessionAccessibility.h"
#include "support/SpeechSupport.h"
#include "support/Dictation.h"

using PasteTargets::unb64;

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kSentence = Dictation::sentence;
constexpr double kWordErrorRate = Dictation::maxWordErrorRate;

using SessionAccessibility::setAccessibilityEnabled;

}  // namespace

class TestDictateAXOff : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  std::unique_ptr<AppProcess> app_;
  XTestInjector keys_;

  // Dictates into the focused window and waits until the capture line is written and the
  // insertion has been tried; the first log line of the dictation.
  bool dictate(qsizetype* from) {
    *from = app_->lineCount();
    return Dictation::dictateUntilInserted(*app_, keys_, wav_, *from, {}, true);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kSentence, dir_.path(), QStringLiteral("sentence"));
    QVERIFY2(!wav_.isEmpty(), "flite and sox make the spoken sentence");
    QVERIFY2(setAccessibilityEnabled(false), "dbus-send switches the desktop's accessibility off");
    app_ = std::make_unique<AppProcess>();
    app_->writePreferences(AppProcessSupport::rightOptionHold(), [](UserDefaults& defaults) {
      defaults.setBool(QStringLiteral("captureDictations"), true);
    });
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
    QVERIFY2(app_->find(QRegularExpression(QStringLiteral("^perms .* ax=false"))) >= 0, qPrintable(app_->logText()));
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
    setAccessibilityEnabled(true);  // the other tests of the session expect it on
  }

  // A terminal takes no accessibility insertion at all: the text is typed.
  void typingReachesTheTerminal() {
    const QString title = QStringLiteral("lorvane-e2e-axoff-xterm");
    const QString output = dir_.filePath(title + QStringLiteral(".out"));
    QFile(output).open(QIODevice::WriteOnly);
    PasteTargets::Target target;
    target.setFocusReports(output);
    QVERIFY(target.start(QStringLiteral("xterm"),
                         QStringList{QStringLiteral("-u8"), QStringLiteral("-title"), title, QStringLiteral("-e")} +
                             PasteTargets::terminalSink(output),
                         title, false));
    QVERIFY(target.activate());

    qsizetype from = 0;
    QVERIFY2(dictate(&from), qPrintable(app_->messages(from).join('\n')));
    QVERIFY2(app_->find(QStringLiteral("insertion path: synthetic typing"), from) >= 0,
             qPrintable(app_->messages(from).join('\n')));
    const QString cleaned =
        Dictation::lastCaptureLine(app_->captureFile()).value(QStringLiteral("cleaned")).toString();
    QVERIFY(!cleaned.isEmpty());
    QString landed;
    QVERIFY2(TestSupport::waitUntil([&] { return (landed = PasteTargets::received(output)) == cleaned; },
                                    kTimeoutMs),
             qPrintable(QStringLiteral("landed \"%1\", cleaned \"%2\"").arg(landed, cleaned)));
    QVERIFY2(Dictation::wordErrorRate(kSentence, landed) <= kWordErrorRate, qPrintable(landed));
  }

  // An app that gets its text by a paste still gets it: the clipboard needs no accessibility.
  void pasteReachesAnElectronApp() {
    const QString folder = dir_.filePath(QStringLiteral("chatapp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/resources")));
    QFile asar(folder + QStringLiteral("/resources/app.asar"));
    QVERIFY(asar.open(QIODevice::WriteOnly));
    asar.close();
    const QString program = folder + QStringLiteral("/chatapp");
    QFile::remove(program);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    const QString title = QStringLiteral("lorvane-e2e-axoff-chat");
    PasteTargets::Target target;
    QVERIFY(target.start(program, {QStringLiteral("--qt-target"), title}, title, true));
    QVERIFY(target.activate());
    QCOMPARE(target.request(QStringLiteral("focus text")), QStringLiteral("ok"));

    qsizetype from = 0;
    QVERIFY2(dictate(&from), qPrintable(app_->messages(from).join('\n')));
    QVERIFY2(app_->find(QStringLiteral("insertion path: clipboard paste (web/rich text)"), from) >= 0,
             qPrintable(app_->messages(from).join('\n')));
    const QString cleaned =
        Dictation::lastCaptureLine(app_->captureFile()).value(QStringLiteral("cleaned")).toString();
    QVERIFY(!cleaned.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(unb64(target.request(QStringLiteral("get text"))), cleaned, kTimeoutMs);
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestDictateAXOff test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dictateaxoff.moc"
