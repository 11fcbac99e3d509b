#include <QTest>

#include "core/shortcuts/DictationShortcutSessionController.h"
#include "core/shortcuts/ModifierKeyEventState.h"
#include "core/shortcuts/ShortcutMatcher.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ShortcutConfiguration)
Q_DECLARE_METATYPE(ShortcutEvent)
Q_DECLARE_METATYPE(KeyCodeSet)
Q_DECLARE_METATYPE(std::optional<RecordingTriggerMode>)

namespace {

const ShortcutModifiers cmd = ShortcutModifiers::command, opt = ShortcutModifiers::option,
                        shift = ShortcutModifiers::shift;

ShortcutBinding keyBinding(quint16 code, const QString& display, ShortcutModifiers modifiers,
                           std::optional<KeyCodeSet> exact = std::nullopt) {
  return {code, display, modifiers, ShortcutBindingKind::key, std::nullopt, std::move(exact)};
}

ShortcutBinding modifierKeyBinding(quint16 code, std::optional<KeyCodeSet> exact = std::nullopt) {
  return {code, ShortcutKeyNames::name(code), {}, ShortcutBindingKind::modifierKey, std::nullopt, std::move(exact)};
}

const ShortcutConfiguration& defaults() { return ShortcutConfiguration::defaultConfiguration(); }

ShortcutConfiguration holdOnly(const ShortcutBinding& binding, ShortcutModifiers permitted = {}) {
  ShortcutConfiguration c = ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, binding);
  c.permittedAdditionalExactMatchModifiers = permitted;
  return c;
}

// Plays a script of key events into a matcher the way a keyboard produces them. Tokens:
//   +N / -N   press / release modifier key N (a flags-changed event with the flags of the keys
//             now held; with side bits, each held two-sided key adds its device bit as well)
//   dN / uN   key down / key up of key N with the current flags
//   fN=0xF    a flags-changed event for code N with exactly these flags (keyboard unchanged)
//   t         a tap-disabled event
// Each step yields "<decision>[ <edge>...]".
struct KeyboardScript {
  ShortcutMatcher& matcher;
  bool sideBits = false;
  KeyCodeSet held;
  QList<ShortcutEvent> lastEvents;

  quint64 flags() const {
    quint64 f = 0;
    for (quint16 code : held) {
      f |= ModifierKeyEventState::mappedFlag(code).value_or(0);
      if (sideBits) f |= ModifierKeyEventState::sideFlag(code).value_or(0);
    }
    return f;
  }

  QString step(const QString& token) {
    const QChar op = token.front();
    const QString rest = token.mid(1);
    ShortcutMatcher::ConsumeDecision decision;
    if (op == u'+' || op == u'-') {
      const quint16 code = quint16(rest.toUInt());
      if (op == u'+') held.insert(code);
      else held.remove(code);
      decision = matcher.handle(KeyEventType::flagsChanged, code, flags());
    } else if (op == u'd' || op == u'u') {
      decision = matcher.handle(op == u'd' ? KeyEventType::keyDown : KeyEventType::keyUp, quint16(rest.toUInt()),
                                flags());
    } else if (op == u'f') {
      const QStringList parts = rest.split(u'=');
      decision = matcher.handle(KeyEventType::flagsChanged, quint16(parts[0].toUInt()), parts[1].toULongLong(nullptr, 16));
    } else {
      decision = matcher.handle(KeyEventType::tapDisabled, 0, flags());
    }
    QStringList out{caseName(decision)};
    lastEvents = matcher.drainEvents();
    for (ShortcutEvent e : lastEvents) out.append(caseName(e));
    if (!matcher.pendingEvents().isEmpty()) out.append(u"<not drained>"_s);
    return out.join(u' ');
  }

  QStringList run(const QStringList& tokens) {
    QStringList results;
    for (const QString& t : tokens) results.append(step(t));
    return results;
  }
};

