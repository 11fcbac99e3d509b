// The model's history and capture log: what a finished result leaves in memory and on disk,
// the limits, the status line, and a history file that did not read whole.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

#include "core/model/HistoryFile.h"
#include "support/ModelFixture.h"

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

QJsonArray historyArray(const QString& path) { return QJsonDocument::fromJson(readAll(path)).array(); }

QList<QJsonObject> readCaptureLines(const QString& path) {
  QList<QJsonObject> lines;
  const QByteArray bytes = readAll(path);
  for (const QByteArray& line : bytes.split('\n'))
    if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
  return lines;
}

int mode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList backups(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("history.json.corrupt-*")}, QDir::Files);
}

const QByteArray oldRecord =
    R"({"appName":"Mail","date":"2026-12-18T19:41:44Z","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"Old one."})";
const QRegularExpression isoSeconds(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
}  // namespace

class TestAppModelFiles : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void locations();
  void recordHistory_data();
  void recordHistory();
  void the201stRecordPushesOutTheOldest();
  void historyOffLeavesEverythingButDeleteStillWrites();
  void deletingAnUnknownRecordRewritesTheSameContent();
  void clearingWritesAnEmptyArrayAndAlwaysSignals();
  void aRecordWithoutRawIsWrittenBackWithout();
  void startUpWithoutOrWithAnUndecodableFile_data();
  void startUpWithoutOrWithAnUndecodableFile();
  void oneBadRecordCostsOnlyItself();
  void captureLines_data();
  void captureLines();
  void captureAppendsOneLineEachAndRecounts();
  void anUnopenableCaptureFileIsKept();
  void revealAndClear();
  void filesArePrivate();

 private:
  std::unique_ptr<ModelFixture> f_;
  QString folder_;
  QString history_;
  QString capture_;
};

void TestAppModelFiles::initTestCase() {
  // Every model logs its permission line; these tests are about the files.
  QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.permissions.info=false"));
}

void TestAppModelFiles::init() {
  f_ = std::make_unique<ModelFixture>();
  QVERIFY(f_->folder.isValid());
  folder_ = Paths::under(f_->folder.path()).applicationSupport;
  history_ = folder_ + QStringLiteral("/history.json");
  capture_ = folder_ + QStringLiteral("/dictation-capture.jsonl");
}

void TestAppModelFiles::locations() {
  AppModel& m = f_->build();
  QCOMPARE(m.captureFileURL(), capture_);
  QCOMPARE(m.historyFileURL(), history_);
  QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));
  QVERIFY(m.history().isEmpty());
  QVERIFY(!QFileInfo::exists(folder_));  // starting up writes nothing there
}

void TestAppModelFiles::recordHistory_data() {
  QTest::addColumn<QString>("raw");
  QTest::addColumn<QString>("cleaned");
  QTest::addColumn<bool>("hasTarget");
  QTest::addColumn<QString>("targetName");
  QTest::addColumn<bool>("recorded");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("storedRaw");
  QTest::addColumn<QString>("appName");
  QTest::newRow("trimmed both") << " um hello \n" << "\u2028 Hello. \t" << true << "Notes" << true << "Hello."
                                << "um hello" << "Notes";
  QTest::newRow("no target") << "hi" << "Hi." << false << "" << true << "Hi." << "hi" << "Unknown app";
  QTest::newRow("a target without a name") << "hi" << "Hi." << true << "" << true << "Hi." << "hi"
                                            << "Unknown app";
  QTest::newRow("blank raw is kept as empty") << "  " << "Hi." << true << "Notes" << true << "Hi." << ""
                                              << "Notes";
  QTest::newRow("blank result") << "hello" << " \n\u00A0 " << true << "Notes" << false << "" << "" << "";
}

void TestAppModelFiles::recordHistory() {
  QFETCH(QString, raw);
  QFETCH(QString, cleaned);
  QFETCH(bool, hasTarget);
  QFETCH(QString, targetName);
  QFETCH(bool, recorded);
  QFETCH(QString, text);
  QFETCH(QString, storedRaw);
  QFETCH(QString, appName);
  AppModel& m = f_->build();
  if (hasTarget) m.setTargetApp(FakeWorkspace::app(77, QStringLiteral("com.apple.Notes"), targetName));
  QSignalSpy changed(&m, &AppModel::historyChanged);
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  m.recordHistory(raw, cleaned);
  if (!recorded) {
    QVERIFY(m.history().isEmpty());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFileInfo::exists(history_));
    return;
  }
  QCOMPARE(changed.count(), 1);
  QCOMPARE(m.history().size(), 1);
  const DictationRecord& r = m.history().first();
  QCOMPARE(r.text, text);
  QCOMPARE(r.raw, std::optional<QString>(storedRaw));
  QCOMPARE(r.appName, appName);
  QVERIFY(!r.id.isNull());
  QVERIFY(r.date >= before && r.date <= QDateTime::currentDateTimeUtc().addSecs(1));

  const QJsonArray file = historyArray(history_);
  QCOMPARE(file.size(), 1);
  const QJsonObject object = file[0].toObject();
  QCOMPARE(object.keys(), (QStringList{"appName", "date", "id", "raw", "text"}));
  QCOMPARE(object.value("text").toString(), text);
  QCOMPARE(object.value("raw").toString(), storedRaw);
  QCOMPARE(object.value("appName").toString(), appName);
  QCOMPARE(object.value("id").toString(), r.id.toString(QUuid::WithoutBraces).toUpper());
  QVERIFY(isoSeconds.match(object.value("date").toString()).hasMatch());
}

