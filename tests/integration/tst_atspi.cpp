// The accessibility backing against real windows: a Qt window (started with accessibility
// on) and a GTK 3 window, each with a single-line and a multi-line field. Text lands exactly
// through the accessibility insertion; selections are captured and re-checked.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QMutex>
#include <QtTest>
#include <csignal>

#include "AtspiQtTarget.h"
#include "core/insertion/AXInsertService.h"
#include "core/insertion/SelectionService.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "core/platform/Workspace.h"
#include "linux/AtspiAccessibility.h"
#include "support/SessionAccessibility.h"
#include "support/TestSupport.h"

namespace {

QMutex logMutex;
QStringList insertLog;
void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (qstrcmp(context.category, "dev.tembric.lorvane.insert") != 0) return;
  QMutexLocker lock(&logMutex);
  insertLog.append(text);
}
bool logged(const QString& prefix) {
  QMutexLocker lock(&logMutex);
  for (const QString& line : insertLog)
    if (line.startsWith(prefix)) return true;
  return false;
}

class TargetWorkspace : public Workspace {
 public:
  std::optional<RunningApplication> frontmost;
  std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
  RunningApplication currentApplication() override {
    return RunningApplication{QCoreApplication::applicationPid(), QStringLiteral("dev.tembric.lorvane"), {}, {}, {}, 0};
  }
  QString windowTitle(const RunningApplication&) override { return {}; }
  bool activate(const RunningApplication&) override { return true; }
  bool isRunning(const RunningApplication&) override { return true; }
  bool openUrl(const QUrl&) override { return false; }
  bool revealFile(const QString&) override { return false; }
  bool launchNewInstance() override { return false; }
  bool openSettings(SettingsPanel) override { return false; }
};

using SessionAccessibility::setAccessibilityEnabled;

const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

}  // namespace

class TestAtspi : public QObject {
  Q_OBJECT

  std::shared_ptr<AtspiAccessibility> accessibility;
  std::shared_ptr<TargetWorkspace> workspace;
  Platform platform;
  std::unique_ptr<AtspiQtTarget::TargetProcess> target;

  // The target of this toolkit, running, with the field focused and holding `text`.
  bool prepare(const QString& toolkit, const QString& field, const QString& text) {
    if (!target || target->toolkit() != toolkit) {
      target.reset();
      target = std::make_unique<AtspiQtTarget::TargetProcess>(toolkit);
      if (!target->started()) return false;
    }
    workspace->frontmost = RunningApplication{target->pid(), QStringLiteral("com.example.target"), {}, {}, {}, 0};
    if (!target->set(field, text) || !target->focus(field)) return false;
    const QString role = field == "line" ? QStringLiteral("AXTextField") : QStringLiteral("AXTextArea");
    // The toolkit reports the focus change over the bus a moment later.
    return TestSupport::waitUntil(
        [&] {
          AccessibleElementPtr focused = accessibility->focusedElement();
          return focused && focused->pid() == target->pid() && focused->role() == role && focused->value() == text;
        },
        10000);
  }

  static void addTargets() {
    QTest::addColumn<QString>("toolkit");
    QTest::addColumn<QString>("field");
  }

