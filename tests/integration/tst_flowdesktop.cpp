// A whole dictation on the Linux desktop of the headless session: the model on the real
// platform, the right Control key held through XTest while flite speaks into the virtual
// microphone, and the text landing in a real Qt window through the accessibility bus.
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "AtspiQtTarget.h"
#include "core/model/AppModel.h"
#include "core/platform/JsonUserDefaults.h"
#include "core/platform/Workspace.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "fakes/FakeHUDPresenter.h"
#include "linux/LinuxPlatform.h"
#include "support/Bindings.h"
#include "support/RecordingHttpServer.h"
#include "support/SpeechSupport.h"
#include "support/XTestInjector.h"

namespace {

QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}

ShortcutConfiguration rightControlHold() {
  ShortcutConfiguration configuration = ShortcutConfiguration::disabled();
  configuration.hold = Bindings::rightControlAlone();
  return configuration;
}

using Bindings::rightOptionHold;

// Info lines of the app's categories, from any thread.
struct AppLog {
  static inline QMutex mutex;
  static inline QStringList lines;
  static inline QtMessageHandler previous = nullptr;
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && qstrncmp(context.category, "dev.tembric.lorvane.", 20) == 0) {
      QMutexLocker lock(&mutex);
      lines.append(message);
    }
    if (previous) previous(type, context, message);
  }
  static QStringList all() {
    QMutexLocker lock(&mutex);
    return lines;
  }
};

double wordErrorRate(const QString& reference, const QString& heard) {
  const QStringList ref = SpeechSupport::words(reference);
  return double(SpeechSupport::wordErrors(ref, SpeechSupport::words(heard))) / double(ref.size());
}

}  // namespace

