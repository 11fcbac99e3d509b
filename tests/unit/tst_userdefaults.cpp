#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/JsonUserDefaults.h"

class TestUserDefaults : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void typesRoundTripThroughTheFile_data();
  void typesRoundTripThroughTheFile();
  void aValueOfAnotherTypeIsNotReturned();
  void aBatchWritesOnce();
  void anUnparsableFileIsKeptAsideNotOverwritten();
  void anUnreadableEntryIsSkippedTheRestLoads();
  void removeDeletesFromTheFile();
};

void TestUserDefaults::typesRoundTripThroughTheFile_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("typeIndex");
  QTest::newRow("bool") << "autoInsert" << 0;
  QTest::newRow("large integer") << "count" << 1;
  QTest::newRow("double") << "level" << 2;
  QTest::newRow("string with quotes and emoji") << "aiModel" << 3;
  QTest::newRow("binary data") << "shortcutConfiguration" << 4;
  QTest::newRow("string list") << "customVocabulary" << 5;
  QTest::newRow("string map") << "aiTranscriptionModels" << 6;
}

static DefaultsValue sampleValue(int typeIndex) {
  switch (typeIndex) {
    case 0: return false;
    case 1: return qint64(9007199254740993LL);  // 2^53 + 1: not exact as a double
    case 2: return 0.1 + 0.2;
    case 3: return QStringLiteral("“gpt” 🎙 \\ \" end");
    case 4: return QByteArray("\x00\x01{\"a\":1}\xff", 11);
    case 5: return QStringList{QStringLiteral("Kubernetes"), QString(), QStringLiteral("naïve")};
    default: return StringMap{{QStringLiteral("openAI"), QStringLiteral("whisper-1")}, {QStringLiteral("groq"), QString()}};
  }
}

void TestUserDefaults::typesRoundTripThroughTheFile() {
  QFETCH(QString, key);
  QFETCH(int, typeIndex);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("config/Lorvane/preferences.json"));
  const DefaultsValue written = sampleValue(typeIndex);
  {
    JsonUserDefaults defaults(path);
    defaults.setValue(key, written);
    QVERIFY(defaults.lastSaveSucceeded());
  }
  JsonUserDefaults reread(path);
  const auto value = reread.value(key);
  QVERIFY(value.has_value());
  QCOMPARE(value->index(), written.index());
  QVERIFY(*value == written);
}

void TestUserDefaults::aValueOfAnotherTypeIsNotReturned() {
  QTemporaryDir dir;
  JsonUserDefaults defaults(dir.filePath(QStringLiteral("p.json")));
  defaults.setString(QStringLiteral("autoInsert"), QStringLiteral("true"));
  QVERIFY(defaults.contains(QStringLiteral("autoInsert")));
  QVERIFY(!defaults.boolValue(QStringLiteral("autoInsert")).has_value());
  QCOMPARE(defaults.stringValue(QStringLiteral("autoInsert")), QStringLiteral("true"));
  defaults.setInteger(QStringLiteral("n"), 3);
  QCOMPARE(defaults.doubleValue(QStringLiteral("n")), 3.0);  // numbers read as numbers either way
  QVERIFY(!defaults.integerValue(QStringLiteral("missing")).has_value());
}

void TestUserDefaults::aBatchWritesOnce() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.json"));
  JsonUserDefaults defaults(path);
  {
    UserDefaultsBatch batch(defaults);
    defaults.setBool(QStringLiteral("a"), true);
    QVERIFY(!QFile::exists(path));  // nothing written inside the batch
    defaults.setBool(QStringLiteral("b"), false);
  }
  QVERIFY(QFile::exists(path));
  JsonUserDefaults reread(path);
  QCOMPARE(reread.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestUserDefaults::anUnparsableFileIsKeptAsideNotOverwritten() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.json"));
  const QByteArray broken = "{\"autoInsert\": {\"type\": \"bool\", \"value\": tru";
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(broken);
  }
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not parse")));
  JsonUserDefaults defaults(path);
  QVERIFY(defaults.keys().isEmpty());
  QVERIFY(!defaults.quarantinedPath().isEmpty());
  QFile kept(defaults.quarantinedPath());
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QCOMPARE(kept.readAll(), broken);
  defaults.setBool(QStringLiteral("autoInsert"), true);  // a new file; the old one untouched
  QVERIFY(JsonUserDefaults(path).boolValue(QStringLiteral("autoInsert")).value());
}

void TestUserDefaults::anUnreadableEntryIsSkippedTheRestLoads() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.json"));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"good": {"type": "bool", "value": true}, "bad": {"type": "bool", "value": "yes"}, "raw": 3})");
  }
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("bad")));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("raw")));
  JsonUserDefaults defaults(path);
  QCOMPARE(defaults.keys(), QStringList{QStringLiteral("good")});
}

void TestUserDefaults::removeDeletesFromTheFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.json"));
  JsonUserDefaults defaults(path);
  defaults.setBool(QStringLiteral("a"), true);
  defaults.remove(QStringLiteral("a"));
  QVERIFY(!JsonUserDefaults(path).contains(QStringLiteral("a")));
}

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
