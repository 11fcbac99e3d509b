#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/shortcuts/ShortcutBackend.h"
#include "fakes/FakeKeyEventTap.h"
#include "ui/kit/ShortcutRecorder.h"

namespace {

// X keycodes of a common PC keymap, and the codes the tap reports for them.
enum Scan : quint32 {
  escape = 9,
  backSpace = 22,
  controlL = 37,
  k = 45,
  shiftL = 50,
  comma = 59,
  shiftR = 62,
  altL = 64,
  space = 65,
  capsLock = 66,
  f1 = 67,
  f5 = 71,
  controlR = 105,
  altR = 108,
  deleteKey = 119,
  superL = 133,
  fnClaim = 151,  // a keymap entry that claims to be Fn, which X11 never reports
};

QHash<quint32, quint16> pcKeymap() {
  return {{escape, 53},   {backSpace, 51}, {controlL, 59}, {k, 40},         {shiftL, 56},   {shiftR, 60},
          {altL, 58},     {space, 49},     {capsLock, 57}, {f1, 122},       {f5, 96},       {controlR, 62},
          {altR, 61},     {deleteKey, 117}, {superL, 55},  {fnClaim, 63}};
}

struct Step {
  quint32 scan = 0;
  bool press = true;
  bool repeat = false;
};
using Steps = QList<Step>;
Step down(quint32 scan) { return {scan, true, false}; }
Step up(quint32 scan) { return {scan, false, false}; }
Step repeat(quint32 scan) { return {scan, true, true}; }

ShortcutBinding f5Binding() {
  return {96, QStringLiteral("F5"), {}, ShortcutBindingKind::key, ShortcutPreset::f5, std::nullopt};
}

ShortcutBinding keyBinding(quint16 code, const QString& display, ShortcutModifiers modifiers,
                           std::optional<KeyCodeSet> exact) {
  return {code, display, modifiers, ShortcutBindingKind::key, std::nullopt, exact};
}

ShortcutBinding modifierBinding(quint16 code, const QString& display, ShortcutModifiers modifiers, KeyCodeSet exact,
                                std::optional<ShortcutPreset> preset = std::nullopt) {
  return {code, display, modifiers, ShortcutBindingKind::modifierKey, preset, exact};
}

// A window with a text field holding the focus, an in-app shortcut and the recorder, wired to
// the backend as the hosts wire it; every callback is logged in order.
struct Fixture {
  std::shared_ptr<FakeKeyEventTap> tap = std::make_shared<FakeKeyEventTap>();
  std::unique_ptr<ShortcutBackend> backend;
  // Before the window: its recorders log while they are destroyed.
  QStringList log;
  int shortcutFired = 0;
  QList<ShortcutEvent> edges;
  QWidget window;
  QLineEdit* field = nullptr;
  ShortcutRecorder* recorder = nullptr;
  QShortcut* shortcut = nullptr;

  Fixture() {
    tap->keymap = pcKeymap();
    backend = std::make_unique<ShortcutBackend>(tap);
    backend->onEvent = [this](ShortcutEvent edge) { edges.append(edge); };
    backend->update(ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, f5Binding()));
    backend->ensureTap();
    auto* column = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    column->addWidget(field);
    recorder = addRecorder(&window);
    column->addWidget(recorder);
    shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, [this] { ++shortcutFired; });
    window.show();
    window.activateWindow();
    field->setFocus();
  }

  ShortcutRecorder* addRecorder(QWidget* parent, const QString& name = {}) {
    auto* r = new ShortcutRecorder(*backend, parent);
    r->setBinding(f5Binding());
    r->onCaptureStateChanged = [this, name](bool on) {
      backend->setCaptureMode(on);
      log.append(name + (on ? QStringLiteral("capture on") : QStringLiteral("capture off")));
    };
    r->onBindingChanged = [this, r, name](const ShortcutBinding& b) {
      r->setBinding(b);
      log.append(name + QStringLiteral("binding ") + b.id());
    };
    r->onCapture = [this, name] { log.append(name + QStringLiteral("onCapture")); };
    return r;
  }

  QPushButton* mainButton() const { return recorder->findChild<QPushButton*>(); }

  // Delivers a key as the window system would: to the focused widget, carrying its X keycode.
  void key(const Step& step, QWidget* target = nullptr) {
    QKeyEvent event(step.press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                    step.scan, 0, 0, QString(), step.repeat);
    if (!target) target = QApplication::focusWidget() ? QApplication::focusWidget() : field;
    QApplication::sendEvent(target, &event);
  }
  void keys(const Steps& steps) {
    for (const Step& step : steps) key(step);
  }

  // Whether the tap claims the hold key (F5) now: it does unless capture mode is on.
  bool holdKeyClaimed() {
    const bool claimed = tap->send({KeyEventType::keyDown, 96, 0});
    tap->send({KeyEventType::keyUp, 96, 0});
    return claimed;
  }
};

