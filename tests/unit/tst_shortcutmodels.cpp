#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>
#include <tuple>

#include "core/shortcuts/ShortcutModels.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ShortcutBinding)
Q_DECLARE_METATYPE(ShortcutConfiguration)
Q_DECLARE_METATYPE(ShortcutModifiers)
Q_DECLARE_METATYPE(ShortcutRole)

using RolePairs = QList<QPair<ShortcutRole, ShortcutRole>>;
Q_DECLARE_METATYPE(RolePairs)
Q_DECLARE_METATYPE(KeyCodeSet)
Q_DECLARE_METATYPE(std::optional<KeyCodeSet>)

namespace {

const ShortcutModifiers cmd = ShortcutModifiers::command, ctrl = ShortcutModifiers::control,
                        opt = ShortcutModifiers::option, shift = ShortcutModifiers::shift,
                        fn = ShortcutModifiers::function;

ShortcutBinding keyBinding(quint16 code, const QString& display, ShortcutModifiers modifiers,
                           std::optional<KeyCodeSet> exact = std::nullopt) {
  return {code, display, modifiers, ShortcutBindingKind::key, std::nullopt, std::move(exact)};
}

ShortcutBinding modifierKeyBinding(quint16 code, const QString& display, ShortcutModifiers modifiers = {},
                                   std::optional<KeyCodeSet> exact = std::nullopt,
                                   std::optional<ShortcutPreset> preset = std::nullopt) {
  return {code, display, modifiers, ShortcutBindingKind::modifierKey, preset, std::move(exact)};
}

const ShortcutBinding& defaultHold() { return ShortcutConfiguration::defaultConfiguration().hold; }
const ShortcutBinding& defaultToggle() { return ShortcutConfiguration::defaultConfiguration().toggle; }

QString roleName(ShortcutRole role) { return toRaw(role); }

}  // namespace

namespace QTest {
template <>
char* toString(const RolePairs& pairs) {
  QStringList parts;
  for (const auto& [a, b] : pairs) parts.append(u"(%1,%2)"_s.arg(roleName(a), roleName(b)));
  return qstrdup(qPrintable(parts.join(u' ')));
}
}  // namespace QTest

class TestShortcutModels : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void rawTexts_data();
  void rawTexts();
  void modifierSetOperations();
  void keyNames_data();
  void keyNames();
  void modifiersForKeyCodes_data();
  void modifiersForKeyCodes();
  void exactSetNormalisingAndOrder();
  void displayName_data();
  void displayName();
  void identity_data();
  void identity();
  void exactMatch_data();
  void exactMatch();
  void conflicts_data();
  void conflicts();
  void summaryAndDisabled_data();
  void summaryAndDisabled();
  void conflictingRoles_data();
  void conflictingRoles();
  void replacingChangesOneRoleOnly_data();
  void replacingChangesOneRoleOnly();
  void equalityCoversEveryField_data();
  void equalityCoversEveryField();
  void jsonIsWrittenWithOptionalKeysOmitted();
  void jsonRoundTrip_data();
  void jsonRoundTrip();
  void profileWithEarlierNames();
  void jsonReading_data();
  void jsonReading();
};

// ---- enumerations ----

void TestShortcutModels::rawTexts_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("raw");
  QTest::addColumn<int>("expectedCase");  // -1: names no case
  QTest::newRow("kind disabled") << "kind" << "disabled" << 0;
  QTest::newRow("kind key") << "kind" << "key" << 1;
  QTest::newRow("kind modifierKey") << "kind" << "modifierKey" << 2;
  QTest::newRow("kind in other case") << "kind" << "ModifierKey" << -1;
  QTest::newRow("preset fn") << "preset" << "fn" << 0;
  QTest::newRow("preset rightOption") << "preset" << "rightOption" << 1;
  QTest::newRow("preset f5") << "preset" << "f5" << 2;
  QTest::newRow("preset case name is not its raw text") << "preset" << "fnKey" << -1;
  QTest::newRow("role hold") << "role" << "hold" << 0;
  QTest::newRow("role toggle") << "role" << "toggle" << 1;
  QTest::newRow("role copyAgain") << "role" << "copyAgain" << 2;
  QTest::newRow("role empty") << "role" << "" << -1;
  QTest::newRow("mode hold") << "mode" << "hold" << 0;
  QTest::newRow("mode toggle") << "mode" << "toggle" << 1;
  QTest::newRow("mode copyAgain is no mode") << "mode" << "copyAgain" << -1;
}

void TestShortcutModels::rawTexts() {
  QFETCH(QString, type);
  QFETCH(QString, raw);
  QFETCH(int, expectedCase);
  std::optional<int> found;
  QString back;
  if (type == u"kind") {
    if (auto v = fromRaw<ShortcutBindingKind>(raw)) found = int(*v), back = toRaw(*v);
  } else if (type == u"preset") {
    if (auto v = fromRaw<ShortcutPreset>(raw)) found = int(*v), back = toRaw(*v);
  } else if (type == u"role") {
    if (auto v = fromRaw<ShortcutRole>(raw)) found = int(*v), back = toRaw(*v);
  } else {
    if (auto v = fromRaw<RecordingTriggerMode>(raw)) found = int(*v), back = toRaw(*v);
  }
  if (expectedCase < 0) {
    QVERIFY(!found.has_value());
  } else {
    QCOMPARE(found, std::optional<int>(expectedCase));
    QCOMPARE(back, raw);
  }
}

