// The built app with an OpenAI-compatible provider of its own on the loopback interface (the
// AI tests' recording server), its key in the session keyring: the provider transcribes the
// recording and polishes the text. A provider that fails leaves the on-device transcript.
#include <QApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "linux/LibsecretStore.h"
#include "support/AppProcess.h"
#include "support/Dictation.h"
#include "support/PasteTargets.h"
#include "support/RecordingHttpServer.h"
#include "support/SpeechSupport.h"

using PasteTargets::unb64;

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kSentence = Dictation::sentence;
// Made up for this run, so that finding it anywhere is a leak.
const QString kKey = QStringLiteral("sk-e2e-%1").arg(QDateTime::currentMSecsSinceEpoch());
const QStringList kVocabulary = {QStringLiteral("Lorvane"), QStringLiteral("Tembric")};

using Multipart::formField;

}  // namespace

class TestDictateAI : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  RecordingServer server_;
  std::shared_ptr<LibsecretStore> keyring_;
  std::unique_ptr<AppProcess> app_;
  XTestInjector keys_;
  PasteTargets::Target target_;

  QString text() { return unb64(target_.request(QStringLiteral("get text"))); }

  // A dictation into the cleared, focused text edit; the log line it began at.
  bool dictate(qsizetype* from) {
    if (!Dictation::focusText(target_)) return false;
    *from = app_->lineCount();
    return Dictation::dictateUntilInserted(*app_, keys_, wav_, *from);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kSentence, dir_.path(), QStringLiteral("sentence"));
    QVERIFY(!wav_.isEmpty());
    QVERIFY(server_.listen());
    keyring_ = std::make_shared<LibsecretStore>();
    QVERIFY2(AIKeychain::save(*keyring_, kKey, AIProvider::custom), "the session keyring takes the key");

    app_ = std::make_unique<AppProcess>();
    const QString endpoint = server_.base() + QStringLiteral("/v1");
    app_->writePreferences(AppProcessSupport::rightOptionHold(), [&](UserDefaults& defaults) {
      AppProcessSupport::useLoopbackProvider(defaults, endpoint);
      defaults.setBool(QStringLiteral("aiPolishEnabled"), true);
      defaults.setStringList(QStringLiteral("customVocabulary"), kVocabulary);
      defaults.setString(QStringLiteral("language"), QStringLiteral("en-US"));
    });
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
    QVERIFY(target_.startQtAccessible(QStringLiteral("lorvane-e2e-ai")));
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
    server_.requests.clear();
    server_.script.clear();
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
    if (keyring_) AIKeychain::deleteKey(*keyring_, AIProvider::custom);
  }

  // The provider's transcript, polished by the provider, is what lands; the transcription
  // request carries the vocabulary and the language, and the key goes to the provider only.
  void providerTranscriptAndPolishLand() {
    const QString transcript = QStringLiteral("please send the Lorvane report to Tembric by friday afternoon");
    const QString polished = QStringLiteral("Please send the Lorvane report to Tembric by Friday afternoon.");
    server_.script << Answer{200, QJsonDocument(QJsonObject{{QStringLiteral("text"), transcript}}).toJson()}
                   << Answer{200, OpenAIAnswer::chat(polished)};
    qsizetype from = 0;
    QVERIFY2(dictate(&from), qPrintable(app_->messages(from).join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(text(), polished, kTimeoutMs);

    QCOMPARE(server_.requests.size(), 2);
    const RecordedRequest& transcription = server_.requests.at(0);
    QCOMPARE(transcription.path, QByteArray("/v1/audio/transcriptions"));
    QCOMPARE(formField(transcription.body, "model"), QByteArray("local-whisper"));
    QCOMPARE(formField(transcription.body, "prompt"), kVocabulary.join(QStringLiteral(", ")).toUtf8());
    QCOMPARE(formField(transcription.body, "language"), QByteArray("en"));
    QCOMPARE(transcription.header("Authorization"), "Bearer " + kKey.toUtf8());
    const RecordedRequest& polish = server_.requests.at(1);
    QCOMPARE(polish.path, QByteArray("/v1/chat/completions"));
    QVERIFY2(polish.body.contains(transcript.mid(1).toUtf8()), polish.body.constData());

    QVERIFY(!app_->logText().contains(kKey));
    QVERIFY(!AppProcess::contents(app_->preferencesFile()).contains(kKey.toUtf8()));
    QVERIFY(!AppProcess::contents(app_->historyFile()).contains(kKey.toUtf8()));
  }

  // The provider answers with errors only: the on-device transcript lands, and the app says
  // that it fell back and why.
  void providerFailureLeavesTheOnDeviceTranscript() {
    server_.script << Answer{500, "{\"error\":{\"message\":\"the model is overloaded\"}}"}
                   << Answer{500, "{\"error\":{\"message\":\"the model is overloaded\"}}"};
    qsizetype from = 0;
    QVERIFY2(dictate(&from), qPrintable(app_->messages(from).join('\n')));
    QVERIFY2(app_->find(QRegularExpression(QStringLiteral("^provider transcription failed: .+")), from) >= 0,
             qPrintable(app_->messages(from).join('\n')));
    QString landed;
    QVERIFY(TestSupport::waitUntil([&] { return !(landed = text()).isEmpty(); }, kTimeoutMs));
    const double wer = Dictation::wordErrorRate(kSentence, landed);
    qInfo("on-device: \"%s\", word error rate %.0f %%", qUtf8Printable(landed), wer * 100);
    QVERIFY2(wer <= Dictation::maxWordErrorRate, qPrintable(landed));
    QVERIFY(server_.requests.size() >= 1);
    QCOMPARE(server_.requests.first().path, QByteArray("/v1/audio/transcriptions"));
    QVERIFY(!app_->logText().contains(kKey));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestDictateAI test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dictateai.moc"