// The tap's view of the same keys: each press and release with the flags held after it.
QList<KeyEvent> asTapEvents(const Steps& steps) {
  QList<KeyEvent> events;
  quint64 flags = 0;
  QList<quint16> held;
  const QHash<quint32, quint16> keymap = pcKeymap();
  for (const Step& step : steps) {
    const quint16 code = keymap.value(step.scan);
    if (const ModifierKey* modifier = findModifierKey(code)) {
      if (step.press) {
        held.append(code);
      } else {
        held.removeOne(code);
      }
      flags = 0;
      for (quint16 h : held) flags |= findModifierKey(h)->generic | findModifierKey(h)->side;
      events.append({KeyEventType::flagsChanged, code, flags, step.repeat});
      Q_UNUSED(modifier)
    } else {
      events.append({step.press ? KeyEventType::keyDown : KeyEventType::keyUp, code, flags, step.repeat});
    }
  }
  return events;
}

const QStringList captured = {QStringLiteral("capture on"), QStringLiteral("capture off")};

}  // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(ShortcutBinding)

class TestShortcutRecorder : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void labels();
  void gestures_data();
  void gestures();
  void clearButton();
  void keysReachNothingElseWhileRecording();
  void keyReleasesOfOrdinaryKeysPass();
  void mainButtonEndsRecording();
  void captureModeFollowsRecording();
  void stopsWhenHiddenDestroyedOrDeactivated_data();
  void stopsWhenHiddenDestroyedOrDeactivated();
  void secondStartEndsTheFirst();
  void clearSymbolFollowsThePalette();
  void screenshots();
};

void TestShortcutRecorder::labels() {
  Fixture f;
  QCOMPARE(f.mainButton()->text(), QStringLiteral("F5"));
  QVERIFY(f.mainButton()->minimumWidth() >= 140);
  QTest::mouseClick(f.mainButton(), Qt::LeftButton);
  QVERIFY(f.recorder->isRecording());
  QCOMPARE(f.mainButton()->text(), QStringLiteral("Press keys…"));
  f.key(down(k));
  QCOMPARE(f.mainButton()->text(), QStringLiteral("Add a modifier…"));
  f.recorder->setBinding(ShortcutBinding::disabled());
  f.recorder->stop();
  QCOMPARE(f.mainButton()->text(), QStringLiteral("Disabled"));
}

