// The two files of finished dictations: the history's array and the capture log's lines, their
// exact bytes, what a damaged history costs, and who may read them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <sys/stat.h>
#include <unistd.h>

#include "core/model/CaptureFile.h"
#include "core/model/HistoryFile.h"
#include "core/model/Permissions.h"
#include "fakes/FakeAudioInput.h"
#include "support/AwaitTask.h"

namespace {
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int mode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

DictationRecord record(int n, std::optional<QString> raw = QStringLiteral("raw")) {
  return DictationRecord{QUuid::createUuid(), QDateTime::fromSecsSinceEpoch(1797600000 + n, Qt::UTC),
                         QStringLiteral("App %1").arg(n), QStringLiteral("Text %1.").arg(n), std::move(raw)};
}

QStringList backups(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("history.json.corrupt-*")}, QDir::Files);
}

const QByteArray goodRecord =
    R"({"appName":"Notes","date":"2026-12-18T19:41:44Z","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"Hi."})";

// An input that only knows its format, to see the probe every backing gets by default.
class FormatOnlyInput final : public AudioInput {
 public:
  explicit FormatOnlyInput(AudioFormat format) : format_(format) {}
  AudioFormat inputFormat() override { return format_; }
  std::unique_ptr<AudioConverter> makeConverter(const AudioFormat&, const AudioFormat&) override { return nullptr; }
  bool start(const AudioFormat&, int, BufferHandler, QString*) override { return false; }
  void stop() override {}

 private:
  AudioFormat format_;
};
}  // namespace

class TestHistoryFile : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void historyIsOneSortedIndentedArray();
  void historyKeepsAtMostTheNewest200();
  void loadReadsRecordByRecord_data();
  void loadReadsRecordByRecord();
  void aDamagedFileIsSetAsideBeforeTheFirstRewrite_data();
  void aDamagedFileIsSetAsideBeforeTheFirstRewrite();
  void anIntactFileIsReplacedWithoutABackup();
  void backupNamesNeverCollide();
  void captureLineIsOneCompactObject();
  void captureAppendsAndNeverReplaces();
  void anUnopenableCaptureFileIsKept_data();
  void anUnopenableCaptureFileIsKept();
  void captureStatus_data();
  void captureStatus();
  void filesAndFolderArePrivate();
  void microphoneRequestRunsOffTheCallersThread_data();
  void microphoneRequestRunsOffTheCallersThread();
  void defaultProbeIsAUsableFormat();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString folder_;
  QString history_;
  QString capture_;
};

void TestHistoryFile::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  folder_ = dir_->filePath(QStringLiteral("data/Lorvane"));
  history_ = folder_ + QStringLiteral("/history.json");
  capture_ = folder_ + QStringLiteral("/dictation-capture.jsonl");
}

void TestHistoryFile::historyIsOneSortedIndentedArray() {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(1797622904789, Qt::UTC);  // 19:41:44.789Z
  const QList<DictationRecord> records{
      DictationRecord{QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")), when,
                      QStringLiteral("Notes"), QStringLiteral("Line one\nand “two”."), QStringLiteral("")},
      DictationRecord{QUuid::fromString(QStringLiteral("{0E6A3B1C-2D4F-4A5B-9C8D-7E6F5A4B3C2D}")),
                      QDateTime::fromSecsSinceEpoch(1797622844, Qt::UTC),
                      QStringLiteral("Unknown app"), QStringLiteral("Old."), std::nullopt},
  };
  QString error;
  QVERIFY2(HistoryFile::save(history_, records, &error), qPrintable(error));
  const QByteArray expected =
      "[\n"
      "    {\n"
      "        \"appName\": \"Notes\",\n"
      "        \"date\": \"2026-12-18T19:41:44Z\",\n"
      "        \"id\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\n"
      "        \"raw\": \"\",\n"
      "        \"text\": \"Line one\\nand \xE2\x80\x9Ctwo\xE2\x80\x9D.\"\n"
      "    },\n"
      "    {\n"
      "        \"appName\": \"Unknown app\",\n"
      "        \"date\": \"2026-12-18T19:40:44Z\",\n"
      "        \"id\": \"0E6A3B1C-2D4F-4A5B-9C8D-7E6F5A4B3C2D\",\n"
      "        \"text\": \"Old.\"\n"
      "    }\n"
      "]\n";
  QCOMPARE(readAll(history_), expected);

  // Read back: the absent raw stays absent, the empty one stays empty; only the fraction of
  // a second is gone.
  const HistoryFile::Loaded loaded = HistoryFile::load(history_);
  QVERIFY(!loaded.damaged);
  QCOMPARE(loaded.records.size(), 2);
  QCOMPARE(loaded.records[0].raw, std::optional<QString>(QString()));
  QCOMPARE(loaded.records[1].raw, std::nullopt);
  QVERIFY(loaded.records[0] != records[0]);
  QCOMPARE(loaded.records[0].date, QDateTime::fromSecsSinceEpoch(1797622904, Qt::UTC));
  QCOMPARE(loaded.records[1], records[1]);

  QVERIFY(HistoryFile::save(history_, {}, &error));
  QCOMPARE(readAll(history_), QByteArray("[\n]\n"));
}

