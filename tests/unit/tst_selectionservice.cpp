// Selection capture: where the selection is read from, the limits of the search below the
// focused element, when the clipboard is used, the context text, and the later re-check.
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include "core/insertion/PasteService.h"
#include "core/insertion/SelectionService.h"
#include "core/platform/KeyEventPoster.h"
#include "core/platform/Pasteboard.h"
#include "core/platform/Platform.h"
#include "core/platform/Text.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeKeyEventPoster.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/VirtualScheduler.h"
#include "support/TestSupport.h"

namespace {


// The clipboard of a desktop whose frontmost application answers the copy chord by putting
// its selection there.
struct FakeClipboard {
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  std::shared_ptr<FakeKeyEventPoster> poster = std::make_shared<FakeKeyEventPoster>();
  std::optional<QString> selectionOfFrontmostApp;  // none: the copy chord copies nothing

  FakeClipboard() {
    poster->onChord = [this](KeyEventPoster::Chord chord) {
      if (chord == KeyEventPoster::Chord::copy && selectionOfFrontmostApp)
        pasteboard->setByOther({FakePasteboard::textItem(*selectionOfFrontmostApp)});
    };
  }
  int copyChords() const { return int(poster->chords().count(KeyEventPoster::Chord::copy)); }
};

RunningApplication app(qint64 pid, const QString& identifier, const QString& location = QString()) {
  return RunningApplication{pid, identifier, identifier, {}, location, 0};
}

// A chain of plain elements below `top`, `levels` deep; returns the deepest.
std::shared_ptr<FakeElement> chain(const std::shared_ptr<FakeElement>& top, int levels) {
  std::shared_ptr<FakeElement> parent = top;
  for (int i = 0; i < levels; ++i) {
    auto child = FakeElement::make();
    child->roleValue = QStringLiteral("AXGroup");
    parent->addChild(child);
    parent = child;
  }
  return parent;
}

QString graphemeText(const QString& grapheme, int count) { return grapheme.repeated(count); }

// The selection category's lines, from whichever thread logs them.
struct LogLine {
  QtMsgType type;
  QString text;
};
QMutex logMutex;
QList<LogLine> selectionLines;
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (qstrcmp(context.category, "dev.tembric.lorvane.selection") == 0) {
    QMutexLocker lock(&logMutex);
    selectionLines.append({type, text});
    return;
  }
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

class TestSelectionService : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeAccessibility> accessibility;
  std::shared_ptr<FakeWorkspace> workspace;
  std::shared_ptr<FakeClipboard> clipboard;
  std::shared_ptr<FakeElement> focused;
  std::shared_ptr<VirtualScheduler> clock;
  Platform platform;
  const RunningApplication safari = app(200, QStringLiteral("com.apple.Safari"));

  // Runs the work to its end, moving the clock one poll on each time a clipboard copy inside
  // it sleeps on the clock.
  template <typename T>
  T finish(QFuture<T> future) {
    for (int step = 0; step < 500 && !future.isFinished(); ++step) {
      if (!TestSupport::waitUntil([&] { return future.isFinished() || clock->sleepingCount() > 0; })) break;
      if (!future.isFinished()) clock->advance(PasteService::pollInterval);
    }
    if (!future.isFinished()) {
      QTest::qFail("the selection work did not finish", __FILE__, __LINE__);
      return T{};
    }
    return future.result();
  }
  std::optional<SelectionSnapshot> capture(std::optional<RunningApplication> target) {
    return finish(SelectionService::snapshot(platform, std::move(target)));
  }
  bool stillSelected(const SelectionSnapshot& snapshot) {
    return finish(SelectionService::isStillSelected(platform, snapshot));
  }