QString actionText(const DictationShortcutAction& a) {
  switch (a.kind) {
    case DictationShortcutAction::Kind::start: return u"start(%1)"_s.arg(a.mode ? toRaw(*a.mode) : u"?"_s);
    case DictationShortcutAction::Kind::stop: return u"stop"_s;
    case DictationShortcutAction::Kind::switchedToToggle: return u"switchedToToggle"_s;
  }
  return {};
}

QString modeText(const std::optional<RecordingTriggerMode>& mode) { return mode ? toRaw(*mode) : u"none"_s; }

const QString C = u"consume"_s, P = u"passthrough"_s;

struct ModifierPair {
  const char* name;
  quint16 left, right;
};
constexpr ModifierPair pairs[] = {{"command", 55, 54}, {"shift", 56, 60}, {"option", 58, 61}, {"control", 59, 62}};

}  // namespace

class TestShortcutMatcher : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void modifierKeyTables();
  void events_data();
  void events();
  void releasingOneOfTwoSidesClearsThatSide_data();
  void releasingOneOfTwoSidesClearsThatSide();
  void sideBitsDecideAfterAResync();
  void resynchronisingFromFlags_data();
  void resynchronisingFromFlags();
  void updatingTheConfiguration_data();
  void updatingTheConfiguration();
  void resetForgetsEverythingButTheConfiguration();
  void sessionFollowsTheMatcher_data();
  void sessionFollowsTheMatcher();
  void sessionTable_data();
  void sessionTable();
  void caseNamesForLogs();
};

void TestShortcutMatcher::modifierKeyTables() {
  const QList<quint16> modifiers{54, 55, 56, 58, 59, 60, 61, 62, 63};
  for (quint16 code = 0; code < 200; ++code)
    QCOMPARE(ModifierKeyEventState::isModifierKeyCode(code), modifiers.contains(code));
  const QList<QPair<quint16, quint64>> flags{{54, 0x100000}, {55, 0x100000}, {56, 0x20000}, {60, 0x20000},
                                             {58, 0x80000},  {61, 0x80000},  {59, 0x40000}, {62, 0x40000},
                                             {63, 0x800000}};
  for (const auto& [code, flag] : flags) QCOMPARE(ModifierKeyEventState::mappedFlag(code), std::optional(flag));
  QCOMPARE(ModifierKeyEventState::mappedFlag(57), std::optional<quint64>());
  QCOMPARE(ModifierKeyEventState::mappedFlag(40), std::optional<quint64>());
  // The side bits: a swapped side turns "Right Option" into the left key.
  const QList<QPair<quint16, quint64>> sides{{55, 0x8},  {54, 0x10}, {56, 0x2},  {60, 0x4},
                                             {58, 0x20}, {61, 0x40}, {59, 0x1},  {62, 0x2000}};
  for (const auto& [code, side] : sides) QCOMPARE(ModifierKeyEventState::sideFlag(code), std::optional(side));
  for (quint16 code : {quint16(63), quint16(57), quint16(40)})
    QCOMPARE(ModifierKeyEventState::sideFlag(code), std::optional<quint64>());
}

// ---- edges and decisions ----