void TestAppModelFiles::the201stRecordPushesOutTheOldest() {
  AppModel& m = f_->build();
  for (int i = 1; i <= 200; ++i) m.recordHistory(QStringLiteral("r%1").arg(i), QStringLiteral("Text %1.").arg(i));
  QCOMPARE(m.history().size(), 200);
  QSignalSpy changed(&m, &AppModel::historyChanged);
  m.recordHistory(QStringLiteral("r201"), QStringLiteral("Text 201."));
  QCOMPARE(changed.count(), 2);  // the insertion, then the trim
  QCOMPARE(m.history().size(), 200);
  QCOMPARE(m.history().first().text, QStringLiteral("Text 201."));
  QCOMPARE(m.history().last().text, QStringLiteral("Text 2."));
  const QJsonArray file = historyArray(history_);
  QCOMPARE(file.size(), 200);
  QCOMPARE(file.first().toObject().value("text").toString(), QStringLiteral("Text 201."));
  QCOMPARE(file.last().toObject().value("text").toString(), QStringLiteral("Text 2."));

  // The next launch reads the same 200, newest first.
  const QUuid newest = m.history().first().id;
  AppModel& next = f_->build();
  QCOMPARE(next.history().size(), 200);
  QCOMPARE(next.history().first().id, newest);
}

void TestAppModelFiles::historyOffLeavesEverythingButDeleteStillWrites() {
  AppModel& m = f_->build();
  m.recordHistory(QStringLiteral("one"), QStringLiteral("One."));
  m.recordHistory(QStringLiteral("two"), QStringLiteral("Two."));
  const QByteArray saved = readAll(history_);
  m.setHistoryEnabled(false);
  QSignalSpy changed(&m, &AppModel::historyChanged);
  m.recordHistory(QStringLiteral("three"), QStringLiteral("Three."));
  QCOMPARE(changed.count(), 0);
  QCOMPARE(m.history().size(), 2);
  QCOMPARE(readAll(history_), saved);

  m.deleteHistory(m.history().first());
  QCOMPARE(changed.count(), 1);
  QCOMPARE(m.history().size(), 1);
  QCOMPARE(historyArray(history_).size(), 1);
  QCOMPARE(historyArray(history_)[0].toObject().value("text").toString(), QStringLiteral("One."));
}

void TestAppModelFiles::deletingAnUnknownRecordRewritesTheSameContent() {
  AppModel& m = f_->build();
  m.recordHistory(QStringLiteral("one"), QStringLiteral("One."));
  const QByteArray saved = readAll(history_);
  QVERIFY(writeAll(history_, QJsonDocument::fromJson(saved).toJson(QJsonDocument::Compact)));  // another form
  QSignalSpy changed(&m, &AppModel::historyChanged);
  DictationRecord stranger = m.history().first();
  stranger.id = QUuid::createUuid();
  m.deleteHistory(stranger);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(m.history().size(), 1);
  QCOMPARE(readAll(history_), saved);
}

void TestAppModelFiles::clearingWritesAnEmptyArrayAndAlwaysSignals() {
  AppModel& m = f_->build();
  m.recordHistory(QStringLiteral("one"), QStringLiteral("One."));
  m.setHistoryEnabled(false);  // clearing works either way
  QSignalSpy changed(&m, &AppModel::historyChanged);
  m.clearHistory();
  m.clearHistory();
  QCOMPARE(changed.count(), 2);
  QVERIFY(m.history().isEmpty());
  QCOMPARE(readAll(history_), QByteArray("[\n]\n"));
}

void TestAppModelFiles::aRecordWithoutRawIsWrittenBackWithout() {
  QVERIFY(writeAll(history_, "[" + oldRecord + "]"));
  AppModel& m = f_->build();
  QCOMPARE(m.history().size(), 1);
  QCOMPARE(m.history().first().raw, std::nullopt);
  m.recordHistory(QStringLiteral("new"), QStringLiteral("New."));
  const QJsonArray file = historyArray(history_);
  QCOMPARE(file.size(), 2);
  QCOMPARE(file[0].toObject().value("raw").toString(), QStringLiteral("new"));
  QCOMPARE(file[1].toObject(), QJsonDocument::fromJson(oldRecord).object());
  QVERIFY(backups(folder_).isEmpty());
}