void TestShortcutRecorder::gestures_data() {
  QTest::addColumn<Steps>("steps");
  // None: still recording, nothing written.
  QTest::addColumn<std::optional<ShortcutBinding>>("recorded");
  QTest::addColumn<QString>("label");

  const std::optional<ShortcutBinding> none;
  const QString pressKeys = QStringLiteral("Press keys…");
  const QString addModifier = QStringLiteral("Add a modifier…");

  QTest::newRow("Super_L+K") << Steps{down(superL), down(k)}
                             << std::optional(keyBinding(40, "K", ShortcutModifiers::command, KeyCodeSet{55}))
                             << QStringLiteral("Super + K");
  QTest::newRow("K alone is refused") << Steps{down(k)} << none << addModifier;
  QTest::newRow("refused K, then Right Ctrl+K")
      << Steps{down(k), down(controlR), down(k)}
      << std::optional(keyBinding(40, "K", ShortcutModifiers::control, KeyCodeSet{62})) << QStringLiteral("Right Ctrl + K");
  QTest::newRow("F5 alone") << Steps{down(f5)} << std::optional(keyBinding(96, "F5", {}, std::nullopt))
                            << QStringLiteral("F5");
  QTest::newRow("F1 alone is refused") << Steps{down(f1)} << none << addModifier;
  QTest::newRow("Shift_L+Space") << Steps{down(shiftL), down(space)}
                                 << std::optional(keyBinding(49, "Space", ShortcutModifiers::shift, KeyCodeSet{56}))
                                 << QStringLiteral("Shift + Space");
  QTest::newRow("lone Right Ctrl") << Steps{down(controlR), up(controlR)}
                                   << std::optional(modifierBinding(62, "Right Ctrl", {}, {62}))
                                   << QStringLiteral("Right Ctrl");
  QTest::newRow("lone Right Alt") << Steps{down(altR), up(altR)}
                                  << std::optional(modifierBinding(61, "Right Alt", {}, {61},
                                                                   ShortcutPreset::rightOption))
                                  << QStringLiteral("Right Alt");
  QTest::newRow("Ctrl then Shift, released in press order")
      << Steps{down(controlL), down(shiftL), up(controlL), up(shiftL)}
      << std::optional(modifierBinding(59, "Ctrl", ShortcutModifiers::shift, {59, 56}))
      << QStringLiteral("Shift + Ctrl");
  QTest::newRow("Shift then Ctrl, Shift let go first: every key pressed, in press order")
      << Steps{down(shiftL), down(controlL), up(shiftL), up(controlL)}
      << std::optional(modifierBinding(56, "Shift", ShortcutModifiers::control, {56, 59}))
      << QStringLiteral("Ctrl + Shift");
  QTest::newRow("a key released and pressed again counts once")
      << Steps{down(altL), down(shiftR), up(altL), down(altL), up(altL), up(shiftR)}
      << std::optional(modifierBinding(58, "Alt", ShortcutModifiers::shift, {58, 60}))
      << QStringLiteral("Right Shift + Alt");
  QTest::newRow("repeats are ignored") << Steps{down(controlR), repeat(controlR), repeat(controlR), up(controlR)}
                                       << std::optional(modifierBinding(62, "Right Ctrl", {}, {62}))
                                       << QStringLiteral("Right Ctrl");
  QTest::newRow("Caps Lock is ignored") << Steps{down(capsLock), up(capsLock)} << none << pressKeys;
  QTest::newRow("Caps Lock is no modifier for a key") << Steps{down(capsLock), down(k)} << none << addModifier;
  QTest::newRow("a key without a code is ignored") << Steps{down(controlR), down(comma)} << none << pressKeys;
  QTest::newRow("Fn cannot be recorded") << Steps{down(fnClaim), up(fnClaim)} << none << pressKeys;
  // The Shift of a Shift-click on the button was pressed before recording began.
  QTest::newRow("release of a modifier never seen pressed") << Steps{up(shiftL)} << none << pressKeys;
  QTest::newRow("Escape keeps the binding") << Steps{down(escape)} << none << QStringLiteral("F5");
  QTest::newRow("BackSpace clears") << Steps{down(backSpace)} << std::optional(ShortcutBinding::disabled())
                                    << QStringLiteral("Disabled");
  QTest::newRow("Delete clears") << Steps{down(controlL), down(deleteKey)}
                                 << std::optional(ShortcutBinding::disabled()) << QStringLiteral("Disabled");
}

void TestShortcutRecorder::gestures() {
  QFETCH(Steps, steps);
  QFETCH(std::optional<ShortcutBinding>, recorded);
  QFETCH(QString, label);

  Fixture f;
  QTest::mouseClick(f.mainButton(), Qt::LeftButton);
  f.keys(steps);

  QCOMPARE(f.mainButton()->text(), label);
  const bool escaped = QTest::currentDataTag() == QByteArray("Escape keeps the binding");
  if (!recorded) {
    QCOMPARE(f.recorder->binding(), f5Binding());
    QCOMPARE(f.recorder->isRecording(), !escaped);
    QCOMPARE(f.log, escaped ? captured : QStringList{QStringLiteral("capture on")});
    return;
  }
  QVERIFY(!f.recorder->isRecording());
  QCOMPARE(f.recorder->binding(), *recorded);
  // Capture mode ends before the binding is written, and onCapture comes last.
  const QStringList expected = captured + QStringList{QStringLiteral("binding ") + recorded->id(), QStringLiteral("onCapture")};
  QCOMPARE(f.log, expected);
  if (recorded->kind == ShortcutBindingKind::disabled) return;

  // The same keys, seen by the tap, fire the recorded binding.
  f.backend->update(ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, *recorded));
  for (const KeyEvent& event : asTapEvents(steps)) f.tap->send(event);
  QTRY_VERIFY_WITH_TIMEOUT(f.edges.contains(ShortcutEvent::holdActivated), 5000);
}