 private Q_SLOTS:
  void initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.insert.debug=true"));
    qInstallMessageHandler(collect);
    workspace = std::make_shared<TargetWorkspace>();
    accessibility = std::make_shared<AtspiAccessibility>([workspace = workspace]() -> std::optional<qint64> {
      if (const std::optional<RunningApplication> app = workspace->frontmostApplication()) return app->pid;
      return std::nullopt;
    });
    platform.accessibility = accessibility;
    platform.workspace = workspace;
    platform.scheduler = std::make_shared<QtScheduler>();
    QVERIFY(accessibility->isTrusted());
  }
  void cleanupTestCase() { target.reset(); }

  void insertsTheExactText_data() {
    addTargets();
    QTest::addColumn<QString>("text");
    const QList<std::pair<const char*, QString>> texts{
        {"ASCII", QStringLiteral("Hello, world. 42!")},
        {"accented Latin", QStringLiteral("Cr\u00E8me br\u00FBl\u00E9e, na\u00EFve fa\u00E7ade, e\u0301")},
        {"CJK", QStringLiteral("\u4F60\u597D\uFF0C\u4E16\u754C\u3002\u65E5\u672C\u8A9E")},
        {"emoji", QStringLiteral("Good \U0001F600 job")},
        {"flag and family", QStringLiteral("\U0001F1EB\U0001F1F7 and ") + family},
        {"line break", QStringLiteral("first line\nsecond line")},
    };
    for (const char* toolkit : {"qt", "gtk"}) {
      for (const char* field : {"line", "edit"}) {
        for (const auto& [name, text] : texts) {
          // A single-line field holds no line break, by design of both toolkits.
          if (QByteArray(field) == "line" && text.contains('\n')) continue;
          QTest::addRow("%s %s %s", toolkit, field, name) << QString(toolkit) << QString(field) << text;
        }
      }
    }
  }
  void insertsTheExactText() {
    QFETCH(QString, toolkit);
    QFETCH(QString, field);
    QFETCH(QString, text);
    const QString start = QStringLiteral("Start \U0001F600 ");
    QVERIFY(prepare(toolkit, field, start));
    {
      QMutexLocker lock(&logMutex);
      insertLog.clear();
    }
    QVERIFY(AXInsertService::insert(platform, text));
    QVERIFY(TestSupport::waitUntil([&] { return target->text(field) == start + text; }));
    QCOMPARE(target->text(field), start + text);
    // The check 0.4 s later reads the real field and sees it changed.
    QVERIFY(TestSupport::waitUntil([] { return logged(QStringLiteral("ax insert: verified (")); }));
  }

  void insertionsFollowEachOther_data() {
    addTargets();
    for (const char* toolkit : {"qt", "gtk"})
      for (const char* field : {"line", "edit"}) QTest::addRow("%s %s", toolkit, field) << toolkit << field;
  }
  void insertionsFollowEachOther() {
    QFETCH(QString, toolkit);
    QFETCH(QString, field);
    QVERIFY(prepare(toolkit, field, QString()));
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("\U0001F600 one ")));
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("two")));
    QVERIFY(TestSupport::waitUntil([&] { return target->text(field) == QStringLiteral("\U0001F600 one two"); }));
  }

  void replacesTheSelection_data() {
    addTargets();
    for (const char* toolkit : {"qt", "gtk"})
      for (const char* field : {"line", "edit"}) QTest::addRow("%s %s", toolkit, field) << toolkit << field;
  }
  void replacesTheSelection() {
    QFETCH(QString, toolkit);
    QFETCH(QString, field);
    // The emoji before the selection is two UTF-16 units but one code point.
    QVERIFY(prepare(toolkit, field, QStringLiteral("\U0001F600 keep THIS text")));
    QVERIFY(target->select(field, 8, 4));
    QVERIFY(TestSupport::waitUntil([&] {
      AccessibleElementPtr focused = accessibility->focusedElement();
      return focused && focused->selectedText() == QStringLiteral("THIS");
    }));
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("th\u00E4t")));
    QVERIFY(TestSupport::waitUntil(
        [&] { return target->text(field) == QStringLiteral("\U0001F600 keep th\u00E4t text"); }));
  }

  void capturesTheSelection_data() {
    addTargets();
    for (const char* toolkit : {"qt", "gtk"})
      for (const char* field : {"line", "edit"}) QTest::addRow("%s %s", toolkit, field) << toolkit << field;
  }
  void capturesTheSelection() {
    QFETCH(QString, toolkit);
    QFETCH(QString, field);
    // Under a sanitizer on a loaded machine the GTK target can miss the call's bound for
    // several seconds in a row; the checks below wait for its answer that long.
    constexpr int answerBound = 30000;
    const QString text = QStringLiteral("\U0001F600 one ") + family + QStringLiteral(" three");
    QVERIFY(prepare(toolkit, field, text));
    const int familyAt = int(text.indexOf(family));
    QVERIFY(target->select(field, familyAt, int(family.size())));

    AccessibleElementPtr focused;
    QVERIFY(TestSupport::waitUntil([&] {
      focused = accessibility->focusedElement();
      return focused && focused->selectedText() == family;
    }));
    QCOMPARE(focused->selectedTextRange(), std::optional<TextRange>(TextRange{familyAt, family.size()}));
    QCOMPARE(SelectionService::contextText(platform), std::optional<QString>(family));

    const RunningApplication app{target->pid(), QStringLiteral("com.example.target"), {}, {}, {}, 0};
    // A target that answers later than the call's bound (a loaded machine, a sanitizer build)
    // gives no snapshot: ask again until it answers.
    std::optional<SelectionSnapshot> snapshot;
    QVERIFY(TestSupport::waitUntil([&] {
      QFuture<std::optional<SelectionSnapshot>> capture = SelectionService::snapshot(platform, app);
      TestSupport::waitUntil([&] { return capture.isFinished(); });
      snapshot = capture.isFinished() ? capture.result() : std::nullopt;
      return snapshot.has_value();
    }, answerBound));
    QCOMPARE(snapshot->text, family);
    QCOMPARE(snapshot->source, SelectionSource::accessibility);
    QVERIFY(snapshot->element && snapshot->focus && snapshot->element->equals(*snapshot->focus));
    QCOMPARE(snapshot->appPID, std::optional<qint32>(qint32(target->pid())));

    auto stillSelected = [&] {
      QFuture<bool> check = SelectionService::isStillSelected(platform, *snapshot);
      TestSupport::waitUntil([&] { return check.isFinished(); });
      return check.result();
    };
    // An answer the target gives late under load counts as none: ask until it answers.
    QVERIFY(TestSupport::waitUntil([&] { return stillSelected(); }, answerBound));
    QVERIFY(target->select(field, 3, 3));  // "one"
    QVERIFY(TestSupport::waitUntil([&] { return !stillSelected(); }, answerBound));
    QVERIFY(target->select(field, familyAt, int(family.size())));
    QVERIFY(TestSupport::waitUntil([&] { return stillSelected(); }, answerBound));
    // Focus in the other field of the same window: the captured focus is gone.
    QVERIFY(target->focus(field == "line" ? QStringLiteral("edit") : QStringLiteral("line")));
    QVERIFY(TestSupport::waitUntil([&] { return !stillSelected(); }, answerBound));
  }

  void applicationOfAProcess_data() {
    addTargets();
    for (const char* toolkit : {"qt", "gtk"})
      for (const char* field : {"line", "edit"}) QTest::addRow("%s %s", toolkit, field) << toolkit << field;
  }
  void applicationOfAProcess() {
    QFETCH(QString, toolkit);
    QFETCH(QString, field);
    QVERIFY(prepare(toolkit, field, QStringLiteral("text")));
    const AccessibleElementPtr focused = accessibility->focusedElement();
    QVERIFY(focused);
    const AccessibleElementPtr application = accessibility->applicationElement(target->pid());
    QVERIFY(application);
    QCOMPARE(application->role(), std::optional<QString>(QStringLiteral("AXApplication")));
    const AccessibleElementPtr inApplication = application->focusedElement();
    QVERIFY(inApplication && inApplication->equals(*focused));
    QVERIFY(!application->equals(*focused));
    QCOMPARE(accessibility->focusedWindowTitle(target->pid()), QStringLiteral("Lorvane test target"));
    // This process's own tree is never asked for.
    QVERIFY(!accessibility->applicationElement(QCoreApplication::applicationPid()));
  }

  void passwordFieldIsSecure_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::newRow("qt") << "qt";
    QTest::newRow("gtk") << "gtk";
  }
  void passwordFieldIsSecure() {
    QFETCH(QString, toolkit);
    target.reset();  // a fresh window: the field stays a password field for good
    QVERIFY(prepare(toolkit, QStringLiteral("line"), QString()));
    QCOMPARE(target->command("secret line"), QByteArray("ok"));
    QVERIFY(target->set(QStringLiteral("line"), QStringLiteral("hunter2")));
    QVERIFY(target->select(QStringLiteral("line"), 0, 7));
    QVERIFY(TestSupport::waitUntil([&] {
      AccessibleElementPtr focused = accessibility->focusedElement();
      return focused && focused->subrole() == AccessibilityRoles::secureTextField;
    }));
    QCOMPARE(SelectionService::contextText(platform), std::nullopt);
    const RunningApplication app{target->pid(), QStringLiteral("com.example.target"), {}, {}, {}, 0};
    QFuture<std::optional<SelectionSnapshot>> capture = SelectionService::snapshot(platform, app);
    QVERIFY(TestSupport::waitUntil([&] { return capture.isFinished(); }));
    QVERIFY(!capture.result());
    target.reset();
  }

  // An application that stops answering (here: stopped by SIGSTOP) makes each call give up
  // with a failure instead of holding the caller for the library's timeouts one after the
  // other; once it answers again, so do the calls.
  void anApplicationThatDoesNotAnswer_data() {
    QTest::addColumn<QString>("toolkit");
    QTest::newRow("qt") << "qt";
    QTest::newRow("gtk") << "gtk";
  }
  void anApplicationThatDoesNotAnswer() {
    QFETCH(QString, toolkit);
    const QString field = QStringLiteral("line");
    QVERIFY(prepare(toolkit, field, QStringLiteral("before")));
    const AccessibleElementPtr focused = accessibility->focusedElement();
    QVERIFY(focused);
    const pid_t pid = pid_t(target->pid());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    QElapsedTimer timer;
    auto took = [&](const char* what) {
      // Printed for the record, not judged: a loaded machine answers later.
      std::fprintf(stderr, "%s with %s stopped: %lld ms\n", what, qPrintable(toolkit), timer.restart());
    };
    timer.start();
    QCOMPARE(focused->value(), std::nullopt);
    took("value()");
    QVERIFY(!focused->selectedTextRange());
    took("selectedTextRange()");
    QCOMPARE(focused->setSelectedText(QStringLiteral("lost")), AccessibilityError::cannotComplete);
    took("setSelectedText()");
    QVERIFY(!accessibility->focusedElement());
    took("focusedElement()");
    QVERIFY(!AXInsertService::insert(platform, QStringLiteral("lost")));
    took("AXInsertService::insert()");
    QVERIFY(!SelectionService::contextText(platform));
    took("SelectionService::contextText()");

    resume.dismiss();
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(TestSupport::waitUntil([&] { return focused->value().has_value(); }, 20000));
    // Nothing was changed while it did not answer (no insertion at a guessed place lands
    // late): the text is the one before, with what was inserted since.
    QVERIFY(AXInsertService::insert(platform, QStringLiteral(" after")));
    QVERIFY(TestSupport::waitUntil([&] { return target->text(field) == QStringLiteral("before after"); }));
  }

  void trustFollowsTheBus() {
    target.reset();
    QVERIFY(accessibility->isTrusted());
    QVERIFY(setAccessibilityEnabled(false));
    QVERIFY(!accessibility->isTrusted());
    accessibility->promptForTrust();
    QVERIFY(accessibility->isTrusted());
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return AtspiQtTarget::run(argc, argv);
  QCoreApplication app(argc, argv);
  TestAtspi test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_atspi.moc"