void TestShortcutMatcher::events_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<bool>("sideBits");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<KeyCodeSet>("heldAfter");

  // Every scenario runs with the generic flags alone and with side bits as the X11 tap sends them.
  auto both = [](const char* name, const ShortcutConfiguration& c, const QStringList& script,
                 const QStringList& expected, const KeyCodeSet& heldAfter = {}) {
    QTest::addRow("%s (generic flags)", name) << c << false << script << expected << heldAfter;
    QTest::addRow("%s (side bits)", name) << c << true << script << expected << heldAfter;
  };

  both("fn pressed and released", defaults(), {"+63", "-63"}, {C + " holdActivated", C + " holdDeactivated"});
  both("fn, command in between: latches", defaults(), {"+63", "+55", "-55", "-63"},
       {C + " holdActivated", C + " toggleActivated", C + " toggleDeactivated", C + " holdDeactivated"});
  both("fn, right command in between", defaults(), {"+63", "+54", "-54", "-63"},
       {C + " holdActivated", C + " toggleActivated", C + " toggleDeactivated", C + " holdDeactivated"});
  both("command alone passes, then fn gives both edges", defaults(), {"+55", "+63", "-63", "-55"},
       {P, C + " holdActivated toggleActivated", C + " holdDeactivated toggleDeactivated", P});
  both("command released before fn", defaults(), {"+55", "+63", "-55", "-63"},
       {P, C + " holdActivated toggleActivated", P + " toggleDeactivated", C + " holdDeactivated"});
  both("typing while fn is held passes", defaults(), {"+63", "d0", "u0", "-63"},
       {C + " holdActivated", P, P, C + " holdDeactivated"});
  both("any modifier press is swallowed while a role is active", defaults(), {"+63", "+56", "-63", "-56"},
       {C + " holdActivated", C, C + " holdDeactivated", C});
  both("key events of modifier codes change nothing", defaults(), {"d63", "u63", "d55", "+63", "-63"},
       {P, P, P, C + " holdActivated", C + " holdDeactivated"});
  both("a tap-disabled event changes nothing", defaults(), {"+63", "t", "-63"},
       {C + " holdActivated", P, C + " holdDeactivated"});
  both("caps lock passes and never becomes held", defaults(), {"f57=0x10000", "+63", "f57=0x810000", "-63"},
       {P, C + " holdActivated", P, C + " holdDeactivated"});
  both("caps lock held alone", defaults(), {"f57=0x10000"}, {P});

  const ShortcutConfiguration cmdK = holdOnly(keyBinding(40, u"K"_s, cmd));
  both("command + K", cmdK, {"+55", "d40", "u40", "-55"}, {P, C + " holdActivated", C + " holdDeactivated", P});
  both("command + K, command released first: K's key-up still swallowed", cmdK, {"+54", "d40", "-54", "u40"},
       {P, C + " holdActivated", P + " holdDeactivated", C});
  both("K without command", cmdK, {"d40", "u40"}, {P, P});
  both("command + K, K auto-repeats", cmdK, {"+55", "d40", "d40", "u40", "-55"},
       {P, C + " holdActivated", C, C + " holdDeactivated", P});
  both("command + K, extra shift does not matter without an exact set", cmdK, {"+56", "+55", "d40", "u40"},
       {P, P, C + " holdActivated", C + " holdDeactivated"}, {55, 56});

  ShortcutConfiguration cmdKToggle = ShortcutConfiguration::disabled().replacing(ShortcutRole::toggle,
                                                                                 keyBinding(40, u"K"_s, cmd));
  both("command + K as toggle", cmdKToggle, {"+55", "d40", "u40"}, {P, C + " toggleActivated", C + " toggleDeactivated"},
       {55});

  const ShortcutConfiguration again =
      ShortcutConfiguration::disabled().replacing(ShortcutRole::copyAgain, keyBinding(9, u"V"_s, {cmd, shift}));
  both("copy again once per press", again, {"+55", "+56", "d9", "d9", "u9", "d9", "u9", "-56", "-55"},
       {P, P, C + " copyAgainTriggered", C, C, C + " copyAgainTriggered", C, P, P});
  both("copy again: releasing a modifier while V is held reports nothing", again, {"+55", "+56", "d9", "-56", "u9", "-55"},
       {P, P, C + " copyAgainTriggered", P, C, P});

  both("flag bits outside the five never fire", holdOnly(keyBinding(40, u"K"_s, ShortcutModifiers(32 | 1))),
       {"+55", "+56", "+58", "+59", "+63", "d40", "u40"}, {P, P, P, P, P, P, P}, {55, 56, 58, 59, 63});

  const ShortcutConfiguration rightOptionK = holdOnly(keyBinding(40, u"K"_s, opt, KeyCodeSet{61}));
  both("right option + K", rightOptionK, {"+61", "d40", "u40", "-61"},
       {P, C + " holdActivated", C + " holdDeactivated", P});
  both("left option + K does not match right option + K", rightOptionK, {"+58", "d40", "u40", "-58"}, {P, P, P, P});
  both("both options + K does not match", rightOptionK, {"+58", "+61", "d40", "u40"}, {P, P, P, P}, {58, 61});
  both("right option + shift + K, nothing permitted", rightOptionK, {"+61", "+56", "d40"}, {P, P, P}, {56, 61});
  both("right option + shift + K, shift permitted", holdOnly(keyBinding(40, u"K"_s, opt, KeyCodeSet{61}), shift),
       {"+61", "+56", "d40", "u40"}, {P, P, C + " holdActivated", C + " holdDeactivated"}, {56, 61});

  both("right option alone as a modifier key", holdOnly(modifierKeyBinding(61, KeyCodeSet{61})), {"+61", "-61"},
       {C + " holdActivated", C + " holdDeactivated"});
  both("the key of a modifier-key binding is swallowed even while the binding stays inactive",
       ShortcutConfiguration::disabled().replacing(ShortcutRole::toggle, defaults().toggle), {"+63", "-63"}, {C, C});
  both("left option never triggers a right option binding", holdOnly(modifierKeyBinding(61, KeyCodeSet{61})),
       {"+58", "-58"}, {P, P});
}

