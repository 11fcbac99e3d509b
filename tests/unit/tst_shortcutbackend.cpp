// The shortcut backend between a key tap (here a fake one with its own thread) and the main
// thread: what it swallows, which edges reach onEvent and how, capture mode, the tap's
// lifecycle and callbacks, and what it logs.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>
#include <mutex>

#include "core/shortcuts/ShortcutBackend.h"
#include "fakes/FakeKeyEventTap.h"
#include "support/TestSupport.h"

Q_DECLARE_METATYPE(KeyEvent)
Q_DECLARE_METATYPE(ShortcutConfiguration)

namespace {
using Events = QList<KeyEvent>;
using Edges = QList<ShortcutEvent>;
using Answers = QList<bool>;

constexpr quint16 fn = 63, leftCommand = 55, rightOption = 61, capsLock = 57, kKey = 40, aKey = 0;

KeyEvent modifier(quint16 code, quint64 flags) { return {KeyEventType::flagsChanged, code, flags, false, false}; }
KeyEvent fnDown() { return modifier(fn, KeyFlags::function); }
KeyEvent fnUp() { return modifier(fn, 0); }
KeyEvent commandDown() { return modifier(leftCommand, KeyFlags::command | KeyFlags::leftCommand); }
KeyEvent commandUp() { return modifier(leftCommand, 0); }
KeyEvent keyDown(quint16 code, quint64 flags = 0) { return {KeyEventType::keyDown, code, flags, false, false}; }
KeyEvent keyUp(quint16 code, quint64 flags = 0) { return {KeyEventType::keyUp, code, flags, false, false}; }
KeyEvent repeated(KeyEvent event) {
  event.isAutoRepeat = true;
  return event;
}
KeyEvent synthetic(KeyEvent event) {
  event.isSynthetic = true;
  return event;
}
constexpr quint64 cmd = KeyFlags::command | KeyFlags::leftCommand;

// toggle: Command + K; hold: the right Option key alone.
ShortcutConfiguration commandKConfiguration() {
  ShortcutConfiguration configuration = ShortcutConfiguration::disabled();
  configuration.toggle = {kKey, QStringLiteral("K"), ShortcutModifiers::command, ShortcutBindingKind::key,
                          std::nullopt, std::nullopt};
  configuration.hold = {rightOption,    QStringLiteral("Right Option ⌥"), {}, ShortcutBindingKind::modifierKey,
                        ShortcutPreset::rightOption, std::nullopt};
  return configuration;
}

// Collects the tap category's debug lines, from whatever thread logs them.
struct TapLog {
  static inline std::mutex mutex;
  static inline QStringList lines;
  static inline QtMessageHandler previous = nullptr;
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg && qstrcmp(context.category, "dev.tembric.lorvane.tap") == 0) {
      std::lock_guard guard(mutex);
      lines.append(message);
      return;
    }
    if (previous) previous(type, context, message);
  }
  TapLog() {
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.tap.debug=true"));
    std::lock_guard guard(mutex);
    lines.clear();
    previous = qInstallMessageHandler(handler);
  }
  ~TapLog() {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
  }
  QStringList taken() {
    std::lock_guard guard(mutex);
    return lines;
  }
};

// A backend over a started fake tap, recording the edges that reach onEvent.
struct Fixture {
  std::shared_ptr<FakeKeyEventTap> tap = std::make_shared<FakeKeyEventTap>();
  std::unique_ptr<ShortcutBackend> backend = std::make_unique<ShortcutBackend>(tap);
  Edges edges;

  explicit Fixture(const ShortcutConfiguration& configuration = ShortcutConfiguration::defaultConfiguration()) {
    backend->onEvent = [this](ShortcutEvent edge) { edges.append(edge); };
    backend->update(configuration);
    backend->ensureTap();
  }
  Answers send(const Events& events) {
    Answers answers;
    for (const KeyEvent& event : events) answers.append(tap->send(event));
    return answers;
  }
  // Lets every posted work item run.
  void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
};
}  // namespace