void TestHistoryFile::historyKeepsAtMostTheNewest200() {
  QList<DictationRecord> records;
  for (int i = 0; i < 201; ++i) records.append(record(201 - i));  // newest first
  QVERIFY(HistoryFile::save(history_, records));
  const HistoryFile::Loaded loaded = HistoryFile::load(history_);
  QCOMPARE(loaded.records.size(), 200);
  QCOMPARE(loaded.records.first(), records.first());
  QCOMPARE(loaded.records.last(), records[199]);
}

void TestHistoryFile::loadReadsRecordByRecord_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<int>("records");
  QTest::addColumn<int>("skipped");
  QTest::addColumn<bool>("damaged");
  QTest::addColumn<QString>("warning");  // a pattern; empty when nothing is logged
  const QByteArray good = goodRecord;
  const QByteArray noText = R"({"appName":"Notes","date":"2026-12-18T19:41:44Z","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})";
  const QByteArray braced =
      R"({"appName":"Notes","date":"2026-12-18T19:41:44Z","id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","text":"Hi."})";
  const QByteArray badDate = R"({"appName":"Notes","date":"yesterday","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"Hi."})";
  const QByteArray rawNumber =
      R"({"appName":"Notes","date":"2026-12-18T19:41:44Z","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"Hi.","raw":3})";
  const QString skips = QStringLiteral("skipped %1 of %2 records");
  QTest::newRow("no file") << false << QByteArray() << 0 << 0 << false << QString();
  QTest::newRow("whole") << true << "[" + good + "," + good + "]" << 2 << 0 << false << QString();
  QTest::newRow("an empty array") << true << QByteArray("[]") << 0 << 0 << false << QString();
  QTest::newRow("a record without text") << true << "[" + good + "," + noText + "," + good + "]" << 2 << 1 << true
                                         << skips.arg(1).arg(3);
  QTest::newRow("braced id, bad date, raw of the wrong type")
      << true << "[" + braced + "," + badDate + "," + good + "," + rawNumber + "]" << 1 << 3 << true
      << skips.arg(3).arg(4);
  QTest::newRow("elements that are no objects") << true << "[" + good + ",42,null,\"x\"]" << 1 << 3 << true
                                                << skips.arg(3).arg(4);
  QTest::newRow("an object, not an array") << true << good << 0 << 0 << true << QStringLiteral("is not a JSON array");
  QTest::newRow("cut off in the middle") << true << "[" + good + "," + good.left(40) << 0 << 0 << true
                                         << QStringLiteral("is not a JSON array");
  QTest::newRow("an empty file") << true << QByteArray() << 0 << 0 << true << QStringLiteral("is not a JSON array");
}