void TestShortcutModels::modifierSetOperations() {
  ShortcutModifiers s{cmd, shift};
  QCOMPARE(s.rawValue, qint64(9));
  QVERIFY(s.contains(cmd) && s.contains(shift) && !s.contains(opt));
  QVERIFY(s.contains(ShortcutModifiers{}));
  QVERIFY(!s.contains(ShortcutModifiers{cmd, opt}));
  QCOMPARE((s | opt).rawValue, qint64(13));
  QCOMPARE((s & ShortcutModifiers{shift, fn}), shift);
  QCOMPARE(s - cmd, shift);
  QVERIFY(shift.isSubset(s) && !s.isSubset(shift));
  s.remove(cmd);
  s.insert(fn);
  QCOMPARE(s, (ShortcutModifiers{shift, fn}));
  QVERIFY(ShortcutModifiers{}.isEmpty() && !s.isEmpty());
  QCOMPARE((QList<qint64>{cmd.rawValue, ctrl.rawValue, opt.rawValue, shift.rawValue, fn.rawValue}),
           (QList<qint64>{1, 2, 4, 8, 16}));
}

// ---- key names and modifier flags ----

void TestShortcutModels::keyNames_data() {
  QTest::addColumn<int>("keyCode");
  QTest::addColumn<QString>("name");
  QTest::newRow("unnamed key") << 10 << "Key 10";
  QTest::newRow("right Alt: its modifier label") << 61 << "Right Alt";
  QTest::newRow("left Super") << 55 << "Super";
  QTest::newRow("right Super") << 54 << "Right Super";
  QTest::newRow("left Alt") << 58 << "Alt";
  QTest::newRow("left Ctrl") << 59 << "Ctrl";
  QTest::newRow("left Shift") << 56 << "Shift";
  QTest::newRow("right Shift") << 60 << "Right Shift";
  QTest::newRow("right Ctrl") << 62 << "Right Ctrl";
  QTest::newRow("fn without the globe") << 63 << "Fn";
  QTest::newRow("space") << 49 << "Space";
  QTest::newRow("escape") << 53 << "Esc";
  QTest::newRow("delete") << 51 << "Delete";
  QTest::newRow("up arrow") << 126 << "Up";
  QTest::newRow("f5") << 96 << "F5";
  QTest::newRow("f11 (not in code order)") << 103 << "F11";
  QTest::newRow("f12") << 111 << "F12";
  QTest::newRow("letter A is code 0") << 0 << "A";
  QTest::newRow("letter K") << 40 << "K";
  QTest::newRow("letter Z") << 6 << "Z";
  QTest::newRow("caps lock is no modifier") << 57 << "Key 57";
  QTest::newRow("digit 1 is not named") << 18 << "Key 18";
  QTest::newRow("f1 is not named") << 122 << "Key 122";
  QTest::newRow("forward delete is not named") << 117 << "Key 117";
  QTest::newRow("largest code") << 65535 << "Key 65535";
  // The rest of the named keys: the letters sit at their ANSI positions, not in code order.
  const QList<QPair<int, const char*>> others{
      {36, "Return"}, {48, "Tab"}, {123, "Left"}, {124, "Right"}, {125, "Down"}, {97, "F6"}, {98, "F7"},
      {100, "F8"},    {101, "F9"}, {109, "F10"},  {11, "B"},      {8, "C"},      {2, "D"},   {14, "E"},
      {3, "F"},       {5, "G"},    {4, "H"},      {34, "I"},      {38, "J"},     {37, "L"},  {46, "M"},
      {45, "N"},      {31, "O"},   {35, "P"},     {12, "Q"},      {15, "R"},     {1, "S"},   {17, "T"},
      {32, "U"},      {9, "V"},    {13, "W"},     {7, "X"},       {16, "Y"}};
  for (const auto& [code, name] : others)
    QTest::addRow("code %d is %s", code, name) << code << QString::fromLatin1(name);
}

void TestShortcutModels::keyNames() {
  QFETCH(int, keyCode);
  QFETCH(QString, name);
  QCOMPARE(ShortcutKeyNames::name(quint16(keyCode)), name);
  QCOMPARE(ShortcutKeyNames::table().size(), 43);
}

void TestShortcutModels::modifiersForKeyCodes_data() {
  QTest::addColumn<KeyCodeSet>("codes");
  QTest::addColumn<ShortcutModifiers>("expected");
  QTest::newRow("nothing") << KeyCodeSet{} << ShortcutModifiers{};
  QTest::newRow("right command") << KeyCodeSet{54} << cmd;
  QTest::newRow("both commands") << KeyCodeSet{54, 55} << cmd;
  QTest::newRow("left control") << KeyCodeSet{59} << ctrl;
  QTest::newRow("right control") << KeyCodeSet{62} << ctrl;
  QTest::newRow("left option") << KeyCodeSet{58} << opt;
  QTest::newRow("right shift") << KeyCodeSet{60} << shift;
  QTest::newRow("fn") << KeyCodeSet{63} << fn;
  QTest::newRow("caps lock adds nothing") << KeyCodeSet{57} << ShortcutModifiers{};
  QTest::newRow("ordinary keys add nothing") << KeyCodeSet{0, 40, 49} << ShortcutModifiers{};
  QTest::newRow("everything") << KeyCodeSet{54, 55, 56, 57, 58, 59, 60, 61, 62, 63}
                              << ShortcutModifiers{cmd, ctrl, opt, shift, fn};
}

void TestShortcutModels::modifiersForKeyCodes() {
  QFETCH(KeyCodeSet, codes);
  QFETCH(ShortcutModifiers, expected);
  QCOMPARE(ShortcutBinding::modifiersFor(codes), expected);
}

