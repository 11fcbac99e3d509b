// The user's full name from the passwd entry.
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

#include "linux/PasswdSystemAccount.h"

class TestPasswdAccount : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void nameFromGecos_data() {
    QTest::addColumn<QByteArray>("gecos");
    QTest::addColumn<QString>("name");
    QTest::newRow("full entry") << QByteArray("Ada Lovelace,Room 1,555-1234,555-9876,other") << "Ada Lovelace";
    QTest::newRow("name only") << QByteArray("Ada Lovelace") << "Ada Lovelace";
    QTest::newRow("empty fields after") << QByteArray("Ada,,,") << "Ada";
    QTest::newRow("utf-8") << QByteArray("Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z,,,") << QString::fromUtf8("José Núñez");
    QTest::newRow("padded") << QByteArray("  Ada  ,x") << "Ada";
    QTest::newRow("empty") << QByteArray() << "ada";
    QTest::newRow("empty first field") << QByteArray(",Room 1,,") << "ada";
    QTest::newRow("blank first field") << QByteArray("   ,Room 1") << "ada";
  }
  void nameFromGecos() {
    QFETCH(QByteArray, gecos);
    QFETCH(QString, name);
    QCOMPARE(PasswdSystemAccount::nameFromGecos(gecos, "ada"), name);
  }

  void readsThisAccount() {
    const struct passwd* entry = getpwuid(getuid());
    QVERIFY(entry);
    PasswdSystemAccount account;
    QCOMPARE(account.fullName(), PasswdSystemAccount::nameFromGecos(entry->pw_gecos, entry->pw_name));
    QVERIFY(!account.fullName().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestPasswdAccount)
#include "tst_passwdaccount.moc"