class TestShortcutBackend : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ensureTapCallbacks_data();
  void ensureTapCallbacks();
  void swallowAndEdges_data();
  void swallowAndEdges();
  void captureModePassesEverything();
  void enteringCaptureModeForgetsHeldKeys();
  void eachEdgeIsItsOwnMainQueueItem();
  void tapThreadNeverWaitsForTheMainThread();
  void itemsOfADestroyedBackendDoNothing();
  void tapDisabledNoticeReenables();
  void logsOnlyShortcutEvents_data();
  void logsOnlyShortcutEvents();
  void grabsFollowTheConfiguration_data();
  void grabsFollowTheConfiguration();
  void destroyingStopsTheTap();
  void stopTapThenEnsureTapStartsAgain();
  void configurationChangesDuringTyping();
};

void TestShortcutBackend::ensureTapCallbacks_data() {
  QTest::addColumn<bool>("available");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QStringList>("callbacks");
  QTest::addColumn<QStringList>("callbacksOfSecondCall");
  QTest::addColumn<int>("startsAfterSecondCall");
  const QString unavailable = QStringLiteral("unavailable:") + ShortcutBackend::tapUnavailableMessage();
  QTest::newRow("tap starts; the second call does nothing")
      << true << true << QStringList{"status:true"} << QStringList{} << 1;
  QTest::newRow("no keyboard access; the second call tries again")
      << false << false << QStringList{unavailable, "status:false"} << QStringList{unavailable, "status:false"} << 2;
}

void TestShortcutBackend::ensureTapCallbacks() {
  QFETCH(bool, available);
  QFETCH(bool, result);
  QFETCH(QStringList, callbacks);
  QFETCH(QStringList, callbacksOfSecondCall);
  QFETCH(int, startsAfterSecondCall);
  auto tap = std::make_shared<FakeKeyEventTap>();
  tap->available = available;
  ShortcutBackend backend(tap);
  QStringList calls;
  backend.onTapUnavailable = [&](const QString& text) { calls.append(QStringLiteral("unavailable:") + text); };
  backend.onTapStatusChanged = [&](bool active) { calls.append(active ? QStringLiteral("status:true") : QStringLiteral("status:false")); };

  QCOMPARE(backend.ensureTap(), result);
  QCOMPARE(calls, callbacks);
  QCOMPARE(backend.isTapActive(), result);
  calls.clear();
  QCOMPARE(backend.ensureTap(), result);
  QCOMPARE(calls, callbacksOfSecondCall);
  QCOMPARE(tap->startCalls, startsAfterSecondCall);
  QCOMPARE(backend.isTapActive(), result);
}