void TestHistoryFile::loadReadsRecordByRecord() {
  QFETCH(bool, exists);
  QFETCH(QByteArray, content);
  QFETCH(int, records);
  QFETCH(int, skipped);
  QFETCH(bool, damaged);
  QFETCH(QString, warning);
  if (exists) QVERIFY(writeAll(history_, content));
  if (!warning.isEmpty()) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
  QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
  const HistoryFile::Loaded loaded = HistoryFile::load(history_);
  QCOMPARE(loaded.records.size(), records);
  QCOMPARE(loaded.skipped, skipped);
  QCOMPARE(loaded.damaged, damaged);
  for (const DictationRecord& r : loaded.records) QCOMPARE(r.text, QStringLiteral("Hi."));
  // Loading never touches the file.
  if (exists) QCOMPARE(readAll(history_), content);
}

void TestHistoryFile::aDamagedFileIsSetAsideBeforeTheFirstRewrite_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<int>("kept");
  QByteArray many = "[";
  for (int i = 0; i < 199; ++i) many += goodRecord + ",";
  many += R"({"text":"no id"}])";
  QTest::newRow("199 good records and a bad one") << many << 199;
  QTest::newRow("not JSON") << QByteArray("{{{ not json") << 0;
}

void TestHistoryFile::aDamagedFileIsSetAsideBeforeTheFirstRewrite() {
  QFETCH(QByteArray, content);
  QFETCH(int, kept);
  QVERIFY(writeAll(history_, content));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history: ")));
  HistoryFile::Loaded loaded = HistoryFile::load(history_);
  QCOMPARE(loaded.records.size(), kept);
  QVERIFY(loaded.damaged);

  loaded.records.prepend(record(1));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved to .*history\\.json\\.corrupt-")));
  QVERIFY(HistoryFile::save(history_, loaded.records));
  const QStringList aside = backups(folder_);
  QCOMPARE(aside.size(), 1);
  QVERIFY2(QRegularExpression(QStringLiteral("^history\\.json\\.corrupt-\\d{8}T\\d{6}Z$")).match(aside[0]).hasMatch(),
           qPrintable(aside[0]));
  QCOMPARE(readAll(folder_ + QLatin1Char('/') + aside[0]), content);
  QCOMPARE(mode(folder_ + QLatin1Char('/') + aside[0]), 0600);
  const HistoryFile::Loaded rewritten = HistoryFile::load(history_);
  QVERIFY(!rewritten.damaged);
  QCOMPARE(rewritten.records, loaded.records);

  // The new file reads whole: later saves replace it without another backup.
  loaded.records.prepend(record(2));
  QVERIFY(HistoryFile::save(history_, loaded.records));
  QCOMPARE(backups(folder_).size(), 1);
  QCOMPARE(HistoryFile::load(history_).records.size(), std::min(kept + 2, 200));
}

void TestHistoryFile::anIntactFileIsReplacedWithoutABackup() {
  QVERIFY(HistoryFile::save(history_, {record(1), record(2)}));
  QVERIFY(HistoryFile::save(history_, {record(3)}));
  QVERIFY(HistoryFile::save(history_, {}));
  QVERIFY(backups(folder_).isEmpty());
  QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("history.json")});
}