void TestShortcutModels::exactSetNormalisingAndOrder() {
  using Opt = std::optional<KeyCodeSet>;
  QCOMPARE(ShortcutBinding::normalizedExactModifierKeyCodes(std::nullopt), Opt{});
  QCOMPARE(ShortcutBinding::normalizedExactModifierKeyCodes(KeyCodeSet{}), Opt{});
  QCOMPARE(ShortcutBinding::normalizedExactModifierKeyCodes(KeyCodeSet{57, 40}), Opt{});
  QCOMPARE(ShortcutBinding::normalizedExactModifierKeyCodes(KeyCodeSet{57, 61, 40}), Opt(KeyCodeSet{61}));
  // Display order, not ascending order; codes that are no modifier keys are dropped.
  QCOMPARE(ShortcutBinding::orderedExactModifierKeyCodes({56, 54, 62, 57, 40, 63, 55}),
           (QList<quint16>{55, 54, 62, 56, 63}));
  QCOMPARE(ShortcutBinding::modifierKeyCodes(), (KeyCodeSet{54, 55, 56, 58, 59, 60, 61, 62, 63}));
}

// ---- display names and identity ----

void TestShortcutModels::displayName_data() {
  QTest::addColumn<ShortcutBinding>("binding");
  QTest::addColumn<QString>("expected");
  QTest::newRow("disabled") << ShortcutBinding::disabled() << "Disabled";
  QTest::newRow("disabled whatever it holds")
      << ShortcutBinding{40, u"K"_s, cmd, ShortcutBindingKind::disabled, std::nullopt, KeyCodeSet{55}} << "Disabled";
  QTest::newRow("default hold") << defaultHold() << "Fn";
  QTest::newRow("default toggle") << defaultToggle() << "Super + Fn";
  QTest::newRow("right Alt side of K") << keyBinding(40, u"K"_s, opt, KeyCodeSet{61}) << "Right Alt + K";
  QTest::newRow("both command sides show the generic label once")
      << keyBinding(40, u"K"_s, cmd, KeyCodeSet{54, 55}) << "Super + K";
  QTest::newRow("both sides named, flag not in modifiers") << keyBinding(40, u"K"_s, {}, KeyCodeSet{54, 55})
                                                           << "Super + K";
  QTest::newRow("modifier label wins over stored display") << modifierKeyBinding(61, u"Alt"_s) << "Right Alt";
  // A binding recorded by an earlier version stores the names of that time; they stay in the
  // profile, while what is shown of a modifier key comes from the table.
  QTest::newRow("modifier key stored with an earlier name")
      << modifierKeyBinding(61, u"Right Option ⌥"_s, {}, KeyCodeSet{61}, ShortcutPreset::rightOption) << "Right Alt";
  QTest::newRow("own key left out of the displayed exact set")
      << modifierKeyBinding(61, u"Right Option ⌥"_s, opt, KeyCodeSet{61}) << "Alt + Right Alt";
  QTest::newRow("modifier key with a side-specific extra")
      << modifierKeyBinding(61, u"x"_s, {}, KeyCodeSet{61, 54}) << "Right Super + Right Alt";
  QTest::newRow("modifier key code without a label keeps its display")
      << modifierKeyBinding(57, u"Caps"_s) << "Caps";
  QTest::newRow("caps lock in the exact set is not shown") << keyBinding(40, u"K"_s, opt, KeyCodeSet{57})
                                                           << "Alt + K";
  QTest::newRow("per-key labels in table order, generic for flags")
      << keyBinding(40, u"K"_s, ctrl, KeyCodeSet{60, 54}) << "Right Super + Ctrl + Right Shift + K";
  QTest::newRow("every modifier, in fixed order") << keyBinding(49, u"Space"_s, {fn, shift, opt, ctrl, cmd})
                                                  << "Super + Ctrl + Alt + Shift + Fn + Space";
  QTest::newRow("empty exact set shows the flags") << keyBinding(40, u"K"_s, shift, KeyCodeSet{}) << "Shift + K";
  QTest::newRow("both Alt keys show the generic label once") << keyBinding(40, u"K"_s, {}, KeyCodeSet{58, 61})
                                                             << "Alt + K";
  QTest::newRow("key kind uses stored display") << keyBinding(96, u"F5"_s, {}) << "F5";
}

void TestShortcutModels::displayName() {
  QFETCH(ShortcutBinding, binding);
  QFETCH(QString, expected);
  QCOMPARE(binding.displayName(), expected);
}

void TestShortcutModels::identity_data() {
  QTest::addColumn<ShortcutBinding>("binding");
  QTest::addColumn<QString>("expected");
  QTest::newRow("default hold") << defaultHold() << "modifierKey:63:0:fn:";
  QTest::newRow("default toggle") << defaultToggle() << "modifierKey:63:1:fn:";
  QTest::newRow("disabled") << ShortcutBinding::disabled() << "disabled:0:0:custom:";
  QTest::newRow("right option preset")
      << modifierKeyBinding(61, u"Right Option ⌥"_s, {}, std::nullopt, ShortcutPreset::rightOption)
      << "modifierKey:61:0:rightOption:";
  QTest::newRow("exact codes in display order, non-modifiers dropped")
      << keyBinding(40, u"K"_s, {cmd, shift}, KeyCodeSet{56, 54, 62, 57}) << "key:40:9:custom:54,62,56";
  QTest::newRow("empty exact set reads like none") << keyBinding(40, u"K"_s, {}, KeyCodeSet{}) << "key:40:0:custom:";
  QTest::newRow("bits beyond the flags are kept")
      << keyBinding(96, u"F5"_s, ShortcutModifiers(qint64(1) << 40)) << "key:96:1099511627776:custom:";
}