void TestShortcutBackend::swallowAndEdges_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<Events>("events");
  QTest::addColumn<Answers>("swallowed");
  QTest::addColumn<Edges>("edges");
  using E = ShortcutEvent;
  const ShortcutConfiguration defaults = ShortcutConfiguration::defaultConfiguration();
  const ShortcutConfiguration commandK = commandKConfiguration();

  QTest::newRow("Fn pressed and released")
      << defaults << Events{fnDown(), fnUp()} << Answers{true, true} << Edges{E::holdActivated, E::holdDeactivated};
  QTest::newRow("Fn, then Command latches")
      << defaults << Events{fnDown(), modifier(leftCommand, KeyFlags::function | cmd), modifier(leftCommand, KeyFlags::function), fnUp()}
      << Answers{true, true, true, true}
      << Edges{E::holdActivated, E::toggleActivated, E::toggleDeactivated, E::holdDeactivated};
  QTest::newRow("Command alone passes; Fn then gives two edges in order")
      << defaults << Events{commandDown(), modifier(fn, KeyFlags::function | cmd)} << Answers{false, true}
      << Edges{E::holdActivated, E::toggleActivated};
  QTest::newRow("Command + K swallowed, its key-up too after Command went up")
      << commandK << Events{commandDown(), keyDown(kKey, cmd), commandUp(), keyUp(kKey)}
      << Answers{false, true, false, true} << Edges{E::toggleActivated, E::toggleDeactivated};
  QTest::newRow("K without Command passes")
      << commandK << Events{keyDown(kKey), keyUp(kKey)} << Answers{false, false} << Edges{};
  QTest::newRow("auto-repeat of a swallowed key passes and gives no edge")
      << commandK << Events{commandDown(), keyDown(kKey, cmd), repeated(keyDown(kKey, cmd)), repeated(keyDown(kKey, cmd)), keyUp(kKey, cmd)}
      << Answers{false, true, false, false, true} << Edges{E::toggleActivated, E::toggleDeactivated};
  QTest::newRow("posted Fn press is no shortcut")
      << defaults << Events{synthetic(fnDown()), synthetic(fnUp())} << Answers{false, false} << Edges{};
  QTest::newRow("posted Fn release does not end the user's hold")
      << defaults << Events{fnDown(), synthetic(fnUp()), synthetic(fnDown()), fnUp()}
      << Answers{true, false, false, true} << Edges{E::holdActivated, E::holdDeactivated};
  QTest::newRow("posted Command + K is no shortcut")
      << commandK << Events{synthetic(commandDown()), synthetic(keyDown(kKey, cmd)), synthetic(keyUp(kKey, cmd)), synthetic(commandUp())}
      << Answers{false, false, false, false} << Edges{};
  QTest::newRow("Caps Lock passes and changes nothing")
      << defaults << Events{modifier(capsLock, 0), fnDown(), modifier(capsLock, KeyFlags::function), fnUp()}
      << Answers{false, true, false, true} << Edges{E::holdActivated, E::holdDeactivated};
  QTest::newRow("ordinary typing passes")
      << commandK << Events{keyDown(aKey), keyUp(aKey), keyDown(kKey), keyUp(kKey)}
      << Answers{false, false, false, false} << Edges{};
}

void TestShortcutBackend::swallowAndEdges() {
  QFETCH(ShortcutConfiguration, configuration);
  QFETCH(Events, events);
  QFETCH(Answers, swallowed);
  QFETCH(Edges, edges);
  Fixture f(configuration);
  QCOMPARE(f.send(events), swallowed);
  f.settle();
  QCOMPARE(f.edges, edges);
}

void TestShortcutBackend::captureModePassesEverything() {
  TapLog log;
  Fixture f(commandKConfiguration());
  f.backend->setCaptureMode(true);
  const Events events{commandDown(), keyDown(kKey, cmd), keyUp(kKey, cmd), commandUp(),
                      modifier(rightOption, KeyFlags::option | KeyFlags::rightOption), modifier(rightOption, 0)};
  QCOMPARE(f.send(events), Answers(events.size(), false));
  f.settle();
  QCOMPARE(f.edges, Edges{});
  QCOMPARE(log.taken(), QStringList{});
  // Switching it off brings the shortcuts back.
  f.backend->setCaptureMode(false);
  QCOMPARE(f.send({commandDown(), keyDown(kKey, cmd)}), (Answers{false, true}));
  f.settle();
  QCOMPARE(f.edges, Edges{ShortcutEvent::toggleActivated});
}

void TestShortcutBackend::enteringCaptureModeForgetsHeldKeys() {
  Fixture f;
  QCOMPARE(f.send({fnDown()}), Answers{true});
  f.backend->setCaptureMode(true);
  f.backend->setCaptureMode(true);  // on again while on changes nothing
  f.backend->setCaptureMode(false);
  // The release of the forgotten Fn is no longer swallowed and ends nothing.
  QCOMPARE(f.send({fnUp()}), Answers{false});
  f.settle();
  QCOMPARE(f.edges, Edges{ShortcutEvent::holdActivated});
}

