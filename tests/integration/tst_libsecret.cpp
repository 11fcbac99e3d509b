// API keys in the session's real keyring (gnome-keyring inside the headless session).
#include <QProcess>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "linux/LibsecretStore.h"

namespace {
const QString service = QStringLiteral("dev.tembric.lorvane.ai");

// What another client of the keyring sees under the two attributes.
QString lookedUpElsewhere(const QString& account) {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "service", service, "account", account});
  if (!tool.waitForFinished(10'000)) return QStringLiteral("<secret-tool did not finish>");
  return QString::fromUtf8(tool.readAllStandardOutput());
}
}  // namespace

class TestLibsecret : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("needs scripts/headless-session");
  }
  void init() { clear(); }
  void cleanupTestCase() { clear(); }

  void saveReadReplaceDelete() {
    LibsecretStore store;
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>());
    QVERIFY(AIKeychain::save(store, "sk-first-ü", AIProvider::openAI));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>("sk-first-ü"));
    QCOMPARE(lookedUpElsewhere("api-key.openAI"), QStringLiteral("sk-first-ü"));

    QVERIFY(AIKeychain::save(store, "sk-second", AIProvider::openAI));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>("sk-second"));
    QVERIFY(AIKeychain::save(store, "gsk-groq", AIProvider::groq));
    QCOMPARE(AIKeychain::read(store, "api-key.openai"), std::optional<QString>());  // exact account text

    QVERIFY(AIKeychain::deleteKey(store, AIProvider::openAI));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>());
    QCOMPARE(AIKeychain::read(store, "api-key.groq"), std::optional<QString>("gsk-groq"));
    QVERIFY(store.remove(AIKeychain::baseQuery("api-key.openAI")) == SecretStore::RemoveResult::noItem);
    QVERIFY(AIKeychain::deleteKey(store, AIProvider::openAI));  // nothing left to remove
  }

  void replacingLeavesOneItem() {
    LibsecretStore store;
    QVERIFY(AIKeychain::save(store, "one", AIProvider::custom));
    QVERIFY(AIKeychain::save(store, "two", AIProvider::custom));
    QVERIFY(store.remove(AIKeychain::baseQuery("api-key.custom")) == SecretStore::RemoveResult::removed);
    QCOMPARE(AIKeychain::read(store, "api-key.custom"), std::optional<QString>());
  }

  void emptyKeyIsStoredAsEmpty() {
    LibsecretStore store;
    QVERIFY(AIKeychain::save(store, "", AIProvider::ollama));
    QCOMPARE(AIKeychain::read(store, "api-key.ollama"), std::optional<QString>(""));
  }

  void migrateLegacyKey() {
    LibsecretStore store;
    QVERIFY(store.save(AIKeychain::baseQuery("api-key"), "sk-legacy"));
    AIKeychain::migrateLegacyKey(store, AIProvider::apple);
    QCOMPARE(AIKeychain::read(store, "api-key"), std::optional<QString>("sk-legacy"));

    AIKeychain::migrateLegacyKey(store, AIProvider::openAI);
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>("sk-legacy"));
    QCOMPARE(AIKeychain::read(store, "api-key"), std::optional<QString>());

    QVERIFY(store.save(AIKeychain::baseQuery("api-key"), "sk-older"));
    AIKeychain::migrateLegacyKey(store, AIProvider::openAI);
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>("sk-legacy"));
    QCOMPARE(AIKeychain::read(store, "api-key"), std::optional<QString>());
  }

  // Without a Secret Service, reads find nothing and saves and removals fail; nothing lands
  // in a file, and a removal that could not reach the keyring is not taken for a missing item.
  void noKeyringService() {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lorvane-no-bus");
    env.insert("LORVANE_NO_KEYRING_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"noKeyringChild"});
    QVERIFY(child.waitForFinished(60'000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    QVERIFY2(child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains("keyring save failed: account=api-key.openAI reason="), qPrintable(output));
    QVERIFY2(output.contains("keyring delete failed: account=api-key.openAI reason="), qPrintable(output));
    QVERIFY2(!output.contains("sk-nowhere"), qPrintable(output));
  }

  void noKeyringChild() {
    if (qEnvironmentVariableIsEmpty("LORVANE_NO_KEYRING_CHILD")) QSKIP("runs in the child process");
    LibsecretStore store;
    QVERIFY(!AIKeychain::save(store, "sk-nowhere", AIProvider::openAI));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>());
    QVERIFY(store.remove(AIKeychain::baseQuery("api-key.openAI")) == SecretStore::RemoveResult::failed);
    QVERIFY(!AIKeychain::deleteKey(store, AIProvider::openAI));
  }

 private:
  void clear() {
    LibsecretStore store;
    const QStringList accounts{"api-key", "api-key.openAI", "api-key.groq", "api-key.custom", "api-key.ollama"};
    for (const QString& account : accounts) {
      store.remove(AIKeychain::baseQuery(account));
    }
  }
};

QTEST_GUILESS_MAIN(TestLibsecret)
#include "tst_libsecret.moc"