void TestShortcutModels::identity() {
  QFETCH(ShortcutBinding, binding);
  QFETCH(QString, expected);
  QCOMPARE(binding.id(), expected);
}

// ---- exact match ----

void TestShortcutModels::exactMatch_data() {
  QTest::addColumn<KeyCodeSet>("held");
  QTest::addColumn<KeyCodeSet>("exact");
  QTest::addColumn<ShortcutModifiers>("permitted");
  QTest::addColumn<bool>("matches");
  QTest::newRow("{61}: right option held") << KeyCodeSet{61} << KeyCodeSet{61} << ShortcutModifiers{} << true;
  QTest::newRow("{61}: left option held") << KeyCodeSet{58} << KeyCodeSet{61} << ShortcutModifiers{} << false;
  QTest::newRow("{61}: both options held") << KeyCodeSet{58, 61} << KeyCodeSet{61} << ShortcutModifiers{} << false;
  QTest::newRow("{61}: both held, option permitted does not help a named side")
      << KeyCodeSet{58, 61} << KeyCodeSet{61} << opt << false;
  QTest::newRow("{61}: nothing held") << KeyCodeSet{} << KeyCodeSet{61} << ShortcutModifiers{} << false;
  QTest::newRow("{54,55}: right command") << KeyCodeSet{54} << KeyCodeSet{54, 55} << ShortcutModifiers{} << true;
  QTest::newRow("{54,55}: left command") << KeyCodeSet{55} << KeyCodeSet{54, 55} << ShortcutModifiers{} << true;
  QTest::newRow("{54,55}: both commands") << KeyCodeSet{54, 55} << KeyCodeSet{54, 55} << ShortcutModifiers{} << true;
  QTest::newRow("{54,55}: no command") << KeyCodeSet{} << KeyCodeSet{54, 55} << ShortcutModifiers{} << false;
  QTest::newRow("{55}: extra shift permitted") << KeyCodeSet{55, 56} << KeyCodeSet{55} << shift << true;
  QTest::newRow("{55}: extra shift not permitted") << KeyCodeSet{55, 56} << KeyCodeSet{55} << ShortcutModifiers{}
                                                   << false;
  QTest::newRow("{55}: extra shift, other kind permitted") << KeyCodeSet{55, 56} << KeyCodeSet{55} << opt << false;
  QTest::newRow("empty set, nothing held") << KeyCodeSet{} << KeyCodeSet{} << ShortcutModifiers{} << true;
  QTest::newRow("empty set, shift held") << KeyCodeSet{60} << KeyCodeSet{} << ShortcutModifiers{} << false;
  QTest::newRow("empty set, shift held and permitted") << KeyCodeSet{60} << KeyCodeSet{} << shift << true;
  QTest::newRow("empty set, fn held") << KeyCodeSet{63} << KeyCodeSet{} << ShortcutModifiers{} << false;
  QTest::newRow("empty set, fn held and permitted") << KeyCodeSet{63} << KeyCodeSet{} << fn << true;
  QTest::newRow("{63}: fn held") << KeyCodeSet{63} << KeyCodeSet{63} << ShortcutModifiers{} << true;
  QTest::newRow("{63}: fn not held") << KeyCodeSet{} << KeyCodeSet{63} << ShortcutModifiers{} << false;
  QTest::newRow("caps lock held has no effect") << KeyCodeSet{57} << KeyCodeSet{} << ShortcutModifiers{} << true;
  QTest::newRow("caps lock in the set has no effect") << KeyCodeSet{} << KeyCodeSet{57} << ShortcutModifiers{}
                                                      << true;
  QTest::newRow("caps lock beside a side") << KeyCodeSet{61, 57} << KeyCodeSet{61, 57} << ShortcutModifiers{}
                                           << true;
  QTest::newRow("two kinds each on one side") << KeyCodeSet{54, 59} << KeyCodeSet{54, 59} << ShortcutModifiers{}
                                              << true;
  QTest::newRow("two kinds, one on the wrong side") << KeyCodeSet{54, 62} << KeyCodeSet{54, 59}
                                                    << ShortcutModifiers{} << false;
}

void TestShortcutModels::exactMatch() {
  QFETCH(KeyCodeSet, held);
  QFETCH(KeyCodeSet, exact);
  QFETCH(ShortcutModifiers, permitted);
  QFETCH(bool, matches);
  QCOMPARE(ShortcutBinding::exactModifierKeyCodesMatch(held, exact, permitted), matches);
}

// ---- overlap ----

