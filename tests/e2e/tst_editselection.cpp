// The built app edits a selection while its hold key is down: text selected in a real GTK text
// view and in a real Qt text edit, the key held while an instruction is spoken, the loopback
// provider's answer replaces exactly the selection. The key's grab must leave the keyboard
// focus where it was: the selection is read from the focused element at the start of the
// dictation, and a window that lost the focus has none, so the words would be typed over the
// selected text instead.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "linux/AtspiAccessibility.h"
#include "linux/LibsecretStore.h"
#include "support/AppProcess.h"
#include "support/Dictation.h"
#include "support/PasteTargets.h"
#include "support/RecordingHttpServer.h"
#include "support/SpeechSupport.h"

using PasteTargets::b64;
using PasteTargets::unb64;

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kHoldKey = Dictation::holdKey;
const QString kInstruction = QStringLiteral("make it uppercase");
// Made up for this run, so that finding it anywhere is a leak.
const QString kKey = QStringLiteral("sk-e2e-edit-%1").arg(QDateTime::currentMSecsSinceEpoch());

}  // namespace

class TestEditSelection : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString wav_;
  RecordingServer server_;
  std::shared_ptr<LibsecretStore> keyring_;
  std::unique_ptr<AppProcess> app_;
  XTestInjector keys_;
  PasteTargets::Target gtk_, qt_;
  AtspiAccessibility accessibility_;
  qsizetype from_ = 0;  // the app's log line the current row began at

  PasteTargets::Target& target(const QString& toolkit) { return toolkit == QLatin1String("gtk") ? gtk_ : qt_; }
  static QString field(const QString& toolkit) {
    return toolkit == QLatin1String("gtk") ? QStringLiteral("view") : QStringLiteral("text");
  }

  // The checks go to the target and over the accessibility bus, which the app is using at the
  // same time to read the selection: they are spaced out, not made back to back.
  static bool paced(QElapsedTimer& since) {
    if (since.isValid() && since.elapsed() < 150) return false;
    since.restart();
    return true;
  }

  // Empty while the target's window is active with its text field focused, as the toolkit
  // itself and the accessibility bus tell; else what is wrong.
  QString focusProblem(const QString& toolkit) {
    PasteTargets::Target& t = target(toolkit);
    if (t.request(QStringLiteral("focused ") + field(toolkit)) != QLatin1String("yes"))
      return QStringLiteral("the toolkit says its window is inactive or its text field unfocused");
    const AccessibleElementPtr focused = accessibility_.focusedElement();
    if (!focused) return QStringLiteral("no focused element in an active window over AT-SPI");
    if (focused->pid() != t.pid())
      return QStringLiteral("the focused element over AT-SPI belongs to process %1").arg(focused->pid());
    if (focused->role() != AccessibilityRoles::textArea)
      return QStringLiteral("the focused element over AT-SPI is a %1").arg(focused->role().value_or("?"));
    return {};
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(keys_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY(dir_.isValid());
    wav_ = SpeechSupport::speak(kInstruction, dir_.path(), QStringLiteral("instruction"));
    QVERIFY(!wav_.isEmpty());
    QVERIFY(server_.listen());
    keyring_ = std::make_shared<LibsecretStore>();
    QVERIFY2(AIKeychain::save(*keyring_, kKey, AIProvider::custom), "the session keyring takes the key");

    app_ = std::make_unique<AppProcess>();
    const QString endpoint = server_.base() + QStringLiteral("/v1");
    app_->writePreferences(AppProcessSupport::rightOptionHold(), [&](UserDefaults& defaults) {
      // The provider transcribes the instruction, so that its words do not depend on the
      // on-device recogniser.
      AppProcessSupport::useLoopbackProvider(defaults, endpoint);
      defaults.setBool(QStringLiteral("aiEnabled"), true);
      defaults.setBool(QStringLiteral("aiPolishEnabled"), false);
      defaults.setString(QStringLiteral("language"), QStringLiteral("en-US"));
    });
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
    QVERIFY(gtk_.startGtk(QStringLiteral("lorvane-e2e-edit-gtk")));
    QVERIFY(qt_.startQtAccessible(QStringLiteral("lorvane-e2e-edit-qt")));
    // No dictation goes before the rows: the first edit is the app's first question to each
    // target, as it is for a user's first edit after starting the app.
    server_.requests.clear();
    server_.script.clear();
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) {
      // A row that failed midway leaves its dictation to end before the next row begins.
      keys_.release(kHoldKey);
      app_->waitForLog(QRegularExpression(QStringLiteral("^(insertion path: |edit failed: |engine start failed)")),
                       kTimeoutMs, from_);
      qWarning("the app's log:\n%s", qPrintable(app_->logText()));
    }
    server_.requests.clear();
    server_.script.clear();
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
    if (keyring_) AIKeychain::deleteKey(*keyring_, AIProvider::custom);
  }

  void editReplacesExactlyTheSelection_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::addColumn<QString>("before");     // the field's text
    QTest::addColumn<QString>("selected");   // the part of it selected
    QTest::addColumn<QString>("rewritten");  // the provider's answer
    const QString word = QStringLiteral("the meeting is on tuesday");
    const QString sentences =
        QStringLiteral("Notes stay as they are. the meeting is on tuesday at noon. Bring the slides.");
    for (const QString& toolkit : {QStringLiteral("gtk"), QStringLiteral("qt")}) {
      QTest::addRow("%s text field, a word", qPrintable(toolkit))
          << toolkit << word << QStringLiteral("tuesday") << QStringLiteral("TUESDAY");
      QTest::addRow("%s text field, a sentence", qPrintable(toolkit))
          << toolkit << sentences << QStringLiteral("the meeting is on tuesday at noon.")
          << QStringLiteral("THE MEETING IS ON TUESDAY AT NOON.");
    }
  }

  void editReplacesExactlyTheSelection() {
    QFETCH(QString, toolkit);
    QFETCH(QString, before);
    QFETCH(QString, selected);
    QFETCH(QString, rewritten);
    PasteTargets::Target& t = target(toolkit);
    const qsizetype start = before.indexOf(selected);
    QVERIFY(start >= 0);
    QVERIFY(t.activate());
    QCOMPARE(t.request(QStringLiteral("part %1 %2 %3 %4")
                           .arg(field(toolkit), b64(before))
                           .arg(start)
                           .arg(selected.size())),
             QStringLiteral("ok"));
    QVERIFY2(TestSupport::waitUntil([&] { return focusProblem(toolkit).isEmpty(); }, 10000),
             qPrintable(focusProblem(toolkit)));
    server_.script << Answer{200, OpenAIAnswer::transcription(kInstruction)}
                   << Answer{200, OpenAIAnswer::chat(rewritten)};

    // The focus is checked all through the hold: after the press, once the app listens,
    // while the instruction plays, and just before the release. (The press itself, like any
    // key grab on X11, takes the focus for the instant until the app's key tap has moved its
    // grab onto the focused window: it is waited for, briefly.)
    QStringList problems;
    QElapsedTimer sinceCheck;
    auto check = [&](const char* when) {
      const QString problem = focusProblem(toolkit);
      if (!problem.isEmpty()) problems.append(QStringLiteral("%1: %2").arg(QLatin1String(when), problem));
      sinceCheck.restart();
    };
    const qsizetype from = from_ = app_->lineCount();
    QVERIFY(keys_.press(kHoldKey));
    if (!TestSupport::waitUntil([&] { return paced(sinceCheck) && focusProblem(toolkit).isEmpty(); }, 2000))
      check("after the press");
    const bool listening = app_->waitForLog(QStringLiteral("engine listening"), kTimeoutMs, from);
    check("once the app listens");
    const bool played = listening && Dictation::play(wav_, [&] {
      if (paced(sinceCheck)) check("while the instruction plays");
    });
    check("before the release");
    keys_.release(kHoldKey);
    QVERIFY2(listening && played, qPrintable(app_->messages(from).join('\n')));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    // The selection was read at the start, and the edit went to the provider with it.
    QVERIFY2(app_->waitForLog(QRegularExpression(QStringLiteral("^selection captured: .* selection=%1 chars edit=true$")
                                                     .arg(selected.size())),
                              kTimeoutMs, from),
             qPrintable(app_->messages(from).join('\n')));
    const QString after = QString(before).replace(start, selected.size(), rewritten);
    QString landed;
    const bool replaced = TestSupport::waitUntil(
        [&] { return (landed = unb64(t.request(QStringLiteral("get ") + field(toolkit)))) == after; }, kTimeoutMs);
    QVERIFY2(replaced, qPrintable(QStringLiteral("the field holds \"%1\"\n%2")
                                      .arg(landed, app_->messages(from).join('\n'))));
    QCOMPARE(server_.requests.size(), 2);
    QCOMPARE(server_.requests.at(1).path, QByteArray("/v1/chat/completions"));
    QVERIFY2(server_.requests.at(1).body.contains(selected.toUtf8()), server_.requests.at(1).body.constData());
    // The field still has the focus once the edit has landed.
    QVERIFY2(TestSupport::waitUntil([&] { return focusProblem(toolkit).isEmpty(); }, 10000),
             qPrintable(focusProblem(toolkit)));
    QVERIFY(!app_->logText().contains(kKey));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  TestEditSelection test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_editselection.moc"