void TestShortcutMatcher::events() {
  QFETCH(ShortcutConfiguration, configuration);
  QFETCH(bool, sideBits);
  QFETCH(QStringList, script);
  QFETCH(QStringList, expected);
  QFETCH(KeyCodeSet, heldAfter);
  ShortcutMatcher matcher(configuration);
  KeyboardScript keyboard{matcher, sideBits, {}, {}};
  QCOMPARE(keyboard.run(script), expected);
  QCOMPARE(matcher.state().pressedModifierKeyCodes, heldAfter);
}

// Releasing one of two held keys of the same kind leaves the generic flag set; that release must
// still clear the released side, with or without side bits in the event.
void TestShortcutMatcher::releasingOneOfTwoSidesClearsThatSide_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<bool>("sideBits");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<KeyCodeSet>("heldAfter");
  for (const ModifierPair& pair : pairs) {
    for (bool sideBits : {false, true}) {
      const char* mode = sideBits ? "side bits" : "generic flags";
      for (bool bindingOnLeft : {true, false}) {
        const quint16 key = bindingOnLeft ? pair.left : pair.right;
        const quint16 other = bindingOnLeft ? pair.right : pair.left;
        const QString k = QString::number(key), o = QString::number(other);
        const char* side = bindingOnLeft ? "left" : "right";

        // The binding's key is released while the other side is still held: the dictation stops.
        QTest::addRow("%s, %s key bound, bound key released first (%s)", pair.name, side, mode)
            << holdOnly(modifierKeyBinding(key)) << sideBits << QStringList{"+" + k, "+" + o, "-" + k, "-" + o}
            << QStringList{C + " holdActivated", C, C + " holdDeactivated", C} << KeyCodeSet{};
        QTest::addRow("%s, %s key bound, bound key released first, other stays (%s)", pair.name, side, mode)
            << holdOnly(modifierKeyBinding(key)) << sideBits << QStringList{"+" + k, "+" + o, "-" + k}
            << QStringList{C + " holdActivated", C, C + " holdDeactivated"} << KeyCodeSet{other};

        // Only this side alone: holding the other side blocks it, releasing the other side frees it.
        QTest::addRow("%s, %s side alone, other side pressed first and released (%s)", pair.name, side, mode)
            << holdOnly(modifierKeyBinding(key, KeyCodeSet{key})) << sideBits
            << QStringList{"+" + o, "+" + k, "-" + o, "-" + k}
            << QStringList{P, C, P + " holdActivated", C + " holdDeactivated"} << KeyCodeSet{};
        QTest::addRow("%s, %s side alone, other side pressed later and released (%s)", pair.name, side, mode)
            << holdOnly(modifierKeyBinding(key, KeyCodeSet{key})) << sideBits
            << QStringList{"+" + k, "+" + o, "-" + o, "-" + k}
            << QStringList{C + " holdActivated", P + " holdDeactivated", P + " holdActivated", C + " holdDeactivated"}
            << KeyCodeSet{};
      }
    }
  }
}