void TestShortcutModels::conflicts_data() {
  QTest::addColumn<ShortcutBinding>("a");
  QTest::addColumn<ShortcutBinding>("b");
  QTest::addColumn<bool>("expected");
  const ShortcutBinding cmdK = keyBinding(40, u"K"_s, cmd);
  QTest::newRow("default hold and toggle: fewer modifier names") << defaultHold() << defaultToggle() << false;
  QTest::newRow("equal enabled bindings") << cmdK << cmdK << true;
  QTest::newRow("equal default holds") << defaultHold() << defaultHold() << true;
  QTest::newRow("with a disabled binding") << cmdK << ShortcutBinding::disabled() << false;
  QTest::newRow("two disabled bindings") << ShortcutBinding::disabled() << ShortcutBinding::disabled() << false;
  QTest::newRow("different key codes") << cmdK << keyBinding(41, u"L"_s, cmd) << false;
  QTest::newRow("different kinds on one code") << keyBinding(63, u"Fn"_s, {}) << defaultHold() << false;
  QTest::newRow("a side of the same flag") << cmdK << keyBinding(40, u"K"_s, cmd, KeyCodeSet{55}) << true;
  QTest::newRow("opposite sides") << keyBinding(40, u"K"_s, cmd, KeyCodeSet{55})
                                  << keyBinding(40, u"K"_s, cmd, KeyCodeSet{54}) << false;
  QTest::newRow("different flags, both fire with both held") << cmdK << keyBinding(40, u"K"_s, shift) << true;
  QTest::newRow("different flags under empty exact sets")
      << keyBinding(40, u"K"_s, cmd, KeyCodeSet{}) << keyBinding(40, u"K"_s, shift, KeyCodeSet{}) << false;
  QTest::newRow("no modifiers against one modifier") << keyBinding(40, u"K"_s, {}) << cmdK << false;
  QTest::newRow("own key in the exact set is not counted")
      << modifierKeyBinding(61, u"Right Option ⌥"_s) << modifierKeyBinding(61, u"Right Option ⌥"_s, {}, KeyCodeSet{61})
      << true;
  QTest::newRow("a flag bit outside the five never fires")
      << keyBinding(40, u"K"_s, ShortcutModifiers(32)) << keyBinding(40, u"K"_s, ShortcutModifiers(32)) << false;
  QTest::newRow("presets play no part") << modifierKeyBinding(61, u"a"_s, {}, std::nullopt, ShortcutPreset::rightOption)
                                        << modifierKeyBinding(61, u"b"_s) << true;
}

void TestShortcutModels::conflicts() {
  QFETCH(ShortcutBinding, a);
  QFETCH(ShortcutBinding, b);
  QFETCH(bool, expected);
  QCOMPARE(a.conflicts(b), expected);
  QCOMPARE(b.conflicts(a), expected);
}

// ---- configuration ----

void TestShortcutModels::summaryAndDisabled_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<QString>("summary");
  QTest::addColumn<bool>("isDisabled");
  const ShortcutConfiguration& def = ShortcutConfiguration::defaultConfiguration();
  const ShortcutBinding again = keyBinding(9, u"V"_s, {cmd, shift});
  QTest::newRow("default") << def << "Hold Fn · Tap Super + Fn" << false;
  QTest::newRow("disabled") << ShortcutConfiguration::disabled() << "Disabled" << true;
  QTest::newRow("toggle only") << ShortcutConfiguration::disabled().replacing(ShortcutRole::toggle, defaultToggle())
                               << "Tap Super + Fn" << false;
  QTest::newRow("copy again only") << ShortcutConfiguration::disabled().replacing(ShortcutRole::copyAgain, again)
                                   << "Again Super + Shift + V" << false;
  QTest::newRow("all three") << def.replacing(ShortcutRole::copyAgain, again)
                             << "Hold Fn · Tap Super + Fn · Again Super + Shift + V" << false;
  QTest::newRow("hold and copy again") << def.replacing(ShortcutRole::toggle, ShortcutBinding::disabled())
                                                 .replacing(ShortcutRole::copyAgain, again)
                                       << "Hold Fn · Again Super + Shift + V" << false;
}

void TestShortcutModels::summaryAndDisabled() {
  QFETCH(ShortcutConfiguration, configuration);
  QFETCH(QString, summary);
  QFETCH(bool, isDisabled);
  QCOMPARE(configuration.summary(), summary);
  QCOMPARE(configuration.isDisabled(), isDisabled);
  if (isDisabled) {
    for (ShortcutRole role : allShortcutRoles) QCOMPARE(configuration.binding(role).displayName(), u"Disabled"_s);
  }
}

void TestShortcutModels::conflictingRoles_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<RolePairs>("expected");
  const ShortcutConfiguration& def = ShortcutConfiguration::defaultConfiguration();
  const ShortcutBinding cmdK = keyBinding(40, u"K"_s, cmd);
  using R = ShortcutRole;
  QTest::newRow("default") << def << RolePairs{};
  QTest::newRow("disabled") << ShortcutConfiguration::disabled() << RolePairs{};
  QTest::newRow("copy again on the hold key") << def.replacing(R::copyAgain, defaultHold())
                                              << RolePairs{{R::hold, R::copyAgain}};
  QTest::newRow("copy again on the toggle key") << def.replacing(R::copyAgain, defaultToggle())
                                                << RolePairs{{R::toggle, R::copyAgain}};
  QTest::newRow("all three alike")
      << ShortcutConfiguration{cmdK, cmdK, cmdK, {}}
      << RolePairs{{R::hold, R::toggle}, {R::hold, R::copyAgain}, {R::toggle, R::copyAgain}};
}

void TestShortcutModels::conflictingRoles() {
  QFETCH(ShortcutConfiguration, configuration);
  QFETCH(RolePairs, expected);
  QCOMPARE(configuration.conflictingRoles(), expected);
}

void TestShortcutModels::replacingChangesOneRoleOnly_data() {
  QTest::addColumn<ShortcutRole>("role");
  QTest::newRow("hold") << ShortcutRole::hold;
  QTest::newRow("toggle") << ShortcutRole::toggle;
  QTest::newRow("copyAgain") << ShortcutRole::copyAgain;
}

void TestShortcutModels::replacingChangesOneRoleOnly() {
  QFETCH(ShortcutRole, role);
  ShortcutConfiguration original = ShortcutConfiguration::defaultConfiguration();
  original.permittedAdditionalExactMatchModifiers = ShortcutModifiers{shift, ctrl};
  const ShortcutBinding f5{96, u"F5"_s, {}, ShortcutBindingKind::key, ShortcutPreset::f5, std::nullopt};
  const ShortcutConfiguration changed = original.replacing(role, f5);
  for (ShortcutRole r : allShortcutRoles)
    QCOMPARE(changed.binding(r), r == role ? f5 : original.binding(r));
  QCOMPARE(changed.permittedAdditionalExactMatchModifiers, original.permittedAdditionalExactMatchModifiers);
  QCOMPARE(original.binding(role), ShortcutConfiguration::defaultConfiguration().binding(role));  // left as it was
}