void TestAppModelFiles::startUpWithoutOrWithAnUndecodableFile_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("no file") << false << QByteArray();
  QTest::newRow("invalid JSON") << true << QByteArray("[{\"appName\": ");
  QTest::newRow("an object") << true << oldRecord;
}

void TestAppModelFiles::startUpWithoutOrWithAnUndecodableFile() {
  QFETCH(bool, exists);
  QFETCH(QByteArray, content);
  if (exists) QVERIFY(writeAll(history_, content));
  if (exists) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("history: .*not a JSON array")));
  AppModel& m = f_->build();
  QVERIFY(m.history().isEmpty());
  QCOMPARE(m.errorMessage(), std::nullopt);
  // Not overwritten at start-up.
  QCOMPARE(QFileInfo::exists(history_), exists);
  if (exists) QCOMPARE(readAll(history_), content);

  if (exists) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved to")));
  m.recordHistory(QStringLiteral("one"), QStringLiteral("One."));
  QCOMPARE(historyArray(history_).size(), 1);
  const QStringList aside = backups(folder_);
  QCOMPARE(aside.size(), exists ? 1 : 0);
  if (exists) QCOMPARE(readAll(folder_ + QLatin1Char('/') + aside[0]), content);
}

void TestAppModelFiles::oneBadRecordCostsOnlyItself() {
  QByteArray file = "[";
  for (int i = 0; i < 199; ++i) {
    DictationRecord r{QUuid::createUuid(), QDateTime::fromSecsSinceEpoch(1797600000 - i, Qt::UTC),
                      QStringLiteral("Mail"), QStringLiteral("Record %1.").arg(i), QStringLiteral("raw")};
    file += QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact) + ",";
    if (i == 100) file += R"({"appName":"Mail","date":"not a date","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"x"},)";
  }
  file.chop(1);
  file += "]";
  QVERIFY(writeAll(history_, file));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("skipped 1 of 200 records")));
  AppModel& m = f_->build();
  QCOMPARE(m.history().size(), 199);
  QCOMPARE(m.history()[101].text, QStringLiteral("Record 101."));
  QCOMPARE(readAll(history_), file);

  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved to")));
  m.recordHistory(QStringLiteral("new"), QStringLiteral("New."));
  QCOMPARE(historyArray(history_).size(), 200);
  QCOMPARE(backups(folder_).size(), 1);
  QCOMPARE(readAll(folder_ + QLatin1Char('/') + backups(folder_)[0]), file);
  m.recordHistory(QStringLiteral("newer"), QStringLiteral("Newer."));
  QCOMPARE(backups(folder_).size(), 1);
}

void TestAppModelFiles::captureLines_data() {
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("raw");
  QTest::addColumn<QString>("cleaned");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("hasTarget");
  QTest::addColumn<bool>("written");
  QTest::addColumn<QString>("app");
  QTest::addColumn<QString>("storedRaw");
  QTest::newRow("dictation") << true << " hello world \n" << " Hello world.\n" << "dictation" << true << true
                             << "Notes" << "hello world";
  QTest::newRow("generate without a target") << true << "generate a haiku" << "Leaves fall." << "generate" << false
                                             << true << "" << "generate a haiku";
  QTest::newRow("blank raw, cleaned not blank") << true << " \n" << "Text." << "edit" << true << false << "" << "";
  QTest::newRow("capture off") << false << "hello" << "Hello." << "dictation" << true << false << "" << "";
}

void TestAppModelFiles::captureLines() {
  QFETCH(bool, enabled);
  QFETCH(QString, raw);
  QFETCH(QString, cleaned);
  QFETCH(QString, kind);
  QFETCH(bool, hasTarget);
  QFETCH(bool, written);
  QFETCH(QString, app);
  QFETCH(QString, storedRaw);
  AppModel& m = f_->build();
  m.setCaptureDictations(enabled);
  if (hasTarget) m.setTargetApp(FakeWorkspace::app(77, QStringLiteral("com.apple.Notes"), QStringLiteral("Notes")));
  m.captureDictation(raw, cleaned, kind);
  if (!written) {
    QVERIFY(!QFileInfo::exists(capture_));
    QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));
    return;
  }
  const QByteArray bytes = readAll(capture_);
  QCOMPARE(bytes.count('\n'), 1);
  QVERIFY(bytes.endsWith('\n'));
  const QList<QJsonObject> lines = readCaptureLines(capture_);
  QCOMPARE(lines.size(), 1);
  const QJsonObject& line = lines[0];
  QCOMPARE(line.keys(), (QStringList{"app", "at", "cleaned", "kind", "raw"}));
  QCOMPARE(line.value("app").toString(), app);
  QCOMPARE(line.value("kind").toString(), kind);
  QCOMPARE(line.value("raw").toString(), storedRaw);
  QCOMPARE(line.value("cleaned").toString(), cleaned);  // as committed, not trimmed
  QVERIFY(isoSeconds.match(line.value("at").toString()).hasMatch());
  QCOMPARE(m.captureStatus(), QStringLiteral("1 dictation \u00B7 1 KB"));
}