void TestShortcutBackend::eachEdgeIsItsOwnMainQueueItem() {
  // With one item per edge, the second edge's item is already queued while the first runs:
  // a nested event loop inside the first callback delivers it.
  Fixture f;
  int seenDuringFirst = -1;
  f.backend->onEvent = [&](ShortcutEvent edge) {
    f.edges.append(edge);
    if (f.edges.size() == 1) {
      QCoreApplication::processEvents();
      seenDuringFirst = int(f.edges.size());
    }
  };
  f.send({commandDown(), modifier(fn, KeyFlags::function | cmd)});
  f.settle();
  QCOMPARE(f.edges, (Edges{ShortcutEvent::holdActivated, ShortcutEvent::toggleActivated}));
  QCOMPARE(seenDuringFirst, 2);
}

void TestShortcutBackend::tapThreadNeverWaitsForTheMainThread() {
  // The main thread runs no event loop while the tap thread handles the events: they are
  // decided at once and the edges wait in the main queue.
  Fixture f;
  QCOMPARE(f.send({fnDown(), fnUp(), fnDown()}), (Answers{true, true, true}));
  QCOMPARE(f.edges, Edges{});
  f.settle();
  QCOMPARE(f.edges, (Edges{ShortcutEvent::holdActivated, ShortcutEvent::holdDeactivated, ShortcutEvent::holdActivated}));
}

void TestShortcutBackend::itemsOfADestroyedBackendDoNothing() {
  auto calls = std::make_shared<int>(0);
  Fixture f;
  f.backend->onEvent = [calls](ShortcutEvent) { ++*calls; };
  f.send({fnDown()});
  f.backend.reset();
  f.settle();
  QCOMPARE(*calls, 0);
}

void TestShortcutBackend::tapDisabledNoticeReenables() {
  Fixture f;
  QCOMPARE(f.send({KeyEvent{KeyEventType::tapDisabled, 0, 0, false, false}}), Answers{false});
  QCOMPARE(f.tap->reenableCalls.load(), 1);
  f.settle();
  QCOMPARE(f.edges, Edges{});
  // The matcher kept its state: Fn still works.
  QCOMPARE(f.send({fnDown()}), Answers{true});
}

void TestShortcutBackend::logsOnlyShortcutEvents_data() {
  QTest::addColumn<Events>("events");
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("typing the bound letter without its modifier") << Events{keyDown(kKey), keyUp(kKey)} << QStringList{};
  QTest::newRow("ordinary typing and Caps Lock")
      << Events{keyDown(aKey), keyUp(aKey), modifier(capsLock, 0)} << QStringList{};
  QTest::newRow("a swallowed shortcut key, its auto-repeat, its release")
      << Events{commandDown(), keyDown(kKey, cmd), repeated(keyDown(kKey, cmd)), keyUp(kKey, cmd), commandUp()}
      << QStringList{
             QStringLiteral("raw keyDown code=40 flags=%1 decision=consume events=toggleActivated").arg(cmd),
             QStringLiteral("raw keyUp code=40 flags=%1 decision=consume events=toggleDeactivated").arg(cmd)};
  QTest::newRow("the right Option key")
      << Events{modifier(rightOption, KeyFlags::option | KeyFlags::rightOption), modifier(rightOption, 0)}
      << QStringList{
             QStringLiteral("raw flagsChanged code=61 flags=%1 decision=consume events=holdActivated")
                 .arg(KeyFlags::option | KeyFlags::rightOption),
             QStringLiteral("raw flagsChanged code=61 flags=0 decision=consume events=holdDeactivated")};
}

void TestShortcutBackend::logsOnlyShortcutEvents() {
  QFETCH(Events, events);
  QFETCH(QStringList, lines);
  TapLog log;
  Fixture f(commandKConfiguration());
  f.send(events);
  QCOMPARE(log.taken(), lines);
}

