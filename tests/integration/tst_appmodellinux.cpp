// The model on the desktop's real services (JSON preferences, the keyring, the X11 key tap,
// the accessibility bus, the sound server), each test in a profile of its own, inside the
// headless session.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>

#include "core/model/AppModel.h"
#include "core/model/Permissions.h"
#include "core/pipeline/AIKeychain.h"
#include "core/platform/JsonUserDefaults.h"
#include "core/platform/SecretStore.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "fakes/FakeHUDPresenter.h"
#include "linux/LinuxPlatform.h"
#include "linux/PulseAudioInput.h"
#include "support/AwaitTask.h"
#include "support/SessionAccessibility.h"

namespace {
using SessionAccessibility::setAccessibilityEnabled;

const QStringList keyAccounts{QStringLiteral("api-key"), QStringLiteral("api-key.openAI"),
                              QStringLiteral("api-key.groq"), QStringLiteral("api-key.custom"),
                              QStringLiteral("api-key.ollama")};

// Points libpulse at another server address for the life of the object: by default a socket
// where nothing listens.
class NoSoundServer {
 public:
  explicit NoSoundServer(const QByteArray& address = "unix:/nonexistent/lorvane-no-server")
      : saved_(qgetenv("PULSE_SERVER")) {
    qputenv("PULSE_SERVER", address);
  }
  ~NoSoundServer() {
    if (saved_.isEmpty())
      qunsetenv("PULSE_SERVER");
    else
      qputenv("PULSE_SERVER", saved_);
  }

 private:
  QByteArray saved_;
};
}  // namespace