void TestShortcutModels::equalityCoversEveryField_data() {
  QTest::addColumn<ShortcutBinding>("changed");
  ShortcutBinding base = keyBinding(40, u"K"_s, cmd, KeyCodeSet{55});
  base.preset = ShortcutPreset::f5;
  auto with = [&](auto change) {
    ShortcutBinding b = base;
    change(b);
    return b;
  };
  QTest::newRow("keyCode") << with([](ShortcutBinding& b) { b.keyCode = 41; });
  QTest::newRow("keyDisplay") << with([](ShortcutBinding& b) { b.keyDisplay = u"k"_s; });
  QTest::newRow("modifiers") << with([](ShortcutBinding& b) { b.modifiers = ShortcutModifiers{cmd, shift}; });
  QTest::newRow("kind") << with([](ShortcutBinding& b) { b.kind = ShortcutBindingKind::modifierKey; });
  QTest::newRow("preset") << with([](ShortcutBinding& b) { b.preset.reset(); });
  QTest::newRow("exact set") << with([](ShortcutBinding& b) { b.exactModifierKeyCodes = KeyCodeSet{54}; });
  QTest::newRow("empty exact set is not none") << with([](ShortcutBinding& b) { b.exactModifierKeyCodes = KeyCodeSet{}; });
  QTest::newRow("none is not empty") << with([](ShortcutBinding& b) { b.exactModifierKeyCodes.reset(); });
}

void TestShortcutModels::equalityCoversEveryField() {
  QFETCH(ShortcutBinding, changed);
  ShortcutBinding base = keyBinding(40, u"K"_s, cmd, KeyCodeSet{55});
  base.preset = ShortcutPreset::f5;
  QVERIFY(!(changed == base));
  ShortcutBinding copy = changed;
  QCOMPARE(copy, changed);
  QCOMPARE(qHash(copy), qHash(changed));
  const QSet<ShortcutBinding> set{base, changed, copy};
  QCOMPARE(set.size(), 2);

  ShortcutConfiguration a{base, base, base, {}};
  QVERIFY(!(a == a.replacing(ShortcutRole::copyAgain, changed)));
  ShortcutConfiguration b = a;
  b.permittedAdditionalExactMatchModifiers = shift;
  QVERIFY(!(a == b));
}

// ---- JSON ----

void TestShortcutModels::jsonIsWrittenWithOptionalKeysOmitted() {
  const QByteArray expected = R"({
    "hold": {"keyCode": 63, "keyDisplay": "Fn", "modifiers": 0, "kind": "modifierKey", "preset": "fn"},
    "toggle": {"keyCode": 63, "keyDisplay": "Fn", "modifiers": 1, "kind": "modifierKey", "preset": "fn"},
    "copyAgain": {"keyCode": 0, "keyDisplay": "Disabled", "modifiers": 0, "kind": "disabled"},
    "permittedAdditionalExactMatchModifiers": 0
  })";
  const QJsonObject written = ShortcutConfiguration::defaultConfiguration().toJson();
  QCOMPARE(written, QJsonDocument::fromJson(expected).object());
  QCOMPARE(QJsonDocument::fromJson(ShortcutConfiguration::defaultConfiguration().toJsonData()).object(), written);

  ShortcutConfiguration custom = ShortcutConfiguration::defaultConfiguration();
  custom.copyAgain = keyBinding(40, u"K"_s, opt, KeyCodeSet{61, 58});
  custom.permittedAdditionalExactMatchModifiers = shift;
  const QJsonObject again = custom.toJson().value(u"copyAgain"_s).toObject();
  QVERIFY(!again.contains(u"preset"_s));
  QList<int> codes;
  for (const QJsonValue& v : again.value(u"exactModifierKeyCodes"_s).toArray()) codes.append(v.toInt());
  std::sort(codes.begin(), codes.end());
  QCOMPARE(codes, (QList<int>{58, 61}));
  QCOMPARE(custom.toJson().value(u"permittedAdditionalExactMatchModifiers"_s).toInteger(), qint64(8));
}

void TestShortcutModels::jsonRoundTrip_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  const ShortcutConfiguration& def = ShortcutConfiguration::defaultConfiguration();
  QTest::newRow("default") << def;
  QTest::newRow("disabled") << ShortcutConfiguration::disabled();
  QTest::newRow("exact sets, empty one included, permitted modifiers")
      << ShortcutConfiguration{keyBinding(40, u"K"_s, opt, KeyCodeSet{61}),
                               modifierKeyBinding(61, u"Right Option ⌥"_s, {}, KeyCodeSet{}, ShortcutPreset::rightOption),
                               keyBinding(96, u"F5"_s, {cmd, ctrl, opt, shift, fn}, KeyCodeSet{54, 55, 59, 62, 63}),
                               ShortcutModifiers{shift, fn}};
  QTest::newRow("unknown flag bits and a large key code")
      << def.replacing(ShortcutRole::copyAgain, keyBinding(65535, u"?"_s, ShortcutModifiers((qint64(1) << 62) | 1)));
}