void TestHistoryFile::backupNamesNeverCollide() {
  QStringList names;
  for (int i = 0; i < 3; ++i) {
    QVERIFY(writeAll(history_, "broken"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved to")));
    QVERIFY(HistoryFile::save(history_, {record(i)}));
  }
  // Three damaged files within (most likely) the same second: three backups.
  QCOMPARE(backups(folder_).size(), 3);
  for (const QString& name : backups(folder_)) QCOMPARE(readAll(folder_ + QLatin1Char('/') + name), QByteArray("broken"));
}

void TestHistoryFile::captureLineIsOneCompactObject() {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1797622904789, Qt::UTC);
  const QByteArray line = CaptureFile::line(at, QStringLiteral("Notes"), QStringLiteral("dictation"),
                                            QStringLiteral("line one"), QStringLiteral("Line one\nline \"two\" é"));
  const QByteArray expected =
      "{\"app\":\"Notes\",\"at\":\"2026-12-18T19:41:44Z\",\"cleaned\":\"Line one\\nline \\\"two\\\" \xC3\xA9\","
      "\"kind\":\"dictation\",\"raw\":\"line one\"}\n";
  QCOMPARE(line, expected);
  QCOMPARE(line.count('\n'), 1);
  const QByteArray empty = "{\"app\":\"\",\"at\":\"2026-12-18T19:41:44Z\",\"cleaned\":\"\",\"kind\":\"edit\",\"raw\":\"\"}\n";
  QCOMPARE(CaptureFile::line(at, QString(), QStringLiteral("edit"), {}, {}), empty);
}

void TestHistoryFile::captureAppendsAndNeverReplaces() {
  QString error;
  QVERIFY(!QFileInfo::exists(folder_));
  QVERIFY2(CaptureFile::append(capture_, "one\n", &error), qPrintable(error));
  QCOMPARE(readAll(capture_), QByteArray("one\n"));
  QVERIFY(CaptureFile::append(capture_, "two\n", &error));
  QCOMPARE(readAll(capture_), QByteArray("one\ntwo\n"));

  // Whatever was there before (another version's lines, a user's note) stays in front.
  QVERIFY(writeAll(capture_, "older content without a line feed"));
  QVERIFY(CaptureFile::append(capture_, "three\n", &error));
  QCOMPARE(readAll(capture_), QByteArray("older content without a line feedthree\n"));
}

void TestHistoryFile::anUnopenableCaptureFileIsKept_data() {
  QTest::addColumn<bool>("directory");
  QTest::newRow("read-only file") << false;
  QTest::newRow("a folder in the way") << true;
}

void TestHistoryFile::anUnopenableCaptureFileIsKept() {
  QFETCH(bool, directory);
  if (directory) {
    QVERIFY(QDir().mkpath(capture_ + QStringLiteral("/inside")));
  } else {
    if (::geteuid() == 0) QSKIP("the superuser may write to a read-only file");
    QVERIFY(writeAll(capture_, "kept\n"));
    QVERIFY(QFile::setPermissions(capture_, QFileDevice::ReadOwner));
  }
  QString error;
  QVERIFY(!CaptureFile::append(capture_, "new\n", &error));
  QVERIFY(!error.isEmpty());
  if (directory) {
    QVERIFY(QFileInfo(capture_).isDir());
    QVERIFY(QFileInfo::exists(capture_ + QStringLiteral("/inside")));
  } else {
    QCOMPARE(readAll(capture_), QByteArray("kept\n"));
  }
  QCOMPARE(QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList{QStringLiteral("dictation-capture.jsonl")});
}

void TestHistoryFile::captureStatus_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("status");
  const QString dot = QStringLiteral(" \u00B7 ");
  QTest::newRow("no file") << false << QByteArray() << QStringLiteral("No capture file yet.");
  QTest::newRow("empty") << true << QByteArray() << QStringLiteral("0 dictations") + dot + QStringLiteral("1 KB");
  QTest::newRow("one line of 500 bytes") << true << QByteArray(499, 'a') + '\n'
                                         << QStringLiteral("1 dictation") + dot + QStringLiteral("1 KB");
  QTest::newRow("3 lines, 5000 bytes") << true << QByteArray(1999, 'a') + '\n' + QByteArray(1999, 'b') + '\n' +
                                                      QByteArray(999, 'c') + '\n'
                                       << QStringLiteral("3 dictations") + dot + QStringLiteral("4 KB");
  QTest::newRow("blank lines and a last line without a line feed")
      << true << QByteArray("a\n\n\nb\r\n\nc") << QStringLiteral("3 dictations") + dot + QStringLiteral("1 KB");
  QTest::newRow("2047 bytes") << true << QByteArray(2046, 'a') + '\n'
                              << QStringLiteral("1 dictation") + dot + QStringLiteral("1 KB");
  QTest::newRow("2048 bytes") << true << QByteArray(2047, 'a') + '\n'
                              << QStringLiteral("1 dictation") + dot + QStringLiteral("2 KB");
  QTest::newRow("not UTF-8") << true << QByteArray("one\n\xC3\x28 two\n") + QByteArray(3000, 'x')
                             << QStringLiteral("0 dictations") + dot + QStringLiteral("2 KB");
  QTest::newRow("multi-byte text") << true << QByteArray("caf\xC3\xA9\n\xE2\x80\x9Cq\xE2\x80\x9D\n")
                                   << QStringLiteral("2 dictations") + dot + QStringLiteral("1 KB");
}

