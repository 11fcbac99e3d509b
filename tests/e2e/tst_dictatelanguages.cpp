// The built app with each kind of dictation language: British English is heard by the
// US-English model on the device; Spanish, which no model here knows, records for the
// provider's transcription (meter, recording, the overlay listening) and the provider's text
// lands; without provider transcription a Spanish dictation is refused at its start.
#include <QApplication>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/RecordingHttpServer.h"
#include "support/SpeechSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/X11Desktop.h"
#include "support/Dictation.h"

using PasteTargets::unb64;

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kHoldKey = Dictation::holdKey;
const QString kSentence = Dictation::sentence;
constexpr double kWordErrorRate = Dictation::maxWordErrorRate;

using Multipart::formField;

}  // namespace

class TestDictateLanguages : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  std::unique_ptr<AppProcess> app_;
  X11Desktop x_;
  XTestInjector keys_;
  RecordingServer server_;
  PasteTargets::Target target_;

  QString text() { return unb64(target_.request(QStringLiteral("get text"))); }

  bool startApp(const std::function<void(UserDefaults&)>& more) {
    if (app_) app_->stop();
    app_ = std::make_unique<AppProcess>();
    app_->writePreferences(AppProcessSupport::rightOptionHold(), more);
    return app_->start();
  }

  bool focusTarget() { return Dictation::focusText(target_); }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen() && keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kSentence, dir_.path(), QStringLiteral("sentence"));
    QVERIFY2(!wav_.isEmpty(), "flite and sox make the spoken sentence");
    QVERIFY(server_.listen());
    QVERIFY(target_.startQtAccessible(QStringLiteral("lorvane-e2e-languages")));
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
    server_.requests.clear();
    server_.script.clear();
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
  }

  // British English: the US-English model hears it, and the log says which model served it.
  void britishEnglishIsHeardOnTheDevice() {
    QVERIFY2(startApp([](UserDefaults& d) { d.setString(QStringLiteral("language"), QStringLiteral("en-GB")); }),
             qPrintable(app_->logText()));
    QVERIFY(focusTarget());
    const qsizetype from = app_->lineCount();
    QVERIFY2(Dictation::holdAndSpeak(*app_, keys_, kHoldKey, wav_, from), qPrintable(app_->logText()));
    QVERIFY(app_->find(QStringLiteral("speech: locale en-GB is recognised with the en-US model"), from) >= 0);
    QString landed;
    QVERIFY(TestSupport::waitUntil([&] { return !(landed = text()).isEmpty(); }, kTimeoutMs));
    const double wer = Dictation::wordErrorRate(kSentence, landed);
    qInfo("en-GB: \"%s\", word error rate %.0f %%", qUtf8Printable(landed), wer * 100);
    QVERIFY2(wer <= kWordErrorRate, qPrintable(landed));
  }

  // Spanish with provider transcription: the dictation listens as any other (the overlay is up,
  // the microphone recorded), no on-device words, and the provider's text lands.
  void spanishIsTranscribedByTheProvider() {
    const QString endpoint = server_.base() + QStringLiteral("/v1");
    QVERIFY2(startApp([&](UserDefaults& d) {
      d.setString(QStringLiteral("language"), QStringLiteral("es-ES"));
      d.setBool(QStringLiteral("captureDictations"), true);
      AppProcessSupport::useLoopbackProvider(d, endpoint);
    }), qPrintable(app_->logText()));
    const QString transcript = QStringLiteral("Por favor, envíame el informe el viernes por la tarde.");
    server_.script << Answer{200, QJsonDocument(QJsonObject{{QStringLiteral("text"), transcript}}).toJson()};
    QVERIFY(focusTarget());

    const qsizetype from = app_->lineCount();
    bool overlayWhileListening = false;
    QVERIFY2(Dictation::holdAndSpeak(*app_, keys_, kHoldKey, wav_, from, [&] {
      if (!x_.overrideRedirectWindows(app_->pid()).isEmpty()) overlayWhileListening = true;
    }), qPrintable(app_->logText()));
    QVERIFY(app_->find(QStringLiteral("speech: no on-device model for locale es-ES; recording for provider "
                                      "transcription only"),
                       from) >= 0);
    QVERIFY(AppProcess::waitForFile(app_->captureFile(), [](const QByteArray& bytes) { return !bytes.isEmpty(); },
                                    kTimeoutMs));
    const QJsonObject capture = Dictation::lastCaptureLine(app_->captureFile());
    QCOMPARE(capture.value(QStringLiteral("raw")).toString(), transcript);
    QTRY_COMPARE_WITH_TIMEOUT(text(), capture.value(QStringLiteral("cleaned")).toString(), kTimeoutMs);
    QVERIFY(!text().isEmpty());
    QVERIFY(overlayWhileListening);

    QCOMPARE(server_.requests.size(), 1);
    const RecordedRequest& request = server_.requests.first();
    QCOMPARE(request.path, QByteArray("/v1/audio/transcriptions"));
    QCOMPARE(formField(request.body, "language"), QByteArray("es"));
    QCOMPARE(formField(request.body, "model"), QByteArray("local-whisper"));
    // The recording holds the spoken sentence: a WAV file of seconds of 16 kHz audio.
    const QByteArray file = formField(request.body, "file");
    QVERIFY2(file.startsWith("RIFF") && file.mid(8, 4) == "WAVE", file.left(16).toHex().constData());
    QVERIFY2(file.size() > 44 + 16000 * 2, qPrintable(QString::number(file.size())));
    // Nothing was heard on the device: the words are the provider's alone.
    QVERIFY(app_->find(QRegularExpression(QStringLiteral("^engine start failed")), from) < 0);
  }

  // Spanish without provider transcription: the start is refused with the engine's text, and
  // nothing listens or lands.
  void spanishWithoutTheProviderIsRefusedAtTheStart() {
    QVERIFY2(startApp([](UserDefaults& d) { d.setString(QStringLiteral("language"), QStringLiteral("es-ES")); }),
             qPrintable(app_->logText()));
    QVERIFY(focusTarget());
    const qsizetype from = app_->lineCount();
    QVERIFY(keys_.press(kHoldKey));
    const bool refused = app_->waitForLog(
        QStringLiteral("engine start failed: Speech recognition is not available for locale es-ES on this computer."),
        kTimeoutMs, from);
    QVERIFY(keys_.release(kHoldKey));
    QVERIFY2(refused, qPrintable(app_->messages(from).join('\n')));
    QVERIFY(app_->find(QStringLiteral("engine listening"), from) < 0);
    QVERIFY(server_.requests.isEmpty());
    QCOMPARE(text(), QString());
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestDictateLanguages test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dictatelanguages.moc"
