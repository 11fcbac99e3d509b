// The built app dictating as a person uses it: a fresh profile that has been through
// onboarding with hold-to-talk on the right Option key (right Alt), the key held through
// XTest while flite speaks into the session's virtual microphone, the text read back from a
// real window: a Qt text edit, a GTK 3 text view, xterm, and a Qt window installed the way an
// Electron app is (the paste route).
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/SpeechSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/X11Desktop.h"
#include "support/Dictation.h"

using PasteTargets::unb64;

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kAgainKey = QStringLiteral("Control_R");
// What the app hears: a sentence of everyday dictation, as in the engine's own tests.
const QString kSentence = Dictation::sentence;
constexpr double kWordErrorRate = Dictation::maxWordErrorRate;

using Dictation::lastCaptureLine;
using Dictation::wordErrorRate;

// One target window: how to start it, focus its text field and read that field back.
struct Target {
  QString kind;  // "qt", "gtk", "xterm"
  PasteTargets::Target process;
  QString output;  // xterm: the file the terminal writes what it receives to

  QString text() {
    if (kind == QLatin1String("qt")) return unb64(process.request(QStringLiteral("get text")));
    if (kind == QLatin1String("gtk")) return unb64(process.request(QStringLiteral("get view")));
    return PasteTargets::received(output);
  }
  bool focus() {
    if (!process.activate()) return false;
    if (kind == QLatin1String("qt")) return process.request(QStringLiteral("focus text")) == QLatin1String("ok");
    if (kind == QLatin1String("gtk")) return process.request(QStringLiteral("focus view")) == QLatin1String("ok");
    return true;
  }
};

}  // namespace