class TestDictationFlowDesktop : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString sentence_ = QStringLiteral("Please send me the report by Friday afternoon.");
  QString wav_;
  int homes_ = 0;

  std::unique_ptr<AppModel> makeModel(const ShortcutConfiguration& configuration = rightControlHold()) {
    Platform platform = makeLinuxPlatform();
    // Each model its own files, as on a fresh account.
    platform.paths = Paths::under(dir_.filePath(QStringLiteral("home%1").arg(++homes_)));
    platform.defaults = std::make_shared<JsonUserDefaults>(platform.paths.preferencesFile);
    auto model = std::make_unique<AppModel>(platform, std::make_unique<FakeHUDPresenter>());
    model->setShortcutConfiguration(configuration);
    model->shortcuts().update(configuration);
    model->shortcuts().ensureTap();
    return model;
  }

  // Plays the WAV into the virtual microphone while the event loop keeps running.
  bool play(const QString& wav) {
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), wav});
    if (!player.waitForStarted(10000)) return false;
    return QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 60000) &&
           player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(sentence_, dir_.path(), QStringLiteral("sentence"));
    QVERIFY2(!wav_.isEmpty(), "flite and sox make the fixture");
    AppLog::previous = qInstallMessageHandler(AppLog::handler);
  }

  // With the right Option preset held, the start's selection capture on the copy route
  // posts no copy chord with the key down and does not wait for its release either: the
  // engine listens at once, and the release ends the dictation as usual.
  void heldModifierBindingDoesNotHoldTheMicrophoneBack() {
    // A window on the copy route: the target again, from an Electron-style install folder.
    const QString folder = dir_.filePath(QStringLiteral("chatapp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/resources")));
    QFile asar(folder + QStringLiteral("/resources/app.asar"));
    QVERIFY(asar.open(QIODevice::WriteOnly));
    asar.close();
    const QString program = folder + QStringLiteral("/chatapp");
    QFile::remove(program);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess target;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    target.setProcessEnvironment(environment);
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(program, {QStringLiteral("--qt-target")});
    QVERIFY(target.waitForStarted(10000));
    auto line = [&target] {
      if (!QTest::qWaitFor([&] { return target.canReadLine() || target.state() == QProcess::NotRunning; }, 10000))
        return QByteArray();
      return target.readLine().trimmed();
    };
    QCOMPARE(line(), QByteArray("ready"));
    target.write("focus edit\n");
    QCOMPARE(line(), QByteArray("ok"));

    RecordingServer server;
    QVERIFY(server.listen());
    std::unique_ptr<AppModel> model = makeModel(rightOptionHold());
    model->setAIProvider(AIProvider::custom);
    model->setAIEndpoint(server.base() + QStringLiteral("/v1"));
    model->setAIModel(QStringLiteral("local"));
    model->setAITranscriptionEnabled(false);
    model->setAIEnabled(true);
    model->setAutoInsert(false);
    QVERIFY(model->aiConfigured());
    QTRY_VERIFY_WITH_TIMEOUT(model->shortcuts().isTapActive(), 10000);
    Workspace& workspace = *model->platform().workspace;
    QTRY_VERIFY_WITH_TIMEOUT(workspace.frontmostApplication() && workspace.frontmostApplication()->pid == target.processId(),
                             10000);
    QVERIFY(AppModel::isElectron(*workspace.frontmostApplication()));

    const qsizetype before = AppLog::all().size();
    XTestInjector injector;
    QVERIFY(injector.press(QStringLiteral("Alt_R")));
    QTRY_VERIFY_WITH_TIMEOUT(model->isRecording(), 20000);
    QVERIFY(injector.release(QStringLiteral("Alt_R")));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isRecording() && model->status() == QStringLiteral("Idle"), 30000);
    const QStringList lines = AppLog::all().mid(before);
    QVERIFY2(lines.contains(QStringLiteral("key poster: a modifier key is held; copy skipped")), qPrintable(lines.join('\n')));
    QVERIFY(!lines.contains(QStringLiteral("key poster: a modifier key is held; nothing posted")));
    QVERIFY(!model->isEditSession());
    QVERIFY(lines.contains(QStringLiteral("engine listening")));
    target.closeWriteChannel();
    if (!target.waitForFinished(3000)) target.kill();
    target.waitForFinished(3000);
  }

  // Polish on a local provider holds its answer while the user activates another window:
  // the text lands in the window the dictation began in, and nowhere else.
  void lateAnswerLandsInTheFirstTarget() {
    AtspiQtTarget::TargetProcess first(QStringLiteral("qt"));
    AtspiQtTarget::TargetProcess second(QStringLiteral("qt"));
    QVERIFY(first.started() && second.started());
    RecordingServer server;
    QVERIFY(server.listen());
    // An answer the guard turns down: the cleaned text goes in, after the wait all the same.
    server.script << Answer{200, "{\"choices\":[{\"message\":{\"content\":\"x\"}}]}", 2000};
    std::unique_ptr<AppModel> model = makeModel();
    model->setAIProvider(AIProvider::custom);
    model->setAIEndpoint(server.base() + QStringLiteral("/v1"));
    model->setAIModel(QStringLiteral("local"));
    model->setAITranscriptionEnabled(false);
    model->setAIPolishEnabled(true);
    QVERIFY(model->aiConfigured());
    QTRY_VERIFY_WITH_TIMEOUT(model->shortcuts().isTapActive(), 10000);
    Workspace& workspace = *model->platform().workspace;
    QVERIFY(first.focus(QStringLiteral("edit")));
    QTRY_VERIFY_WITH_TIMEOUT(workspace.frontmostApplication() && workspace.frontmostApplication()->pid == first.pid(),
                             10000);

    XTestInjector injector;
    QVERIFY(injector.press(QStringLiteral("Control_R")));
    QTRY_VERIFY_WITH_TIMEOUT(model->isRecording(), 20000);
    QVERIFY(play(wav_));
    QVERIFY(injector.release(QStringLiteral("Control_R")));
    QTRY_COMPARE_WITH_TIMEOUT(model->status(), QStringLiteral("Polishing…"), 30000);

    // The user moves on to the other window while the provider works.
    QVERIFY(second.focus(QStringLiteral("edit")));
    std::optional<RunningApplication> other;
    QTRY_VERIFY_WITH_TIMEOUT((other = workspace.frontmostApplication()) && other->pid != first.pid(), 10000);
    if (other->pid != second.pid()) {
      RunningApplication app;
      app.pid = second.pid();
      workspace.activate(app);
    }
    QTRY_VERIFY_WITH_TIMEOUT(workspace.frontmostApplication() && workspace.frontmostApplication()->pid == second.pid(),
                             10000);

    QTRY_VERIFY_WITH_TIMEOUT(model->status() == QStringLiteral("Idle"), 30000);
    QCOMPARE(server.requests.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!first.text(QStringLiteral("edit")).isEmpty(), 10000);
    QCOMPARE(first.text(QStringLiteral("edit")), model->cleanedText());
    QCOMPARE(second.text(QStringLiteral("edit")), QString());
    QCOMPARE(model->errorMessage(), std::nullopt);
  }

  void heldShortcutDictatesIntoAWindow() {
    AtspiQtTarget::TargetProcess target(QStringLiteral("qt"));
    QVERIFY(target.started());
    std::unique_ptr<AppModel> model = makeModel();
    QTRY_VERIFY_WITH_TIMEOUT(model->shortcuts().isTapActive(), 10000);
    QVERIFY(target.focus(QStringLiteral("edit")));
    Workspace& workspace = *model->platform().workspace;
    QTRY_VERIFY_WITH_TIMEOUT(workspace.frontmostApplication() && workspace.frontmostApplication()->pid == target.pid(),
                             10000);

    XTestInjector injector;
    QVERIFY(injector.isOpen());
    QVERIFY(injector.press(QStringLiteral("Control_R")));
    QTRY_VERIFY_WITH_TIMEOUT(model->isRecording(), 20000);
    QCOMPARE(model->targetApp()->pid, target.pid());
    QVERIFY(play(wav_));
    QVERIFY(injector.release(QStringLiteral("Control_R")));

    QTRY_VERIFY_WITH_TIMEOUT(!model->isRecording() && model->status() == QStringLiteral("Idle"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!target.text(QStringLiteral("edit")).isEmpty(), 10000);
    const QString landed = target.text(QStringLiteral("edit"));
    const double wer = wordErrorRate(sentence_, landed);
    qInfo("heard: \"%s\"  landed: \"%s\"  word error rate %.0f %%", qUtf8Printable(model->finalizedText()),
          qUtf8Printable(landed), wer * 100);
    QVERIFY2(wer <= 0.30, qPrintable(landed));
    QCOMPARE(landed, model->cleanedText());
    QCOMPARE(model->errorMessage(), std::nullopt);

    QCOMPARE(model->history().size(), 1);
    QCOMPARE(model->history().first().text, model->cleanedText());
    QCOMPARE(model->history().first().raw, std::optional<QString>(model->finalizedText()));
    QVERIFY(QFile::exists(model->historyFileURL()));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return AtspiQtTarget::run(argc, argv);
  QApplication app(argc, argv);
  TestDictationFlowDesktop test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_flowdesktop.moc"