void TestShortcutRecorder::clearButton() {
  Fixture f;
  auto* clear = f.recorder->findChild<QToolButton*>();
  QVERIFY(clear->isVisible());
  QCOMPARE(clear->toolTip(), QStringLiteral("Clear this shortcut"));
  QTest::mouseClick(f.mainButton(), Qt::LeftButton);
  QTest::mouseClick(clear, Qt::LeftButton);
  QVERIFY(!f.recorder->isRecording());
  QCOMPARE(f.recorder->binding(), ShortcutBinding::disabled());
  const QStringList expected = captured + QStringList{QStringLiteral("binding disabled:0:0:custom:"), QStringLiteral("onCapture")};
  QCOMPARE(f.log, expected);
  QVERIFY(!clear->isVisible());
}

void TestShortcutRecorder::keysReachNothingElseWhileRecording() {
  Fixture f;
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  f.field->setFocus();
  // Not recording: the field types and the in-app shortcut fires.
  QTest::keyClick(f.field, Qt::Key_A);
  QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
  QCOMPARE(f.field->text(), QStringLiteral("a"));
  QCOMPARE(f.shortcutFired, 1);

  f.recorder->start();
  QTest::keyClick(f.field, Qt::Key_B);
  QTest::keyClick(f.field, Qt::Key_K, Qt::ControlModifier);
  f.key(down(controlL));
  QCOMPARE(f.field->text(), QStringLiteral("a"));
  QCOMPARE(f.shortcutFired, 1);
}

void TestShortcutRecorder::keyReleasesOfOrdinaryKeysPass() {
  // A widget that counts what reaches it.
  struct Counter : QWidget {
    int presses = 0, releases = 0;
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    void keyReleaseEvent(QKeyEvent* e) override {
      if (e->nativeScanCode() == k) ++releases;
    }
  };
  Fixture f;
  auto* counter = new Counter;
  counter->setParent(&f.window);
  counter->setFocusPolicy(Qt::StrongFocus);
  counter->show();
  counter->setFocus();
  f.recorder->start();
  f.key(down(k), counter);
  f.key(up(k), counter);
  f.key(down(controlL), counter);
  f.key(up(controlL), counter);
  QCOMPARE(counter->presses, 0);
  QCOMPARE(counter->releases, 1);
}

void TestShortcutRecorder::mainButtonEndsRecording() {
  Fixture f;
  QTest::mouseClick(f.mainButton(), Qt::LeftButton);
  QTest::mouseClick(f.mainButton(), Qt::LeftButton);
  QVERIFY(!f.recorder->isRecording());
  QCOMPARE(f.log, captured);
  QCOMPARE(f.recorder->binding(), f5Binding());
}

void TestShortcutRecorder::captureModeFollowsRecording() {
  Fixture f;
  QVERIFY(f.holdKeyClaimed());
  f.recorder->start();
  // The hold key passes to this app, where the recorder takes it.
  QVERIFY(!f.holdKeyClaimed());
  f.key(down(escape));
  QVERIFY(f.holdKeyClaimed());
}

void TestShortcutRecorder::stopsWhenHiddenDestroyedOrDeactivated_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("pane switched away") << "pane";
  QTest::newRow("window closed") << "close";
  QTest::newRow("recorder destroyed") << "destroy";
  // Alt+Tab: Alt goes down here and comes up in another window, its release never seen.
  QTest::newRow("window deactivated with Alt held") << "deactivate";
}