class TestDictateE2E : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  std::unique_ptr<AppProcess> app_;
  X11Desktop x_;
  XTestInjector keys_;

  // Starts a target window of the kind; the Qt one with its accessibility tree on.
  bool startTarget(Target& target, const QString& kind, const QString& title) {
    target.kind = kind;
    if (kind == QLatin1String("qt")) return target.process.startQtAccessible(title);
    if (kind == QLatin1String("gtk")) return target.process.startGtk(title);
    // The terminal writes what it receives, raw, to a file.
    target.output = dir_.filePath(title + QStringLiteral(".out"));
    QFile(target.output).open(QIODevice::WriteOnly);
    target.process.setFocusReports(target.output);
    return target.process.start(QStringLiteral("xterm"),
                                QStringList{QStringLiteral("-u8"), QStringLiteral("-title"), title,
                                            QStringLiteral("-e")} +
                                    PasteTargets::terminalSink(target.output),
                                title, false);
  }

  QList<Window> overlays() const { return x_.overrideRedirectWindows(app_->pid()); }

  // What a dictation showed: whether the overlay was mapped while the app listened, and
  // every window that was active from the press until the text had landed.
  struct Seen {
    bool overlayWhileListening = false;
    QSet<QString> activeWindows;
    qsizetype from = 0;  // the first log line of the dictation
  };

  // Holds the shortcut while the sentence plays, releases it, and waits until the app has
  // finished the dictation: its capture line is written, and the insertion has been tried.
  bool dictate(Seen& seen, const QString& wav) {
    seen.from = app_->lineCount();
    auto watch = [&] {
      seen.activeWindows.insert(QString::number(x_.activeWindow()));
      if (!overlays().isEmpty()) seen.overlayWhileListening = true;
    };
    // The overlay is looked for while the sentence plays, with the key held.
    return Dictation::dictateUntilInserted(*app_, keys_, wav, seen.from, watch, true);
  }

  bool startApp() {
    app_ = std::make_unique<AppProcess>();
    if (!app_->isValid()) return false;
    ShortcutConfiguration shortcuts = AppProcessSupport::rightOptionHold();
    shortcuts.copyAgain = AppProcessSupport::rightControlAlone();
    app_->writePreferences(shortcuts, [](UserDefaults& defaults) {
      defaults.setBool(QStringLiteral("captureDictations"), true);
    });
    // The app logs the end of each insertion there: the paste-again case counts them.
    app_->setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dev.tembric.lorvane.timing.debug=true"));
    return app_->start();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen() && keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kSentence, dir_.path(), QStringLiteral("sentence"));
    QVERIFY2(!wav_.isEmpty(), "flite and sox make the spoken sentence");
    QVERIFY2(startApp(), qPrintable(app_ ? app_->logText() : QString()));
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
  }

  // Each target gets the text its profile cleans: the terminal keeps no final full stop, a
  // plain text field gets a capital and one. The overlay is up while the app listens and gone
  // once the text is in; the target keeps the focus all along and never sees the held key.
  void dictationLandsInTheFocusedWindow_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("Qt text edit") << "qt" << false;
    QTest::newRow("GTK 3 text view") << "gtk" << false;
    QTest::newRow("xterm") << "xterm" << true;
  }
  void dictationLandsInTheFocusedWindow() {
    QFETCH(QString, kind);
    QFETCH(bool, terminal);
    Target target;
    const QString title = QStringLiteral("lorvane-e2e-") + kind;
    QVERIFY2(startTarget(target, kind, title), qPrintable(kind));
    QVERIFY(target.focus());
    QVERIFY(overlays().isEmpty());

    Seen seen;
    QVERIFY2(dictate(seen, wav_), qPrintable(app_->messages(seen.from).join('\n')));
    const QJsonObject capture = lastCaptureLine(app_->captureFile());
    const QString cleaned = capture.value(QStringLiteral("cleaned")).toString();
    QVERIFY2(!cleaned.isEmpty(), qPrintable(QJsonDocument(capture).toJson()));
    QString landed;
    QVERIFY2(TestSupport::waitUntil([&] { return (landed = target.text()) == cleaned; }, kTimeoutMs),
             qPrintable(QStringLiteral("landed \"%1\", cleaned \"%2\"").arg(landed, cleaned)));
    const double wer = wordErrorRate(kSentence, landed);
    qInfo("%s: heard \"%s\", landed \"%s\", word error rate %.0f %%", qPrintable(kind),
          qUtf8Printable(capture.value(QStringLiteral("raw")).toString()), qUtf8Printable(landed), wer * 100);
    QVERIFY2(wer <= kWordErrorRate, qPrintable(landed));
    // The recogniser writes no punctuation: neither profile ends the text with a full stop
    // (a terminal would lose one, a text field gets one only after a punctuated transcript).
    const QString raw = capture.value(QStringLiteral("raw")).toString();
    QVERIFY2(!landed.endsWith(QLatin1Char('.')), qPrintable(landed));
    if (terminal) {
      QVERIFY(app_->find(QRegularExpression(QStringLiteral("^context: .*profile=terminal")), seen.from) >= 0);
      QCOMPARE(landed, raw);
    } else {
      QVERIFY(app_->find(QRegularExpression(QStringLiteral("^context: .*profile=generic")), seen.from) >= 0);
      QCOMPARE(landed, raw.front().toUpper() + raw.mid(1));
    }

    QVERIFY(seen.overlayWhileListening);
    QVERIFY2(TestSupport::waitUntil([&] { return overlays().isEmpty(); }, kTimeoutMs), "the overlay stayed up");
    seen.activeWindows.insert(QString::number(x_.activeWindow()));
    QCOMPARE(seen.activeWindows, QSet<QString>{target.process.window()});
    if (!terminal) {
      // No key press at all reached the window: the text came over the accessibility bus and
      // the shortcut's key was taken before any window saw it. (The terminal's file holds
      // every byte it got: exactly the text.)
      QCOMPARE(target.process.request(QStringLiteral("keys")), QStringLiteral("-"));
    }
  }

  // The dictation is in the history and the capture log with what was heard and what went in;
  // the paste-again key puts the same text in once more.
  void historyCaptureAndPasteAgain() {
    Target target;
    QVERIFY(startTarget(target, QStringLiteral("qt"), QStringLiteral("lorvane-e2e-again")));
    QVERIFY(target.focus());
    Seen seen;
    QVERIFY2(dictate(seen, wav_), qPrintable(app_->messages(seen.from).join('\n')));
    const QJsonObject capture = lastCaptureLine(app_->captureFile());
    for (const char* field : {"at", "app", "kind", "raw", "cleaned"})
      QVERIFY2(capture.value(QLatin1String(field)).isString(), field);
    QCOMPARE(capture.value(QStringLiteral("kind")).toString(), QStringLiteral("dictation"));
    const QString cleaned = capture.value(QStringLiteral("cleaned")).toString();
    const QString raw = capture.value(QStringLiteral("raw")).toString();
    QVERIFY(!raw.isEmpty());
    QVERIFY(QDateTime::fromString(capture.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs).isValid() ||
            QDateTime::fromString(capture.value(QStringLiteral("at")).toString(), Qt::ISODate).isValid());
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), cleaned, kTimeoutMs);

    QJsonArray history;
    QVERIFY(AppProcess::waitForFile(app_->historyFile(), [&](const QByteArray& bytes) {
      history = QJsonDocument::fromJson(bytes).array();
      return !history.isEmpty() && history.first().toObject().value(QStringLiteral("text")).toString() == cleaned;
    }, kTimeoutMs));
    const QJsonObject record = history.first().toObject();
    QCOMPARE(record.value(QStringLiteral("raw")).toString(), raw);
    QCOMPARE(record.value(QStringLiteral("appName")).toString(), capture.value(QStringLiteral("app")).toString());
    QVERIFY(!record.value(QStringLiteral("appName")).toString().isEmpty());
    QCOMPARE(record.value(QStringLiteral("id")).toString().size(), 36);
    QVERIFY(record.value(QStringLiteral("date")).isString());

    const qsizetype from = app_->lineCount();
    QVERIFY(keys_.press(kAgainKey));
    QVERIFY(keys_.release(kAgainKey));
    QVERIFY(app_->waitForLog(QStringLiteral("event copyAgainTriggered -> paste again"), kTimeoutMs, from));
    const QRegularExpression insertionEnded(QStringLiteral("^insertion: \\d+ ms$"));
    QVERIFY(app_->waitForLog(insertionEnded, kTimeoutMs, from));
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), cleaned + cleaned, kTimeoutMs);
    // Once more, not twice more: the one key press made one insertion, and it has ended.
    QCOMPARE(app_->messages(from).filter(insertionEnded).size(), 1);
    QCOMPARE(target.text(), cleaned + cleaned);
  }

  // A window that takes no accessibility insertion (an Electron install) gets the text by a
  // paste; the clipboard then holds what the user had copied before, the text and the image.
  void pasteRestoresTheClipboard() {
    const QString folder = dir_.filePath(QStringLiteral("chatapp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/resources")));
    QFile asar(folder + QStringLiteral("/resources/app.asar"));
    QVERIFY(asar.open(QIODevice::WriteOnly));
    asar.close();
    const QString program = folder + QStringLiteral("/chatapp");
    QFile::remove(program);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    const QString title = QStringLiteral("lorvane-e2e-chat");
    Target target;
    target.kind = QStringLiteral("qt");
    QVERIFY(target.process.start(program, {QStringLiteral("--qt-target"), title}, title, true));
    QVERIFY(target.focus());

    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x90, 0xd0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "PNG"));
    const QString copied = QStringLiteral("what the user copied before");
    QCOMPARE(target.process.request(QStringLiteral("own ") + PasteTargets::b64(copied) + QLatin1Char(' ') +
                                    QString::fromLatin1(png.toBase64())),
             QStringLiteral("ok"));

    Seen seen;
    QVERIFY2(dictate(seen, wav_), qPrintable(app_->messages(seen.from).join('\n')));
    QVERIFY2(app_->find(QStringLiteral("insertion path: clipboard paste (web/rich text)"), seen.from) >= 0,
             qPrintable(app_->messages(seen.from).join('\n')));
    const QString cleaned = lastCaptureLine(app_->captureFile()).value(QStringLiteral("cleaned")).toString();
    QVERIFY(!cleaned.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), cleaned, kTimeoutMs);

    QStringList clipboard;
    QVERIFY2(TestSupport::waitUntil([&] {
      clipboard = target.process.request(QStringLiteral("clipboard")).split(QLatin1Char(' '));
      return clipboard.size() == 2 && unb64(clipboard[0]) == copied && clipboard[1] != QLatin1String("-");
    }, kTimeoutMs), qPrintable(clipboard.join(' ')));
    const QImage restored = QImage::fromData(QByteArray::fromBase64(clipboard[1].toLatin1()), "PNG");
    QCOMPARE(restored.convertToFormat(QImage::Format_RGB32), image);
  }

  // Quit and started again on the same profile, the app hears its first dictation as it hears
  // a repeat of the same recording: it starts from the normalisation the last run ended with,
  // kept in its data folder for the user alone.
  void aRestartHearsItsFirstDictationAsItsRepeat() {
    app_->stop();
    const QString state = app_->dataHome() + QStringLiteral("/Lorvane/speech-state");
    QVERIFY2(QFileInfo::exists(state), "the earlier dictations kept the recogniser's state");
    QCOMPARE(QFileInfo(state).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions());
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
    Target target;
    QVERIFY(startTarget(target, QStringLiteral("qt"), QStringLiteral("lorvane-e2e-restart")));
    QVERIFY(target.focus());
    QStringList heard;
    for (int take = 0; take < 2; ++take) {
      Seen seen;
      QVERIFY2(dictate(seen, wav_), qPrintable(app_->messages(seen.from).join('\n')));
      heard << lastCaptureLine(app_->captureFile()).value(QStringLiteral("raw")).toString();
    }
    qInfo("first after the start: \"%s\", repeat: \"%s\"", qUtf8Printable(heard[0]), qUtf8Printable(heard[1]));
    QCOMPARE(heard[0], heard[1]);
    QVERIFY2(wordErrorRate(kSentence, heard[0]) <= kWordErrorRate, qPrintable(heard[0]));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestDictateE2E test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dictatee2e.moc"