void TestShortcutModels::jsonRoundTrip() {
  QFETCH(ShortcutConfiguration, configuration);
  QString error;
  const std::optional<ShortcutConfiguration> read =
      ShortcutConfiguration::fromJsonData(configuration.toJsonData(), &error);
  QVERIFY2(read.has_value(), qPrintable(error));
  QCOMPARE(*read, configuration);
}

// A configuration saved by an earlier version, whose recorder stored the other platform's key
// names: it reads with those texts kept, is written back byte for byte, and shows PC names.
void TestShortcutModels::profileWithEarlierNames() {
  const QByteArray saved =
      R"({"copyAgain":{"exactModifierKeyCodes":[55,56],"keyCode":9,"keyDisplay":"V","kind":"key","modifiers":9},)"
      R"("hold":{"exactModifierKeyCodes":[61],"keyCode":61,"keyDisplay":"Right Option ⌥","kind":"modifierKey",)"
      R"("modifiers":0,"preset":"rightOption"},"permittedAdditionalExactMatchModifiers":0,)"
      R"("toggle":{"exactModifierKeyCodes":[58,62],"keyCode":62,"keyDisplay":"Right Ctrl ⌃","kind":"modifierKey",)"
      R"("modifiers":4}})";
  QString error;
  const std::optional<ShortcutConfiguration> read = ShortcutConfiguration::fromJsonData(saved, &error);
  QVERIFY2(read.has_value(), qPrintable(error));
  QCOMPARE(read->hold.keyDisplay, u"Right Option ⌥"_s);
  QCOMPARE(read->toggle.keyDisplay, u"Right Ctrl ⌃"_s);
  QCOMPARE(read->toJsonData(), saved);
  QCOMPARE(read->summary(), u"Hold Right Alt · Tap Alt + Right Ctrl · Again Super + Shift + V"_s);
  QCOMPARE(read->hold.id(), u"modifierKey:61:0:rightOption:61"_s);
}

namespace {
// The default configuration's JSON with one change to one binding (or to the top level when role
// is empty): value undefined removes the key.
QByteArray defaultJsonWith(const QString& role, const QString& key, const QJsonValue& value) {
  QJsonObject top = ShortcutConfiguration::defaultConfiguration().toJson();
  if (role.isEmpty()) {
    if (value.isUndefined()) top.remove(key);
    else top.insert(key, value);
  } else {
    QJsonObject binding = top.value(role).toObject();
    if (value.isUndefined()) binding.remove(key);
    else binding.insert(key, value);
    top.insert(role, binding);
  }
  return QJsonDocument(top).toJson(QJsonDocument::Compact);
}
const QJsonValue removed(QJsonValue::Undefined);

// The same with a number written as given: a QJsonValue cannot hold one beyond 64 bits.
QByteArray defaultJsonWithNumber(const QString& role, const QString& key, const QByteArray& number) {
  return defaultJsonWith(role, key, u"@number@"_s).replace("\"@number@\"", number);
}
}  // namespace