void TestHistoryFile::captureStatus() {
  QFETCH(bool, exists);
  QFETCH(QByteArray, content);
  QFETCH(QString, status);
  if (exists) QVERIFY(writeAll(capture_, content));
  QCOMPARE(CaptureFile::status(capture_), status);
}

void TestHistoryFile::filesAndFolderArePrivate() {
  const mode_t saved = ::umask(022);
  QVERIFY(HistoryFile::save(history_, {record(1)}));
  QVERIFY(CaptureFile::append(capture_, "one\n"));
  QCOMPARE(mode(folder_), 0700);
  QCOMPARE(mode(history_), 0600);
  QCOMPARE(mode(capture_), 0600);

  // Files and a folder an older version left readable to others become private on the next write.
  QVERIFY(QFile::setPermissions(folder_, QFileDevice::Permissions(0x7755)));
  QVERIFY(QFile::setPermissions(history_, QFileDevice::Permissions(0x6644)));
  QVERIFY(QFile::setPermissions(capture_, QFileDevice::Permissions(0x6644)));
  QCOMPARE(mode(history_), 0644);
  QVERIFY(HistoryFile::save(history_, {record(2)}));
  QVERIFY(CaptureFile::append(capture_, "two\n"));
  ::umask(saved);
  QCOMPARE(mode(folder_), 0700);
  QCOMPARE(mode(history_), 0600);
  QCOMPARE(mode(capture_), 0600);
  QCOMPARE(readAll(capture_), QByteArray("one\ntwo\n"));
}

void TestHistoryFile::microphoneRequestRunsOffTheCallersThread_data() {
  QTest::addColumn<bool>("opens");
  QTest::addColumn<bool>("capturing");
  QTest::addColumn<bool>("granted");
  QTest::newRow("opens") << true << false << true;
  QTest::newRow("refused") << false << false << false;
  QTest::newRow("already capturing") << false << true << true;
}

void TestHistoryFile::microphoneRequestRunsOffTheCallersThread() {
  QFETCH(bool, opens);
  QFETCH(bool, capturing);
  QFETCH(bool, granted);
  auto audio = std::make_shared<FakeAudioInput>();
  audio->opens = opens;
  if (capturing) QVERIFY(audio->start(audio->format, 1024, [](const AudioBuffer&) {}, nullptr));
  QCOMPARE(TestSupport::awaitTask(Permissions::requestMicrophone(audio)), granted);
  QCOMPARE(audio->probes.load(), 1);
  // The request holds the input only while it runs: no reference is kept, none is dropped twice.
  QThreadPool::globalInstance()->waitForDone();
  QCOMPARE(audio.use_count(), 1L);
  QVERIFY(audio->probeThread() != std::thread::id());
  QVERIFY(audio->probeThread() != std::this_thread::get_id());
  QCOMPARE(audio->starts.load(), capturing ? 1 : 0);
}

void TestHistoryFile::defaultProbeIsAUsableFormat() {
  auto present = std::make_shared<FormatOnlyInput>(AudioFormat{48000, 2, SampleFormat::float32});
  auto absent = std::make_shared<FormatOnlyInput>(AudioFormat{});
  QVERIFY(present->canOpenInput());
  QVERIFY(!absent->canOpenInput());
  QVERIFY(!TestSupport::awaitTask(Permissions::requestMicrophone(nullptr)));
}

QTEST_GUILESS_MAIN(TestHistoryFile)
#include "tst_historyfile.moc"