void TestShortcutBackend::grabsFollowTheConfiguration_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<QList<GrabbedKey>>("grabbed");
  QTest::newRow("default: Fn for both roles") << ShortcutConfiguration::defaultConfiguration()
                                              << QList<GrabbedKey>{{fn, 0}};
  QTest::newRow("disabled") << ShortcutConfiguration::disabled() << QList<GrabbedKey>{};
  QTest::newRow("right Option and Command + K")
      << commandKConfiguration() << QList<GrabbedKey>{{rightOption, 0}, {kKey, KeyFlags::command}};
  ShortcutConfiguration copyAgain = ShortcutConfiguration::disabled();
  copyAgain.copyAgain = {96, QStringLiteral("F5"), {ShortcutModifiers::control, ShortcutModifiers::shift},
                         ShortcutBindingKind::key, std::nullopt, KeyCodeSet{62}};
  QTest::newRow("Control + Shift + F5") << copyAgain
                                        << QList<GrabbedKey>{{96, KeyFlags::control | KeyFlags::shift}};
}

void TestShortcutBackend::grabsFollowTheConfiguration() {
  QFETCH(ShortcutConfiguration, configuration);
  QFETCH(QList<GrabbedKey>, grabbed);
  Fixture f(configuration);
  QCOMPARE(f.tap->grabbed, grabbed);
}

void TestShortcutBackend::destroyingStopsTheTap() {
  Fixture f;
  QVERIFY(f.tap->isRunning());
  f.backend.reset();
  QVERIFY(!f.tap->isRunning());
  QCOMPARE(f.tap->stopCalls, 1);
  QCOMPARE(f.tap->send(fnDown()), false);
}

void TestShortcutBackend::stopTapThenEnsureTapStartsAgain() {
  Fixture f;
  QStringList calls;
  f.backend->onTapUnavailable = [&](const QString&) { calls.append(QStringLiteral("unavailable")); };
  f.backend->onTapStatusChanged = [&](bool active) { calls.append(active ? "status:true" : "status:false"); };
  f.backend->stopTap();
  QVERIFY(!f.backend->isTapActive());
  QVERIFY(!f.tap->isRunning());
  QCOMPARE(calls, QStringList{});  // stopping calls nothing back
  QVERIFY(f.backend->ensureTap());
  QCOMPARE(calls, QStringList{"status:true"});
  QCOMPARE(f.tap->startCalls, 2);
  QCOMPARE(f.send({fnDown()}), Answers{true});
}

void TestShortcutBackend::configurationChangesDuringTyping() {
  // The tap thread matches while the main thread swaps configurations and capture mode;
  // under the thread sanitizer this shows that every shared field is guarded.
  Fixture f;
  std::atomic<bool> done{false};
  std::thread typist([&] {
    for (int i = 0; i < 300; ++i) {
      f.tap->send(fnDown());
      f.tap->send(commandDown());
      f.tap->send(keyDown(kKey, cmd | KeyFlags::function));
      f.tap->send(keyUp(kKey, cmd | KeyFlags::function));
      f.tap->send(commandUp());
      f.tap->send(fnUp());
    }
    done = true;
  });
  for (int i = 0; !done; ++i) {
    f.backend->update(i % 2 ? commandKConfiguration() : ShortcutConfiguration::defaultConfiguration());
    f.backend->setCaptureMode(i % 3 == 0);
    QCoreApplication::processEvents();
  }
  typist.join();
  f.backend->setCaptureMode(false);
  f.backend->update(ShortcutConfiguration::defaultConfiguration());
  f.settle();
  f.edges.clear();
  // Whatever happened in between, the backend is in a clean state afterwards.
  QCOMPARE(f.send({fnUp(), fnDown(), fnUp()}), (Answers{false, true, true}));
  f.settle();
  QCOMPARE(f.edges, (Edges{ShortcutEvent::holdActivated, ShortcutEvent::holdDeactivated}));
}

QTEST_GUILESS_MAIN(TestShortcutBackend)
#include "tst_shortcutbackend.moc"