void TestShortcutMatcher::releasingOneOfTwoSidesClearsThatSide() { events(); }

// A resynchronisation marks both sides held; with side bits a later real press of the other side
// is still read as a press (the generic flags alone would take it for a release).
void TestShortcutMatcher::sideBitsDecideAfterAResync() {
  ShortcutMatcher matcher(holdOnly(modifierKeyBinding(54)));
  KeyboardScript keyboard{matcher, true, {}, {}};
  QCOMPARE(keyboard.run({"+55", "f0=0x100008", "+54", "-54", "-55"}),
           (QStringList{P, P + " holdActivated", C, C + " holdDeactivated", P}));
  QCOMPARE(matcher.state().pressedModifierKeyCodes, KeyCodeSet{});
}

void TestShortcutMatcher::resynchronisingFromFlags_data() {
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<KeyCodeSet>("heldAfter");
  QTest::newRow("command flag marks both command keys") << QStringList{"f0=0x100000"} << QStringList{P}
                                                        << KeyCodeSet{54, 55};
  QTest::newRow("every flag") << QStringList{"f0=0x9e0000"} << QStringList{P + " holdActivated toggleActivated"}
                              << KeyCodeSet{54, 55, 56, 58, 59, 60, 61, 62, 63};
  QTest::newRow("side bits alone set nothing") << QStringList{"f0=0x201f"} << QStringList{P} << KeyCodeSet{};
  QTest::newRow("caps lock flag sets nothing") << QStringList{"f0=0x10000"} << QStringList{P} << KeyCodeSet{};
  QTest::newRow("fn, then command joins, then all clear")
      << QStringList{"f0=0x800000", "f0=0x900000", "f0=0x0"}
      << QStringList{P + " holdActivated", P + " toggleActivated", P + " holdDeactivated toggleDeactivated"}
      << KeyCodeSet{};
  QTest::newRow("replaces what was held") << QStringList{"+56", "f0=0x80000"} << QStringList{P, P}
                                          << KeyCodeSet{58, 61};
  QTest::newRow("consumed sets stay: fn's release after a resync is still swallowed")
      << QStringList{"+63", "f0=0x0", "-63"} << QStringList{C + " holdActivated", P + " holdDeactivated", C}
      << KeyCodeSet{};
}

void TestShortcutMatcher::resynchronisingFromFlags() {
  QFETCH(QStringList, script);
  QFETCH(QStringList, expected);
  QFETCH(KeyCodeSet, heldAfter);
  ShortcutMatcher matcher(defaults());
  KeyboardScript keyboard{matcher, false, {}, {}};
  QCOMPARE(keyboard.run(script), expected);
  QCOMPARE(matcher.state().pressedModifierKeyCodes, heldAfter);
}

void TestShortcutMatcher::updatingTheConfiguration_data() {
  QTest::addColumn<ShortcutConfiguration>("initial");
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<ShortcutConfiguration>("updated");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<QStringList>("expectedAfter");
  const ShortcutConfiguration cmdK = holdOnly(keyBinding(40, u"K"_s, cmd));
  ShortcutConfiguration otherPermitted = defaults();
  otherPermitted.permittedAdditionalExactMatchModifiers = shift;

  QTest::newRow("equal configuration keeps held fn") << defaults() << QStringList{"+63"} << ShortcutConfiguration(defaults())
                                                     << QStringList{"-63"} << QStringList{C + " holdDeactivated"};
  QTest::newRow("other configuration forgets held fn")
      << defaults() << QStringList{"+63"} << defaults().replacing(ShortcutRole::copyAgain, keyBinding(9, u"V"_s, cmd))
      << QStringList{"-63"} << QStringList{P};
  QTest::newRow("permitted modifiers alone make it different")
      << defaults() << QStringList{"+63"} << otherPermitted << QStringList{"-63"} << QStringList{P};
  QTest::newRow("equal configuration keeps a swallowed key")
      << cmdK << QStringList{"+55", "d40"} << cmdK << QStringList{"u40", "-55"} << QStringList{C + " holdDeactivated", P};
  QTest::newRow("other configuration: the held key's release passes without an edge")
      << cmdK << QStringList{"+55", "d40"} << holdOnly(keyBinding(40, u"K"_s, {cmd, shift}))
      << QStringList{"u40", "-55"} << QStringList{P, P};
  QTest::newRow("after a change the new configuration works")
      << defaults() << QStringList{"+63"} << cmdK << QStringList{"-63", "+55", "d40"}
      << QStringList{P, P, C + " holdActivated"};
}