void TestShortcutModels::jsonReading_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<bool>("readable");
  QTest::addColumn<ShortcutConfiguration>("expected");  // when readable
  const ShortcutConfiguration& def = ShortcutConfiguration::defaultConfiguration();
  ShortcutConfiguration noPreset = def;
  noPreset.hold.preset.reset();
  const ShortcutConfiguration none;

  QTest::newRow("absent preset and exact set read as none") << QByteArray(R"({
      "hold": {"keyCode": 63, "keyDisplay": "Fn", "modifiers": 0, "kind": "modifierKey"},
      "toggle": {"keyCode": 63, "keyDisplay": "Fn", "modifiers": 1, "kind": "modifierKey", "preset": "fn"},
      "copyAgain": {"keyCode": 0, "keyDisplay": "Disabled", "modifiers": 0, "kind": "disabled"},
      "permittedAdditionalExactMatchModifiers": 0})") << true << noPreset;
  QTest::newRow("exact set order does not matter")
      << defaultJsonWith(u"copyAgain"_s, u"exactModifierKeyCodes"_s, QJsonArray{61, 55, 61}) << true
      << def.replacing(ShortcutRole::copyAgain, ShortcutBinding{0, u"Disabled"_s, {}, ShortcutBindingKind::disabled,
                                                                std::nullopt, KeyCodeSet{55, 61}});
  QTest::newRow("null preset reads as none") << defaultJsonWith(u"hold"_s, u"preset"_s, QJsonValue::Null) << true
                                            << noPreset;
  QTest::newRow("null exact set reads as none")
      << defaultJsonWith(u"hold"_s, u"exactModifierKeyCodes"_s, QJsonValue::Null) << true << def;
  QTest::newRow("empty exact set stays an empty set")
      << defaultJsonWith(u"copyAgain"_s, u"exactModifierKeyCodes"_s, QJsonArray{}) << true
      << def.replacing(ShortcutRole::copyAgain, ShortcutBinding{0, u"Disabled"_s, {}, ShortcutBindingKind::disabled,
                                                                std::nullopt, KeyCodeSet{}});
  QTest::newRow("extra keys are ignored") << defaultJsonWith(u""_s, u"somethingElse"_s, 3) << true << def;

  for (const QString& key : {u"keyCode"_s, u"keyDisplay"_s, u"modifiers"_s, u"kind"_s}) {
    QTest::addRow("binding without %s", qPrintable(key)) << defaultJsonWith(u"toggle"_s, key, removed) << false << none;
  }
  for (const QString& key : {u"hold"_s, u"toggle"_s, u"copyAgain"_s, u"permittedAdditionalExactMatchModifiers"_s}) {
    QTest::addRow("configuration without %s", qPrintable(key)) << defaultJsonWith(u""_s, key, removed) << false
                                                               << none;
  }
  QTest::newRow("keyCode as text") << defaultJsonWith(u"hold"_s, u"keyCode"_s, u"63"_s) << false << none;
  QTest::newRow("keyCode negative") << defaultJsonWith(u"hold"_s, u"keyCode"_s, -1) << false << none;
  QTest::newRow("keyCode beyond 16 bits") << defaultJsonWith(u"hold"_s, u"keyCode"_s, 65536) << false << none;
  QTest::newRow("keyCode fractional") << defaultJsonWith(u"hold"_s, u"keyCode"_s, 63.5) << false << none;
  QTest::newRow("keyCode null") << defaultJsonWith(u"hold"_s, u"keyCode"_s, QJsonValue::Null) << false << none;
  QTest::newRow("keyDisplay as number") << defaultJsonWith(u"hold"_s, u"keyDisplay"_s, 5) << false << none;
  QTest::newRow("modifiers as text") << defaultJsonWith(u"toggle"_s, u"modifiers"_s, u"1"_s) << false << none;
  QTest::newRow("modifiers fractional") << defaultJsonWith(u"toggle"_s, u"modifiers"_s, 1.5) << false << none;
  // Qt's parser reads numbers from just below -2^63 down to -2^63 - 1024 as -2^63 itself.
  const qint64 int64Min = std::numeric_limits<qint64>::min(), int64Max = std::numeric_limits<qint64>::max();
  ShortcutConfiguration toggleAtMin = def, toggleAtMax = def, permittedAtMin = def;
  toggleAtMin.toggle.modifiers = ShortcutModifiers(int64Min);
  toggleAtMax.toggle.modifiers = ShortcutModifiers(int64Max);
  permittedAtMin.permittedAdditionalExactMatchModifiers = ShortcutModifiers(int64Min);
  for (const auto& [role, key, atMin] :
       {std::tuple{u"toggle"_s, u"modifiers"_s, toggleAtMin},
        std::tuple{u""_s, u"permittedAdditionalExactMatchModifiers"_s, permittedAtMin}}) {
    const char* name = role.isEmpty() ? "permitted modifiers" : "modifiers";
    QTest::addRow("%s at -2^63", name) << defaultJsonWithNumber(role, key, "-9223372036854775808") << true << atMin;
    QTest::addRow("%s 1 below -2^63", name) << defaultJsonWithNumber(role, key, "-9223372036854775809") << false
                                            << none;
    QTest::addRow("%s 1024 below -2^63", name) << defaultJsonWithNumber(role, key, "-9223372036854776832") << false
                                               << none;
    QTest::addRow("%s 1 below -2^63, in float notation", name)
        << defaultJsonWithNumber(role, key, "-9.223372036854775809e18") << false << none;
    QTest::addRow("%s 1 above 2^63 - 1", name) << defaultJsonWithNumber(role, key, "9223372036854775808") << false
                                               << none;
  }
  QTest::newRow("modifiers at 2^63 - 1") << defaultJsonWithNumber(u"toggle"_s, u"modifiers"_s, "9223372036854775807")
                                         << true << toggleAtMax;
  ShortcutConfiguration numberInText = def;
  numberInText.hold.keyDisplay = u"-9223372036854775809"_s;
  QTest::newRow("such a number in a text stays text")
      << defaultJsonWith(u"hold"_s, u"keyDisplay"_s, u"-9223372036854775809"_s) << true << numberInText;
  QTest::newRow("kind names no case") << defaultJsonWith(u"copyAgain"_s, u"kind"_s, u"chord"_s) << false << none;
  QTest::newRow("kind as number") << defaultJsonWith(u"copyAgain"_s, u"kind"_s, 1) << false << none;
  QTest::newRow("preset names no case") << defaultJsonWith(u"hold"_s, u"preset"_s, u"f6"_s) << false << none;
  QTest::newRow("preset as number") << defaultJsonWith(u"hold"_s, u"preset"_s, 0) << false << none;
  QTest::newRow("exact set not an array") << defaultJsonWith(u"hold"_s, u"exactModifierKeyCodes"_s, 61) << false
                                          << none;
  QTest::newRow("exact set with a text")
      << defaultJsonWith(u"hold"_s, u"exactModifierKeyCodes"_s, QJsonArray{61, u"55"_s}) << false << none;
  QTest::newRow("exact set with a negative code")
      << defaultJsonWith(u"hold"_s, u"exactModifierKeyCodes"_s, QJsonArray{-61}) << false << none;
  QTest::newRow("binding not an object") << defaultJsonWith(u""_s, u"hold"_s, u"fn"_s) << false << none;
  QTest::newRow("permitted modifiers as text")
      << defaultJsonWith(u""_s, u"permittedAdditionalExactMatchModifiers"_s, u"0"_s) << false << none;
  QTest::newRow("top level is an array") << QByteArray("[]") << false << none;
  QTest::newRow("not JSON") << QByteArray("{\"hold\": ") << false << none;
  QTest::newRow("empty") << QByteArray() << false << none;
}

void TestShortcutModels::jsonReading() {
  QFETCH(QByteArray, json);
  QFETCH(bool, readable);
  QFETCH(ShortcutConfiguration, expected);
  QString error;
  const std::optional<ShortcutConfiguration> read = ShortcutConfiguration::fromJsonData(json, &error);
  QCOMPARE(read.has_value(), readable);
  if (readable) {
    QCOMPARE(*read, expected);
  } else {
    QVERIFY(!error.isEmpty());
  }
}

QTEST_GUILESS_MAIN(TestShortcutModels)
#include "tst_shortcutmodels.moc"