void TestShortcutRecorder::stopsWhenHiddenDestroyedOrDeactivated() {
  QFETCH(QString, how);
  Fixture f;
  // The recorder on one page of a stack, as a settings pane.
  auto* stack = new QStackedWidget(&f.window);
  f.window.layout()->addWidget(stack);
  ShortcutRecorder* recorder = f.addRecorder(nullptr);
  stack->addWidget(recorder);
  stack->addWidget(new QWidget);
  stack->setCurrentIndex(0);
  stack->show();
  QVERIFY(recorder->isVisible());

  recorder->start();
  f.key(down(altL));
  QVERIFY(!f.holdKeyClaimed());
  if (how == "pane") {
    stack->setCurrentIndex(1);
  } else if (how == "close") {
    f.window.close();
  } else if (how == "destroy") {
    delete recorder;
    recorder = nullptr;
  } else {
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&f.window, &deactivate);
  }
  QVERIFY(f.holdKeyClaimed());
  QCOMPARE(f.log, captured);
  if (recorder) QVERIFY(!recorder->isRecording());
}

void TestShortcutRecorder::secondStartEndsTheFirst() {
  Fixture f;
  ShortcutRecorder* second = f.addRecorder(&f.window, QStringLiteral("second "));
  f.window.layout()->addWidget(second);
  second->show();
  f.recorder->start();
  second->start();
  QVERIFY(!f.recorder->isRecording());
  QVERIFY(second->isRecording());
  QCOMPARE(f.log, (QStringList{"capture on", "capture off", "second capture on"}));
  QVERIFY(!f.holdKeyClaimed());
  // The second recording's keys are its own, and its end restores the shortcuts.
  f.keys({down(controlR), up(controlR)});
  QCOMPARE(second->binding(), modifierBinding(62, "Right Ctrl", {}, {62}));
  QCOMPARE(f.recorder->binding(), f5Binding());
  QVERIFY(f.holdKeyClaimed());
}

void TestShortcutRecorder::clearSymbolFollowsThePalette() {
  Fixture f;
  auto* clear = f.recorder->findChild<QToolButton*>();
  // A point of the disc clear of the cross, in the text colour at half opacity.
  auto disc = [clear] { return clear->icon().pixmap(QSize(16, 16), 1.0).toImage().pixelColor(3, 8); };
  QPalette dark = f.window.palette();
  dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  f.window.setPalette(dark);
  // Within the rounding of a premultiplied pixmap.
  QVERIFY2(qAbs(disc().red() - 0xf0) <= 2, qPrintable(disc().name()));
  QVERIFY(disc().alpha() > 100 && disc().alpha() < 160);
  QPalette light = dark;
  light.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
  light.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
  f.window.setPalette(light);
  QVERIFY2(qAbs(disc().red() - 0x10) <= 2, qPrintable(disc().name()));
}

void TestShortcutRecorder::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  for (const bool dark : {false, true}) {
    Fixture f;
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xfd, 0xfd, 0xfd));
    palette.setColor(QPalette::ButtonText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
    f.window.setPalette(palette);
    f.field->hide();
    ShortcutRecorder* pressKeys = f.addRecorder(&f.window);
    ShortcutRecorder* addModifier = f.addRecorder(&f.window);
    ShortcutRecorder* disabled = f.addRecorder(&f.window);
    for (ShortcutRecorder* r : {pressKeys, addModifier, disabled}) f.window.layout()->addWidget(r);
    f.recorder->setBinding(keyBinding(40, "K", ShortcutModifiers::command, KeyCodeSet{55}));
    disabled->setBinding(ShortcutBinding::disabled());
    f.window.resize(300, 150);
    addModifier->start();
    f.key(down(k), addModifier);
    QCOMPARE(addModifier->labelText(), QStringLiteral("Add a modifier…"));
    // Two recordings cannot run at once: this one's label is drawn from a fresh start after.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QPixmap first = f.window.grab();
    pressKeys->start();
    QCOMPARE(pressKeys->labelText(), QStringLiteral("Press keys…"));
    QVERIFY(f.window.grab().save(dir + (dark ? QStringLiteral("/recorder-dark.png") : QStringLiteral("/recorder-light.png"))));
    QVERIFY(first.save(dir + (dark ? QStringLiteral("/recorder-add-modifier-dark.png")
                                   : QStringLiteral("/recorder-add-modifier-light.png"))));
    pressKeys->stop();
  }
}

QTEST_MAIN(TestShortcutRecorder)
#include "tst_shortcutrecorder.moc"