void TestShortcutMatcher::updatingTheConfiguration() {
  QFETCH(ShortcutConfiguration, initial);
  QFETCH(QStringList, before);
  QFETCH(ShortcutConfiguration, updated);
  QFETCH(QStringList, after);
  QFETCH(QStringList, expectedAfter);
  ShortcutMatcher matcher(initial);
  KeyboardScript keyboard{matcher, true, {}, {}};
  keyboard.run(before);
  matcher.update(updated);
  QCOMPARE(matcher.configuration(), updated);
  QCOMPARE(keyboard.run(after), expectedAfter);
}

void TestShortcutMatcher::resetForgetsEverythingButTheConfiguration() {
  const ShortcutConfiguration again = defaults().replacing(ShortcutRole::copyAgain, keyBinding(9, u"V"_s, cmd));
  ShortcutMatcher matcher(again);
  matcher.handle(KeyEventType::flagsChanged, 63, KeyFlags::function);
  matcher.handle(KeyEventType::flagsChanged, 55, KeyFlags::function | KeyFlags::command);
  matcher.handle(KeyEventType::keyDown, 9, KeyFlags::function | KeyFlags::command);
  QVERIFY(matcher.holdIsActive() && matcher.toggleIsActive() && matcher.copyAgainIsActive());
  QVERIFY(!matcher.pendingEvents().isEmpty() && !matcher.consumedKeyCodes().isEmpty() &&
          !matcher.consumedModifierKeyCodes().isEmpty());
  matcher.reset();
  QCOMPARE(matcher.state(), ShortcutInputState{});
  QVERIFY(!matcher.holdIsActive() && !matcher.toggleIsActive() && !matcher.copyAgainIsActive());
  QVERIFY(matcher.pendingEvents().isEmpty() && matcher.consumedKeyCodes().isEmpty() &&
          matcher.consumedModifierKeyCodes().isEmpty());
  QCOMPARE(matcher.configuration(), again);
  QCOMPARE(matcher.handle(KeyEventType::keyUp, 9, 0), ShortcutMatcher::ConsumeDecision::passthrough);
  QVERIFY(matcher.drainEvents().isEmpty());
}

// ---- session controller ----

void TestShortcutMatcher::sessionFollowsTheMatcher_data() {
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QStringList>("actions");
  QTest::addColumn<QString>("modeAfter");
  QTest::newRow("hold to talk") << QStringList{"+63", "-63"} << QStringList{"start(hold)", "stop"} << "none";
  QTest::newRow("command while fn is held latches into toggle")
      << QStringList{"+63", "+55", "-55", "-63"} << QStringList{"start(hold)", "switchedToToggle"} << "toggle";
  QTest::newRow("latched, then fn with command stops")
      << QStringList{"+63", "+55", "-55", "-63", "+55", "+63", "-63", "-55"}
      << QStringList{"start(hold)", "switchedToToggle", "stop"} << "none";
  QTest::newRow("command first, then fn: starts in hold and switches at once")
      << QStringList{"+55", "+63", "-63", "-55"} << QStringList{"start(hold)", "switchedToToggle"} << "toggle";
  QTest::newRow("right command latches too")
      << QStringList{"+63", "+54", "-63", "-54"} << QStringList{"start(hold)", "switchedToToggle"} << "toggle";
}