 private Q_SLOTS:
  void initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.selection.debug=true"));
    previousHandler = qInstallMessageHandler(collect);
  }

  void init() {
    {
      QMutexLocker lock(&logMutex);
      selectionLines.clear();
    }
    accessibility = std::make_shared<FakeAccessibility>();
    workspace = std::make_shared<FakeWorkspace>();
    clipboard = std::make_shared<FakeClipboard>();
    focused = FakeElement::make(QStringLiteral("some field text"));
    focused->identity = 1;
    focused->selectedTextValue = QString();
    focused->rangeValue = TextRange{0, 0};
    accessibility->systemFocus = focused;
    workspace->frontmost = safari;
    clock = std::make_shared<VirtualScheduler>();
    platform = Platform();
    platform.scheduler = clock;
    platform.accessibility = accessibility;
    platform.workspace = workspace;
    platform.pasteboard = clipboard->pasteboard;
    platform.keyEventPoster = clipboard->poster;
  }

  void untrustedReadsNothing() {
    accessibility->trusted = false;
    focused->selectedTextValue = QStringLiteral("picked");
    clipboard->selectionOfFrontmostApp = QStringLiteral("picked");
    QVERIFY(!capture(safari));
    QVERIFY(!SelectionService::contextText(platform));
    QCOMPARE(focused->textReads.load(), 0);
    QCOMPARE(clipboard->copyChords(), 0);
  }

  void focusedSelectionLimits_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("captured");
    // Family emoji: one character of several code points; the limit counts characters.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("12000 characters") << graphemeText(family, 12000) << true;
    QTest::newRow("12001 characters") << graphemeText(QStringLiteral("a"), 12001) << false;
    QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t \n") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("ordinary") << QStringLiteral("  a few words ") << true;
  }
  void focusedSelectionLimits() {
    QFETCH(QString, selected);
    QFETCH(bool, captured);
    focused->selectedTextValue = selected;
    const std::optional<SelectionSnapshot> snapshot = capture(safari);
    if (!captured) {
      QVERIFY(!snapshot);
      // Not usable on the focused element: the clipboard step followed.
      QCOMPARE(clipboard->copyChords(), 1);
      return;
    }
    QVERIFY(snapshot);
    QCOMPARE(snapshot->text, selected);
    QCOMPARE(snapshot->source, SelectionSource::accessibility);
    QCOMPARE(snapshot->element, AccessibleElementPtr(focused));
    QCOMPARE(snapshot->focus, AccessibleElementPtr(focused));
    QCOMPARE(snapshot->appPID, std::optional<qint32>(200));
    QCOMPARE(clipboard->copyChords(), 0);
  }

  void noApplicationGivenLeavesThePidEmpty() {
    focused->selectedTextValue = QStringLiteral("words");
    const std::optional<SelectionSnapshot> snapshot = capture(std::nullopt);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->appPID, std::nullopt);
  }

  void selectedRangeOfTheValue_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("location");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("expected");  // null: nothing captured by accessibility

    QTest::newRow("inside") << "hello world" << qint64(6) << qint64(5) << "world";
    QTest::newRow("whole value") << "hello" << qint64(0) << qint64(5) << "hello";
    QTest::newRow("UTF-16 units around an emoji") << "a\U0001F600b" << qint64(1) << qint64(2) << "\U0001F600";
    QTest::newRow("not found") << "hello" << qint64(-1) << qint64(2) << QString();
    QTest::newRow("negative location") << "hello" << qint64(-3) << qint64(2) << QString();
    QTest::newRow("empty selection") << "hello" << qint64(2) << qint64(0) << QString();
    QTest::newRow("ends past the value") << "hello" << qint64(3) << qint64(3) << QString();
    QTest::newRow("starts past the value") << "hello" << qint64(6) << qint64(1) << QString();
    QTest::newRow("end overflows") << "hello" << qint64(2) << std::numeric_limits<qint64>::max() << QString();
  }
  void selectedRangeOfTheValue() {
    QFETCH(QString, value);
    QFETCH(qint64, location);
    QFETCH(qint64, length);
    QFETCH(QString, expected);
    focused->valueValue = value;
    focused->selectedTextValue.reset();  // the element offers only its value and range
    focused->rangeValue = TextRange{location, length};
    const std::optional<SelectionSnapshot> snapshot = capture(safari);
    if (expected.isNull()) {
      QVERIFY(!snapshot);
    } else {
      QVERIFY(snapshot);
      QCOMPARE(snapshot->text, expected);
      QCOMPARE(snapshot->source, SelectionSource::accessibility);
    }
  }

  void searchBelowTheFocusedElement_data() {
    QTest::addColumn<int>("level");  // how far below the focused element the selection is
    QTest::addColumn<bool>("found");
    QTest::newRow("three levels down") << 3 << true;
    QTest::newRow("eight levels down") << 8 << true;
    QTest::newRow("nine levels down") << 9 << false;
  }
  void searchBelowTheFocusedElement() {
    QFETCH(int, level);
    QFETCH(bool, found);
    focused->roleValue = QStringLiteral("AXWebArea");
    std::shared_ptr<FakeElement> deepest = chain(focused, level);
    deepest->selectedTextValue = QStringLiteral("picked");
    workspace->frontmost = app(300, QStringLiteral("com.example.editor"));  // never copied from
    const std::optional<SelectionSnapshot> snapshot = capture(workspace->frontmost);
    QCOMPARE(bool(snapshot), found);
    if (found) {
      QCOMPARE(snapshot->text, QStringLiteral("picked"));
      QCOMPARE(snapshot->element, AccessibleElementPtr(deepest));
      QCOMPARE(snapshot->focus, AccessibleElementPtr(focused));
      QCOMPARE(snapshot->source, SelectionSource::accessibility);
    }
  }

  void searchBudgetIsShared_data() {
    QTest::addColumn<int>("elementsBefore");  // examined before the one holding the selection
    QTest::addColumn<bool>("nested");         // the earlier ones sit below a first sibling
    QTest::addColumn<bool>("found");
    QTest::newRow("498 siblings before") << 498 << false << true;
    QTest::newRow("499 siblings before") << 499 << false << false;
    QTest::newRow("498 elements in an earlier subtree") << 498 << true << true;
    QTest::newRow("499 elements in an earlier subtree") << 499 << true << false;
  }
  void searchBudgetIsShared() {
    QFETCH(int, elementsBefore);
    QFETCH(bool, nested);
    QFETCH(bool, found);
    std::shared_ptr<FakeElement> holder = focused;
    int plain = elementsBefore;
    if (nested) {
      holder = FakeElement::make();
      focused->addChild(holder);
      --plain;
    }
    for (int i = 0; i < plain; ++i) holder->addChild(FakeElement::make());
    auto selected = FakeElement::make();
    selected->selectedTextValue = QStringLiteral("picked");
    focused->addChild(selected);
    workspace->frontmost = app(300, QStringLiteral("com.example.editor"));
    QCOMPARE(bool(capture(workspace->frontmost)), found);
  }

  void secureElementsAreNeverRead() {
    // A secure field below the focused element: skipped, its own child searched.
    auto secure = FakeElement::make(QStringLiteral("hunter2"));
    secure->subroleValue = AccessibilityRoles::secureTextField;
    secure->selectedTextValue = QStringLiteral("hunter2");
    auto inner = FakeElement::make();
    inner->selectedTextValue = QStringLiteral("picked");
    secure->addChild(inner);
    focused->addChild(secure);
    std::optional<SelectionSnapshot> snapshot = capture(app(300, QStringLiteral("com.example.editor")));
    QVERIFY(snapshot);
    QCOMPARE(snapshot->element, AccessibleElementPtr(inner));
    QCOMPARE(secure->textReads.load(), 0);

    // A focused secure field (by role): not read, and the clipboard step still runs.
    focused->roleValue = AccessibilityRoles::secureTextField;
    focused->selectedTextValue = QStringLiteral("hunter2");
    focused->textReads = 0;
    clipboard->selectionOfFrontmostApp = QStringLiteral("copied words");
    snapshot = capture(safari);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->source, SelectionSource::clipboard);
    QCOMPARE(focused->textReads.load(), 0);
    QCOMPARE(SelectionService::contextText(platform), std::nullopt);
    QCOMPARE(focused->textReads.load(), 0);
  }

  void clipboardStep_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("copies");

    QTest::newRow("browser") << "com.apple.Safari" << "" << true;
    QTest::newRow("Notes") << "com.apple.Notes" << "" << true;
    QTest::newRow("Mail") << "com.apple.mail" << "" << true;
    QTest::newRow("Firefox") << "org.mozilla.firefox" << "" << true;
    QTest::newRow("Edge") << "com.microsoft.edgemac" << "" << true;
    QTest::newRow("Brave") << "com.brave.Browser" << "" << true;
    QTest::newRow("Vivaldi") << "com.vivaldi.Vivaldi" << "" << true;
    QTest::newRow("Opera") << "com.operasoftware.Opera" << "" << true;
    QTest::newRow("Arc") << "company.thebrowser.Browser" << "" << true;
    QTest::newRow("Chrome") << "com.google.Chrome" << "" << true;
    QTest::newRow("Chrome and more") << "com.google.Chrome.canary" << "" << true;
    QTest::newRow("Chromium is no Chrome") << "com.google.Chromium" << "" << false;
    QTest::newRow("identifiers are compared case-sensitively") << "com.apple.safari" << "" << false;
    QTest::newRow("a browser's beta is not in the table") << "com.brave.Browser.beta" << "" << false;
    QTest::newRow("Slack") << "com.tinyspeck.slackmacgap" << "" << true;
    QTest::newRow("Electron layout") << "com.example.chat" << "electron" << true;
    QTest::newRow("plain application") << "com.example.chat" << "" << false;
    QTest::newRow("terminal") << "com.apple.Terminal" << "" << false;
    QTest::newRow("terminal in an Electron layout") << "com.apple.Terminal" << "electron" << false;
    QTest::newRow("iTerm2") << "com.googlecode.iterm2" << "" << false;
    QTest::newRow("cmux") << "com.cmuxterm.app" << "electron" << false;
    QTest::newRow("Warp") << "dev.warp.Warp-Stable" << "electron" << false;
    QTest::newRow("Ghostty") << "com.mitchellh.ghostty" << "electron" << false;
    QTest::newRow("no identifier") << "" << "" << false;
    QTest::newRow("target not frontmost") << "com.apple.Safari" << "other frontmost" << false;
    QTest::newRow("nothing frontmost") << "com.apple.Safari" << "no frontmost" << false;
    QTest::newRow("target is this application") << "dev.tembric.lorvane" << "self" << false;
    QTest::newRow("no target given: the frontmost one") << "com.apple.Safari" << "no target" << true;
    QTest::newRow("nothing selected there") << "com.apple.Safari" << "empty copy" << false;
    QTest::newRow("blank copy") << "com.apple.Safari" << "blank copy" << false;
  }
  void clipboardStep() {
    QFETCH(QString, identifier);
    QFETCH(QString, situation);
    QFETCH(bool, copies);

    QTemporaryDir install;
    if (situation == "electron") {
      QVERIFY(QDir(install.path()).mkpath(QStringLiteral("resources")));
      QFile asar(install.filePath(QStringLiteral("resources/app.asar")));
      QVERIFY(asar.open(QIODevice::WriteOnly));
    }
    RunningApplication target = app(situation == "self" ? 4242 : 500, identifier, install.path());
    workspace->frontmost = target;
    if (situation == "other frontmost") workspace->frontmost = app(501, identifier);
    if (situation == "no frontmost") workspace->frontmost.reset();
    clipboard->selectionOfFrontmostApp = QStringLiteral("copied words");
    if (situation == "empty copy") clipboard->selectionOfFrontmostApp.reset();
    if (situation == "blank copy") clipboard->selectionOfFrontmostApp = QStringLiteral(" \n ");
    // The focused element has nothing selected.
    accessibility->systemFocus = situation == "self" ? focused : nullptr;

    const std::optional<SelectionSnapshot> snapshot =
        capture(situation == "no target" ? std::nullopt : std::optional<RunningApplication>(target));
    QCOMPARE(bool(snapshot), copies);
    const bool chordExpected = copies || situation == "empty copy" || situation == "blank copy";
    QCOMPARE(clipboard->copyChords(), chordExpected ? 1 : 0);
    if (copies) {
      QCOMPARE(snapshot->text, QStringLiteral("copied words"));
      QCOMPARE(snapshot->source, SelectionSource::clipboard);
      QVERIFY(!snapshot->element);
      QVERIFY(!snapshot->focus);
      QCOMPARE(snapshot->appPID, std::optional<qint32>(500));
    }
  }

  void logLines_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("lines");  // all at debug level
    QTest::newRow("on the focused element") << "focused" << QStringList{};
    QTest::newRow("on a descendant") << "descendant" << QStringList{"selection: found on descendant role=AXGroup"};
    QTest::newRow("on a descendant without a role")
        << "descendant without role" << QStringList{"selection: found on descendant role=unknown"};
    QTest::newRow("nowhere, and the application is never copied from")
        << "not copyable" << QStringList{"selection: none via AX (role=AXTextField)"};
    QTest::newRow("nowhere, and the copy finds nothing")
        << "empty copy" << QStringList{"selection: none via AX (role=AXTextField)", "selection: none"};
    QTest::newRow("focused element without a role")
        << "no role" << QStringList{"selection: none via AX (role=unknown)", "selection: none"};
    QTest::newRow("copied") << "copied" << QStringList{"selection: copied from com.apple.Safari"};
    QTest::newRow("untrusted") << "untrusted" << QStringList{};
  }
  void logLines() {
    QFETCH(QString, situation);
    QFETCH(QStringList, lines);
    RunningApplication target = safari;
    if (situation == "focused") focused->selectedTextValue = QStringLiteral("secret words");
    if (situation.startsWith(QLatin1String("descendant"))) {
      auto child = FakeElement::make();
      child->roleValue = QStringLiteral("AXGroup");
      if (situation == "descendant without role") child->roleValue.reset();
      child->selectedTextValue = QStringLiteral("secret words");
      focused->addChild(child);
    }
    if (situation == "not copyable") target = app(300, QStringLiteral("com.example.editor"));
    if (situation == "no role") focused->roleValue.reset();
    if (situation == "copied") {
      accessibility->systemFocus = nullptr;
      clipboard->selectionOfFrontmostApp = QStringLiteral("secret words");
    }
    if (situation == "untrusted") {
      accessibility->trusted = false;
      clipboard->selectionOfFrontmostApp = QStringLiteral("secret words");
    }
    workspace->frontmost = target;
    capture(target);

    QMutexLocker lock(&logMutex);
    QStringList texts;
    for (const LogLine& line : selectionLines) {
      QCOMPARE(line.type, QtDebugMsg);
      QVERIFY2(!line.text.contains(QLatin1String("secret")), qPrintable(line.text));
      texts.append(line.text);
    }
    QCOMPARE(texts, lines);
  }

  void applicationElementWhenNothingIsFocusedSystemWide() {
    accessibility->systemFocus = nullptr;
    auto application = FakeElement::make();
    application->roleValue = QStringLiteral("AXApplication");
    application->focusedValue = focused;
    accessibility->applications.insert(200, application);
    focused->selectedTextValue = QStringLiteral("words");
    const std::optional<SelectionSnapshot> snapshot = capture(safari);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->element, AccessibleElementPtr(focused));
    QCOMPARE(application->attributesSet,
             (QList<BooleanAttribute>{BooleanAttribute::manualAccessibility, BooleanAttribute::enhancedUserInterface}));
  }

  // The press can come just after the target's window was activated, before its toolkit
  // names a focused element; the selection must still be read, never taken for none.
  void focusThatSettlesAfterThePress_data() {
    QTest::addColumn<int>("emptyAnswers");
    QTest::addColumn<bool>("onDescendant");
    QTest::newRow("first answer empty") << 1 << false;
    QTest::newRow("several answers empty") << 3 << false;
    QTest::newRow("selection below the focus") << 2 << true;
  }
  void focusThatSettlesAfterThePress() {
    QFETCH(int, emptyAnswers);
    QFETCH(bool, onDescendant);
    accessibility->focusSettlesAfter = emptyAnswers;
    std::shared_ptr<FakeElement> holder = focused;
    if (onDescendant) {
      holder = FakeElement::make();
      holder->roleValue = QStringLiteral("AXGroup");
      focused->addChild(holder);
    }
    holder->selectedTextValue = QStringLiteral("tuesday");
    const std::optional<SelectionSnapshot> snapshot = capture(safari);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->text, QStringLiteral("tuesday"));
    QCOMPARE(snapshot->source, SelectionSource::accessibility);
    QCOMPARE(snapshot->element, AccessibleElementPtr(holder));
    QCOMPARE(snapshot->focus, AccessibleElementPtr(focused));
    QCOMPARE(clipboard->copyChords(), 0);
  }

  void contextText_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");  // null: none

    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("selection first") << "chosen" << "whole field" << "chosen";
    QTest::newRow("blank selection: the value") << "  " << "whole field" << "whole field";
    QTest::newRow("both blank") << "" << " \n" << QString();
    QTest::newRow("20000 characters: the first 12000")
        << "" << graphemeText(QStringLiteral("b"), 20000) << graphemeText(QStringLiteral("b"), 12000);
    // 11999 letters then family emoji: 12000 characters but more than 12000 UTF-16 units;
    // the cut keeps every character whole.
    QTest::newRow("cut keeps a character whole")
        << "" << graphemeText(QStringLiteral("c"), 11999) + family + QStringLiteral("tail")
        << graphemeText(QStringLiteral("c"), 11999) + family;
    QTest::newRow("long selection is cut too")
        << graphemeText(QStringLiteral("d"), 12005) << "whole field" << graphemeText(QStringLiteral("d"), 12000);
  }
  void contextText() {
    QFETCH(QString, selected);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    focused->selectedTextValue = selected;
    focused->valueValue = value;
    const std::optional<QString> context = SelectionService::contextText(platform);
    if (expected.isNull()) {
      QVERIFY(!context);
    } else {
      QVERIFY(context);
      QCOMPARE(*context, expected);
    }
    QCOMPARE(clipboard->copyChords(), 0);
  }

  void contextTextWithoutFocus() {
    accessibility->systemFocus = nullptr;
    workspace->frontmost.reset();
    QVERIFY(!SelectionService::contextText(platform));
  }

  void stillSelectedByClipboard_data() {
    QTest::addColumn<QString>("copiedNow");  // null: nothing copied
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same text") << "copied words" << "" << true;
    QTest::newRow("differs by surrounding blanks") << "\n copied words  " << "" << true;
    QTest::newRow("different text") << "copied word" << "" << false;
    QTest::newRow("nothing copied") << QString() << "" << false;
    QTest::newRow("another application in front") << "copied words" << "other frontmost" << false;
    QTest::newRow("nothing in front") << "copied words" << "no frontmost" << false;
    QTest::newRow("snapshot without application") << "copied words" << "no pid" << false;
  }
  void stillSelectedByClipboard() {
    QFETCH(QString, copiedNow);
    QFETCH(QString, situation);
    QFETCH(bool, expected);
    SelectionSnapshot snapshot{QStringLiteral("copied words"), nullptr, nullptr, SelectionSource::clipboard, 200};
    if (situation == "no pid") snapshot.appPID.reset();
    if (situation == "other frontmost") workspace->frontmost = app(201, QStringLiteral("com.apple.Safari"));
    if (situation == "no frontmost") workspace->frontmost.reset();
    if (!copiedNow.isNull()) clipboard->selectionOfFrontmostApp = copiedNow;
    QCOMPARE(stillSelected(snapshot), expected);
  }

  void stillSelectedByAccessibility_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same selection") << "same" << true;
    QTest::newRow("selection changed") << "changed" << false;
    QTest::newRow("blanks matter here") << "padded" << false;
    QTest::newRow("focus moved") << "focus moved" << false;
    QTest::newRow("focus equal but another object") << "equal focus" << true;
    QTest::newRow("nothing focused") << "no focus" << false;
    QTest::newRow("unreadable on the focused element") << "unreadable" << false;
    QTest::newRow("unreadable on a descendant") << "unreadable descendant" << true;
    QTest::newRow("snapshot without focus") << "no snapshot focus" << false;
  }
  void stillSelectedByAccessibility() {
    QFETCH(QString, situation);
    QFETCH(bool, expected);
    focused->selectedTextValue = QStringLiteral("picked");
    SelectionSnapshot snapshot{QStringLiteral("picked"), focused, focused, SelectionSource::accessibility, 200};
    if (situation == "changed") focused->selectedTextValue = QStringLiteral("picke");
    if (situation == "padded") focused->selectedTextValue = QStringLiteral(" picked");
    if (situation == "focus moved") {
      auto other = FakeElement::make();
      other->identity = 2;
      accessibility->systemFocus = other;
    }
    if (situation == "equal focus") {
      auto same = FakeElement::make();
      same->identity = 1;  // a fresh handle on the same element
      accessibility->systemFocus = same;
    }
    if (situation == "no focus") {
      accessibility->systemFocus = nullptr;
      workspace->frontmost.reset();
    }
    if (situation == "unreadable" || situation == "unreadable descendant") {
      focused->selectedTextValue.reset();
      focused->valueValue.reset();
    }
    if (situation == "unreadable descendant") {
      auto descendant = FakeElement::make();
      descendant->identity = 3;
      snapshot.element = descendant;
    }
    if (situation == "no snapshot focus") snapshot.focus = nullptr;
    QCOMPARE(stillSelected(snapshot), expected);
    QCOMPARE(clipboard->copyChords(), 0);
  }
};

QTEST_GUILESS_MAIN(TestSelectionService)
#include "tst_selectionservice.moc"
