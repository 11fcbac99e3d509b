// The AI pane's key on the session's real keyring (gnome-keyring inside the headless session),
// tested against the loopback server: Save stores it, Test sends it as the bearer token,
// Remove deletes it, and it never reaches the preferences file or a log line.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "core/platform/JsonUserDefaults.h"
#include "linux/LibsecretStore.h"
#include "support/ModelFixture.h"
#include "support/RecordingHttpServer.h"
#include "ui/kit/SettingsControls.h"
#include "ui/settings/AIPane.h"

namespace {
const QString service = QStringLiteral("dev.tembric.lorvane.ai");
const QString secret = QStringLiteral("sk-headless-0123456789");

// What another client of the keyring sees under the two attributes.
QString lookedUpElsewhere(const QString& account) {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "service", service, "account", account});
  if (!tool.waitForFinished(10'000)) return QStringLiteral("<secret-tool did not finish>");
  return QString::fromUtf8(tool.readAllStandardOutput());
}

QByteArray chatAnswer(const QByteArray& content) {
  return "{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"" + content + "\"}}]}";
}

// Every message of the run, debug lines included.
QMutex logLock;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  {
    QMutexLocker locker(&logLock);
    logLines.append(message);
  }
  if (previousHandler) previousHandler(type, context, message);
}
}  // namespace

class TestAIPaneKeyring : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("needs scripts/headless-session");
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.*.debug=true"));
    previousHandler = qInstallMessageHandler(keepMessage);
  }
  void cleanupTestCase() {
    qInstallMessageHandler(previousHandler);
    clear();
  }
  void init() { clear(); }

  void saveTestRemove() {
    RecordingServer server;
    QVERIFY(server.listen());
    ModelFixture fixture;
    Platform platform = fixture.platform();
    const QString preferences = fixture.folder.filePath("preferences.json");
    platform.defaults = std::make_shared<JsonUserDefaults>(preferences);
    platform.secretStore = std::make_shared<LibsecretStore>();
    AppModel model(platform, std::make_unique<FakeHUDPresenter>());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new AIPane(model, &window);
    layout->addWidget(pane);
    window.setFixedWidth(669);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* menu = pane->findChild<SettingsMenu*>("providerMenu");
    int custom = -1;
    for (int i = 0; i < menu->options().size(); ++i)
      if (menu->options()[i].first.value<AIProvider>() == AIProvider::custom) custom = i;
    QVERIFY(custom >= 0);
    Q_EMIT menu->activated(custom);
    QCOMPARE(model.aiProvider(), AIProvider::custom);
    QTest::keyClicks(pane->findChild<SettingsField*>("endpointField"), server.base() + "/v1");
    QTest::keyClicks(pane->findChild<SettingsField*>("modelField"), "test-model");

    QTest::keyClicks(pane->findChild<SettingsField*>("keyField"), secret);
    QTest::mouseClick(pane->findChild<QPushButton*>("saveKeyButton"), Qt::LeftButton);
    QCOMPARE(pane->findChild<QLabel*>("keyStatus")->text(), QStringLiteral("Saved in the keyring"));
    QCOMPARE(lookedUpElsewhere("api-key.custom"), secret);

    server.script.append({200, chatAnswer("OK")});
    QTest::mouseClick(pane->findChild<QPushButton*>("testButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->isTesting(), 30'000);
    QCOMPARE(pane->findChild<QLabel*>("testSubtitle")->text(), QStringLiteral("Connected to test-model: OK"));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests[0].header("Authorization"), QByteArray("Bearer ") + secret.toUtf8());

    QTest::mouseClick(pane->findChild<QPushButton*>("removeKeyButton"), Qt::LeftButton);
    QCOMPARE(pane->findChild<QLabel*>("keyStatus")->text(), QStringLiteral("Key removed"));
    QCOMPARE(lookedUpElsewhere("api-key.custom"), QString());
    QVERIFY(!model.aiKeyConfigured());

    // The preferences file holds the setup, never the key; no log line names it.
    QFile file(preferences);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(saved.contains("test-model"));
    QVERIFY(!saved.contains(secret.toUtf8()));
    QMutexLocker locker(&logLock);
    QVERIFY(!logLines.isEmpty());
    for (const QString& line : std::as_const(logLines)) QVERIFY2(!line.contains(secret), qPrintable(line));
  }

 private:
  static void clear() {
    LibsecretStore store;
    for (const QString& account : {QStringLiteral("api-key"), QStringLiteral("api-key.custom")})
      store.remove(AIKeychain::baseQuery(account));
  }
};

QTEST_MAIN(TestAIPaneKeyring)
#include "tst_aipanekeyring.moc"