void TestShortcutMatcher::sessionFollowsTheMatcher() {
  QFETCH(QStringList, script);
  QFETCH(QStringList, actions);
  QFETCH(QString, modeAfter);
  for (bool sideBits : {false, true}) {
    ShortcutMatcher matcher(defaults());
    DictationShortcutSessionController session;
    KeyboardScript keyboard{matcher, sideBits, {}, {}};
    QStringList performed;
    for (const QString& token : script) {
      keyboard.step(token);
      for (ShortcutEvent e : keyboard.lastEvents)
        for (const DictationShortcutAction& a : session.handle(e)) performed.append(actionText(a));
    }
    QCOMPARE(performed, actions);
    QCOMPARE(modeText(session.activeMode), modeAfter);
  }
}

void TestShortcutMatcher::sessionTable_data() {
  QTest::addColumn<ShortcutEvent>("event");
  QTest::addColumn<std::optional<RecordingTriggerMode>>("before");
  QTest::addColumn<std::optional<RecordingTriggerMode>>("after");
  QTest::addColumn<QStringList>("actions");
  using E = ShortcutEvent;
  const std::optional<RecordingTriggerMode> none, hold = RecordingTriggerMode::hold,
                                                  toggle = RecordingTriggerMode::toggle;
  QTest::newRow("holdActivated, none") << E::holdActivated << none << hold << QStringList{"start(hold)"};
  QTest::newRow("holdActivated, hold") << E::holdActivated << hold << hold << QStringList{};
  QTest::newRow("holdActivated, toggle") << E::holdActivated << toggle << toggle << QStringList{};
  QTest::newRow("holdDeactivated, hold") << E::holdDeactivated << hold << none << QStringList{"stop"};
  QTest::newRow("holdDeactivated, none") << E::holdDeactivated << none << none << QStringList{};
  QTest::newRow("holdDeactivated, toggle") << E::holdDeactivated << toggle << toggle << QStringList{};
  QTest::newRow("toggleActivated, none") << E::toggleActivated << none << toggle << QStringList{"start(toggle)"};
  QTest::newRow("toggleActivated, hold") << E::toggleActivated << hold << toggle << QStringList{"switchedToToggle"};
  QTest::newRow("toggleActivated, toggle") << E::toggleActivated << toggle << none << QStringList{"stop"};
  for (const auto& [name, mode] : {std::pair{"none", none}, std::pair{"hold", hold}, std::pair{"toggle", toggle}}) {
    QTest::addRow("toggleDeactivated, %s", name) << E::toggleDeactivated << mode << mode << QStringList{};
    QTest::addRow("copyAgainTriggered, %s", name) << E::copyAgainTriggered << mode << mode << QStringList{};
  }
}

void TestShortcutMatcher::sessionTable() {
  QFETCH(ShortcutEvent, event);
  QFETCH(std::optional<RecordingTriggerMode>, before);
  QFETCH(std::optional<RecordingTriggerMode>, after);
  QFETCH(QStringList, actions);
  DictationShortcutSessionController session{before};
  QStringList performed;
  for (const DictationShortcutAction& a : session.handle(event)) performed.append(actionText(a));
  QCOMPARE(performed, actions);
  QCOMPARE(modeText(session.activeMode), modeText(after));
  QVERIFY(DictationShortcutAction::start(RecordingTriggerMode::hold) !=
          DictationShortcutAction::start(RecordingTriggerMode::toggle));
}

void TestShortcutMatcher::caseNamesForLogs() {
  const QStringList names{caseName(ShortcutEvent::holdActivated), caseName(ShortcutEvent::holdDeactivated),
                          caseName(ShortcutEvent::toggleActivated), caseName(ShortcutEvent::toggleDeactivated),
                          caseName(ShortcutEvent::copyAgainTriggered),
                          caseName(ShortcutMatcher::ConsumeDecision::consume),
                          caseName(ShortcutMatcher::ConsumeDecision::passthrough)};
  QCOMPARE(names, (QStringList{"holdActivated", "holdDeactivated", "toggleActivated", "toggleDeactivated",
                               "copyAgainTriggered", "consume", "passthrough"}));
}

QTEST_GUILESS_MAIN(TestShortcutMatcher)
#include "tst_shortcutmatcher.moc"
