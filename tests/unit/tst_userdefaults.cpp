#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/platform/JsonUserDefaults.h"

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
  void aFailedSaveIsLoggedOutsideTheLock_data();
  void aFailedSaveIsLoggedOutsideTheLock();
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

namespace {
// What the log handler saw while the store reported a failed save.
struct LogProbe {
  JsonUserDefaults* defaults = nullptr;
  QtMessageHandler previous = nullptr;
  QString message;
  bool storeReadable = false;
  std::thread reader;
};
LogProbe* probe = nullptr;

void probingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (probe && message.contains(QLatin1String("cannot save preferences"))) {
    probe->message = message;
    // A handler that reads the preferences, from another thread so that a lock still held
    // shows as a read that does not finish rather than as a hang of the test.
    // It is joined once the change returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> read = done->get_future();
    probe->reader = std::thread([defaults = probe->defaults, done] {
      defaults->keys();
      done->set_value();
    });
    probe->storeReadable = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    return;
  }
  if (probe && probe->previous) probe->previous(type, context, message);
}
}  // namespace

void TestUserDefaults::aFailedSaveIsLoggedOutsideTheLock_data() {
  QTest::addColumn<int>("change");
  QTest::newRow("setValue") << 0;
  QTest::newRow("remove") << 1;
  QTest::newRow("end of a batch") << 2;
}

void TestUserDefaults::aFailedSaveIsLoggedOutsideTheLock() {
  QFETCH(int, change);
  QTemporaryDir dir;
  // The file's folder would have to be where a plain file stands: every save fails.
  QFile blocker(dir.filePath(QStringLiteral("config")));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  JsonUserDefaults defaults(dir.filePath(QStringLiteral("config/preferences.json")));
  if (change == 1) defaults.setValue(QStringLiteral("a"), true);  // something to remove
  LogProbe seen;
  seen.defaults = &defaults;
  probe = &seen;
  seen.previous = qInstallMessageHandler(probingHandler);
  switch (change) {
    case 0: defaults.setValue(QStringLiteral("a"), true); break;
    case 1: defaults.remove(QStringLiteral("a")); break;
    default:
      defaults.beginBatch();
      defaults.setValue(QStringLiteral("a"), true);
      QVERIFY(seen.message.isEmpty());  // nothing is written inside the batch
      defaults.endBatch();
      break;
  }
  qInstallMessageHandler(seen.previous);
  probe = nullptr;
  if (seen.reader.joinable()) seen.reader.join();
  QVERIFY2(seen.message.contains(dir.filePath(QStringLiteral("config/preferences.json"))), qPrintable(seen.message));
  QVERIFY(seen.storeReadable);
  QVERIFY(!defaults.lastSaveSucceeded());
}