void TestAppModelFiles::captureAppendsOneLineEachAndRecounts() {
  AppModel& m = f_->build();
  m.setCaptureDictations(true);
  QSignalSpy status(&m, &AppModel::captureStatusChanged);
  QVERIFY(!QFileInfo::exists(folder_));
  m.captureDictation(QStringLiteral("one"), QStringLiteral("One."), QStringLiteral("dictation"));
  const QByteArray first = readAll(capture_);
  m.captureDictation(QStringLiteral("two"), QString(2500, QLatin1Char('x')), QStringLiteral("dictation"));
  QCOMPARE(readCaptureLines(capture_).size(), 2);
  QVERIFY(readAll(capture_).startsWith(first));
  QCOMPARE(m.captureStatus(), QStringLiteral("2 dictations \u00B7 2 KB"));
  QCOMPARE(status.count(), 2);

  // Turning capture off leaves the file as it is; a new model counts it at start-up.
  m.setCaptureDictations(false);
  const QByteArray kept = readAll(capture_);
  m.captureDictation(QStringLiteral("three"), QStringLiteral("Three."), QStringLiteral("dictation"));
  QCOMPARE(readAll(capture_), kept);
  AppModel& next = f_->build();
  QCOMPARE(next.captureStatus(), QStringLiteral("2 dictations \u00B7 2 KB"));
}

void TestAppModelFiles::anUnopenableCaptureFileIsKept() {
  QVERIFY(QDir().mkpath(capture_ + QStringLiteral("/kept")));
  AppModel& m = f_->build();
  m.setCaptureDictations(true);
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("capture: the line was not written")));
  m.captureDictation(QStringLiteral("one"), QStringLiteral("One."), QStringLiteral("dictation"));
  QVERIFY(QFileInfo(capture_).isDir());
  QVERIFY(QFileInfo::exists(capture_ + QStringLiteral("/kept")));
  QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));
}

void TestAppModelFiles::revealAndClear() {
  AppModel& m = f_->build();
  m.revealCaptureFile();
  QVERIFY(f_->workspace->revealedFiles.isEmpty());
  QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));
  QVERIFY(!m.settingsCaptureFileExists());
  m.clearCaptureFile();
  QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));

  m.setCaptureDictations(true);
  m.captureDictation(QStringLiteral("one"), QStringLiteral("One."), QStringLiteral("dictation"));
  m.revealCaptureFile();
  QCOMPARE(f_->workspace->revealedFiles, QStringList{capture_});
  QCOMPARE(m.captureStatus(), QStringLiteral("1 dictation \u00B7 1 KB"));
  QVERIFY(m.settingsCaptureFileExists());

  // Revealing a file that has gone says so without recounting; clearing removes it.
  QVERIFY(QFile::remove(capture_));
  m.revealCaptureFile();
  QCOMPARE(f_->workspace->revealedFiles.size(), 1);
  QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));
  // Asked afresh: no signal told the model the file went.
  QVERIFY(!m.settingsCaptureFileExists());
  m.captureDictation(QStringLiteral("two"), QStringLiteral("Two."), QStringLiteral("dictation"));
  QVERIFY(QFileInfo::exists(capture_));
  m.clearCaptureFile();
  QVERIFY(!QFileInfo::exists(capture_));
  QCOMPARE(m.captureStatus(), QStringLiteral("No capture file yet."));
}

void TestAppModelFiles::filesArePrivate() {
  const mode_t saved = ::umask(022);
  AppModel& m = f_->build();
  m.setCaptureDictations(true);
  m.recordHistory(QStringLiteral("one"), QStringLiteral("One."));
  m.captureDictation(QStringLiteral("one"), QStringLiteral("One."), QStringLiteral("dictation"));
  ::umask(saved);
  QCOMPARE(mode(folder_), 0700);
  QCOMPARE(mode(history_), 0600);
  QCOMPARE(mode(capture_), 0600);
}

QTEST_GUILESS_MAIN(TestAppModelFiles)
#include "tst_appmodelfiles.moc"