class TestAppModelLinux : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> profile_;

  // The app's own platform bundle, with its files below this test's profile.
  Platform platform() {
    Platform platform = makeLinuxPlatform();
    platform.paths = Paths::under(profile_->path());
    platform.defaults = std::make_shared<JsonUserDefaults>(platform.paths.preferencesFile);
    return platform;
  }

  std::unique_ptr<AppModel> model(const Platform& platform) {
    return std::make_unique<AppModel>(platform, std::make_unique<FakeHUDPresenter>());
  }

  void clearKeys() {
    auto store = makeLinuxPlatform().secretStore;
    for (const QString& account : keyAccounts) store->remove(AIKeychain::baseQuery(account));
  }

 private Q_SLOTS:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("LORVANE_SESSION_DIR")) QSKIP("needs scripts/headless-session");
  }
  void init() {
    profile_ = std::make_unique<QTemporaryDir>();
    QVERIFY(profile_->isValid());
    QVERIFY(setAccessibilityEnabled(true));
    clearKeys();
  }
  void cleanup() {
    setAccessibilityEnabled(true);
    clearKeys();
  }

  void aFreshProfileHasEveryPermissionAndStoresTheDefaults() {
    const Platform p = platform();
    auto m = model(p);
    QVERIFY(m->microphoneGranted());
    QVERIFY(m->accessibilityGranted());
    QVERIFY(m->shortcuts().isTapActive());
    QCOMPARE(m->errorMessage(), std::nullopt);
    QVERIFY(m->history().isEmpty());
    QCOMPARE(m->captureStatus(), QStringLiteral("No capture file yet."));
    QVERIFY(TestSupport::awaitTask(Permissions::requestMicrophone(p.audioInput)));

    // What another process reads from the preferences file.
    const JsonUserDefaults stored(p.paths.preferencesFile);
    const std::optional<DefaultsValue> configuration = stored.value(QStringLiteral("shortcutConfiguration"));
    QVERIFY(configuration && std::holds_alternative<QByteArray>(*configuration));
    const std::optional<ShortcutConfiguration> decoded =
        ShortcutConfiguration::fromJsonData(std::get<QByteArray>(*configuration));
    QVERIFY(decoded);
    QVERIFY(ModelEquality::same(*decoded, ShortcutConfiguration::defaultConfiguration()));
  }

  void aSecondModelReadsPreferencesAndHistoryBack() {
    const Platform p = platform();
    QList<DictationRecord> recorded;
    {
      auto first = model(p);
      first->setLanguage(Language::german);
      first->setOverlayStyle(OverlayStyle::card);
      first->setCaptureDictations(true);
      first->persistPreferences();
      first->recordHistory(QStringLiteral("  um hello there "), QStringLiteral("Hello there."));
      first->recordHistory(QStringLiteral("second"), QStringLiteral("Second\u00A0one.\n"));
      first->captureDictation(QStringLiteral("second"), QStringLiteral("Second one."), QStringLiteral("dictation"));
      recorded = first->history();
      QCOMPARE(recorded.size(), 2);
    }
    auto second = model(p);
    QCOMPARE(second->language(), Language::german);
    QCOMPARE(second->overlayStyle(), OverlayStyle::card);
    QVERIFY(second->captureDictations());
    const QList<DictationRecord> read = second->history();
    QCOMPARE(read.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(read[i].id, recorded[i].id);
      QCOMPARE(read[i].text, recorded[i].text);
      QCOMPARE(read[i].raw, recorded[i].raw);
      QCOMPARE(read[i].appName, QStringLiteral("Unknown app"));
      QCOMPARE(read[i].date.toSecsSinceEpoch(), recorded[i].date.toSecsSinceEpoch());
    }
    QCOMPARE(read[0].text, QStringLiteral("Second\u00A0one."));
    QCOMPARE(read[1].raw, std::optional<QString>(QStringLiteral("um hello there")));
    QCOMPARE(second->captureStatus(), QStringLiteral("1 dictation \u00B7 1 KB"));
    QVERIFY(second->shortcuts().isTapActive());
  }

  void aLegacyKeyringKeyMovesToTheInferredProvider() {
    const Platform p = platform();
    p.defaults->setValue(QStringLiteral("aiProvider"), QStringLiteral("apple"));
    QVERIFY(p.secretStore->save(AIKeychain::baseQuery(QStringLiteral("api-key")), "sk-legacy-key"));
    auto m = model(p);
    QCOMPARE(m->aiProvider(), AIProvider::apple);
    QCOMPARE(AIKeychain::read(*p.secretStore, QStringLiteral("api-key.openAI")),
             std::optional<QString>(QStringLiteral("sk-legacy-key")));
    QCOMPARE(AIKeychain::read(*p.secretStore, QStringLiteral("api-key")), std::nullopt);
  }

  void withoutASoundServerTheMicrophoneIsNotGranted() {
    const NoSoundServer noServer;
    Platform p = platform();
    p.audioInput = std::make_shared<PulseAudioInput>();  // connects under the dead address
    auto m = model(p);
    QVERIFY(!m->microphoneGranted());
    QVERIFY(m->accessibilityGranted());
    QVERIFY(!TestSupport::awaitTask(Permissions::requestMicrophone(p.audioInput)));
  }

  // A server that takes the connection and never answers: the start-up is not held up for
  // good, and the microphone counts as missing.
  void aSoundServerThatNeverAnswersIsNoMicrophone() {
    QLocalServer mute;
    QVERIFY(mute.listen(profile_->filePath(QStringLiteral("mute-pulse"))));
    const NoSoundServer noServer("unix:" + QFile::encodeName(mute.fullServerName()));
    Platform p = platform();
    p.audioInput = std::make_shared<PulseAudioInput>();
    auto m = model(p);
    QVERIFY(!m->microphoneGranted());
    QVERIFY(m->shortcuts().isTapActive());
    QVERIFY(!TestSupport::awaitTask(Permissions::requestMicrophone(p.audioInput)));
  }

  void withAccessibilityOffTheAppIsNotTrusted() {
    QVERIFY(setAccessibilityEnabled(false));
    const Platform p = platform();
    QVERIFY(!p.accessibility->isTrusted());
    auto m = model(p);
    QVERIFY(!m->accessibilityGranted());
    QVERIFY(m->microphoneGranted());
    // The key tap needs no accessibility on X11; it runs all the same.
    QVERIFY(m->shortcuts().isTapActive());
    QVERIFY(setAccessibilityEnabled(true));
    m->refreshPermissions();
    QVERIFY(m->accessibilityGranted());
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Lorvane"));
  TestAppModelLinux test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_appmodellinux.moc"
