#include "core/shortcuts/ShortcutModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <limits>

#include "core/platform/KeyEvents.h"

using namespace Qt::StringLiterals;

// ---- Enumerations ----------------------------------------------------------------------------

QString toRaw(ShortcutBindingKind kind) {
  switch (kind) {
    case ShortcutBindingKind::disabled: return u"disabled"_s;
    case ShortcutBindingKind::key: return u"key"_s;
    case ShortcutBindingKind::modifierKey: return u"modifierKey"_s;
  }
  return {};
}

QString toRaw(ShortcutPreset preset) {
  switch (preset) {
    case ShortcutPreset::fnKey: return u"fn"_s;
    case ShortcutPreset::rightOption: return u"rightOption"_s;
    case ShortcutPreset::f5: return u"f5"_s;
  }
  return {};
}

QString toRaw(ShortcutRole role) {
  switch (role) {
    case ShortcutRole::hold: return u"hold"_s;
    case ShortcutRole::toggle: return u"toggle"_s;
    case ShortcutRole::copyAgain: return u"copyAgain"_s;
  }
  return {};
}

QString toRaw(RecordingTriggerMode mode) {
  switch (mode) {
    case RecordingTriggerMode::hold: return u"hold"_s;
    case RecordingTriggerMode::toggle: return u"toggle"_s;
  }
  return {};
}

namespace {
template <typename E, size_t N>
std::optional<E> lookUp(const QString& raw, const std::array<E, N>& cases) {
  for (E e : cases)
    if (toRaw(e) == raw) return e;
  return std::nullopt;
}
}  // namespace

template <>
std::optional<ShortcutBindingKind> fromRaw<ShortcutBindingKind>(const QString& raw) {
  return lookUp(raw,
                std::array{ShortcutBindingKind::disabled, ShortcutBindingKind::key, ShortcutBindingKind::modifierKey});
}
template <>
std::optional<ShortcutPreset> fromRaw<ShortcutPreset>(const QString& raw) {
  return lookUp(raw, allShortcutPresets);
}
template <>
std::optional<ShortcutRole> fromRaw<ShortcutRole>(const QString& raw) {
  return lookUp(raw, allShortcutRoles);
}
template <>
std::optional<RecordingTriggerMode> fromRaw<RecordingTriggerMode>(const QString& raw) {
  return lookUp(raw, std::array{RecordingTriggerMode::hold, RecordingTriggerMode::toggle});
}

// ---- Tables ----------------------------------------------------------------------------------

const ShortcutBinding& ShortcutBinding::disabled() {
  static const ShortcutBinding value{0, u"Disabled"_s, {}, ShortcutBindingKind::disabled, std::nullopt, std::nullopt};
  return value;
}

namespace {
// Each logical modifier, in the order shortcut names list them, with the flag its keys set.
constexpr std::array<std::pair<ShortcutModifiers, quint64>, 5> modifierFlags{{
    {ShortcutModifiers::command, KeyFlags::command},
    {ShortcutModifiers::control, KeyFlags::control},
    {ShortcutModifiers::option, KeyFlags::option},
    {ShortcutModifiers::shift, KeyFlags::shift},
    {ShortcutModifiers::function, KeyFlags::function},
}};
}  // namespace

const KeyCodeSet& ShortcutBinding::modifierKeyCodes() {
  static const KeyCodeSet codes = [] {
    KeyCodeSet result;
    for (const ModifierKey& key : modifierKeys) result.insert(key.keyCode);
    return result;
  }();
  return codes;
}

const QList<ModifierKeyCodeMatchSpec>& ShortcutBinding::modifierKeyCodeMatchSpecs() {
  static const QList<ModifierKeyCodeMatchSpec> table = [] {
    QList<ModifierKeyCodeMatchSpec> result;
    for (const auto& [modifier, flag] : modifierFlags) {
      ModifierKeyCodeMatchSpec entry{modifier, {}};
      // modifierKeys runs by ascending key code, as keyCodes must.
      for (const ModifierKey& key : modifierKeys)
        if (key.generic == flag) entry.keyCodes.append(key.keyCode);
      result.append(entry);
    }
    return result;
  }();
  return table;
}

// The names printed on PC keyboards: Super for the key the stored format calls Command, Alt for
// Option, and no Apple symbols. Only what is shown changes: stored bindings keep their codes and
// the display text they were recorded with.
const QList<ModifierDisplaySpec>& ShortcutBinding::modifierDisplaySpecs() {
  using namespace KeyCodes;
  static const QList<ModifierDisplaySpec> table{
      {ShortcutModifiers::command, u"Super"_s, {{leftCommand, u"Super"_s}, {rightCommand, u"Right Super"_s}}},
      {ShortcutModifiers::control, u"Ctrl"_s, {{leftControl, u"Ctrl"_s}, {rightControl, u"Right Ctrl"_s}}},
      {ShortcutModifiers::option, u"Alt"_s, {{leftOption, u"Alt"_s}, {rightOption, u"Right Alt"_s}}},
      {ShortcutModifiers::shift, u"Shift"_s, {{leftShift, u"Shift"_s}, {rightShift, u"Right Shift"_s}}},
      {ShortcutModifiers::function, u"Fn"_s, {{function, u"Fn"_s}}},
  };
  return table;
}

const QList<quint16>& ShortcutBinding::modifierDisplayOrder() {
  static const QList<quint16> order = [] {
    QList<quint16> result;
    for (const ModifierDisplaySpec& entry : modifierDisplaySpecs())
      for (const auto& keyLabel : entry.keyLabels) result.append(keyLabel.first);
    return result;
  }();
  return order;
}

std::optional<QString> ShortcutBinding::exactModifierDisplayLabel(quint16 keyCode) {
  for (const ModifierDisplaySpec& entry : modifierDisplaySpecs())
    for (const auto& [code, label] : entry.keyLabels)
      if (code == keyCode) return label;
  return std::nullopt;
}

// ---- Modifier sets ---------------------------------------------------------------------------

ShortcutModifiers ShortcutBinding::modifiersFor(const KeyCodeSet& keyCodes) {
  // Looks the nine codes up rather than walking the set: walking a hash set visits every bucket.
  ShortcutModifiers result;
  if (keyCodes.isEmpty()) return result;
  for (const auto& [modifier, flag] : modifierFlags) {
    for (const ModifierKey& key : modifierKeys) {
      if (key.generic == flag && keyCodes.contains(key.keyCode)) {
        result.insert(modifier);
        break;
      }
    }
  }
  return result;
}

std::optional<KeyCodeSet> ShortcutBinding::normalizedExactModifierKeyCodes(const std::optional<KeyCodeSet>& keyCodes) {
  if (!keyCodes) return std::nullopt;
  KeyCodeSet result;
  for (quint16 code : *keyCodes)
    if (modifierKeyCodes().contains(code)) result.insert(code);
  if (result.isEmpty()) return std::nullopt;
  return result;
}

QList<quint16> ShortcutBinding::orderedExactModifierKeyCodes(const KeyCodeSet& keyCodes) {
  QList<quint16> result;
  for (quint16 code : modifierDisplayOrder())
    if (keyCodes.contains(code)) result.append(code);
  return result;
}

std::optional<KeyCodeSet> ShortcutBinding::displayedExactModifierKeyCodes() const {
  if (!exactModifierKeyCodes) return std::nullopt;
  KeyCodeSet codes = *exactModifierKeyCodes;
  if (kind == ShortcutBindingKind::modifierKey) codes.remove(keyCode);
  return normalizedExactModifierKeyCodes(codes);
}

bool ShortcutBinding::exactModifierKeyCodesMatch(const KeyCodeSet& heldModifierKeyCodes,
                                                 const KeyCodeSet& exactModifierKeyCodes,
                                                 ShortcutModifiers permittedAdditionalExactMatchModifiers) {
  for (const ModifierKeyCodeMatchSpec& entry : modifierKeyCodeMatchSpecs()) {
    // The sides named by the exact set and the sides held, as bits over the entry's key codes.
    unsigned named = 0, held = 0;
    const unsigned all = (1u << entry.keyCodes.size()) - 1;
    for (qsizetype i = 0; i < entry.keyCodes.size(); ++i) {
      if (exactModifierKeyCodes.contains(entry.keyCodes[i])) named |= 1u << i;
      if (heldModifierKeyCodes.contains(entry.keyCodes[i])) held |= 1u << i;
    }
    if (named == 0) {
      if (held != 0 && !permittedAdditionalExactMatchModifiers.contains(entry.modifier)) return false;
    } else if (named != all) {
      if (held != named) return false;
    } else if (held == 0) {
      return false;
    }
  }
  return true;
}

QStringList ShortcutBinding::modifierDisplayNames(ShortcutModifiers modifiers,
                                                  const std::optional<KeyCodeSet>& exactModifierKeyCodes) {
  const KeyCodeSet exact = normalizedExactModifierKeyCodes(exactModifierKeyCodes).value_or(KeyCodeSet{});
  QStringList names;
  for (const ModifierDisplaySpec& entry : modifierDisplaySpecs()) {
    QStringList perKey;
    for (const auto& [code, label] : entry.keyLabels)
      if (exact.contains(code)) perKey.append(label);
    if (perKey.size() == entry.keyLabels.size())
      names.append(entry.genericLabel);
    else if (!perKey.isEmpty())
      names.append(perKey);
    else if (modifiers.contains(entry.flag))
      names.append(entry.genericLabel);
  }
  return names;
}

// ---- Binding texts and identity --------------------------------------------------------------

QString ShortcutBinding::displayName() const {
  if (!isEnabled()) return u"Disabled"_s;
  QStringList parts = modifierDisplayNames(modifiers, displayedExactModifierKeyCodes());
  if (kind == ShortcutBindingKind::modifierKey)
    parts.append(exactModifierDisplayLabel(keyCode).value_or(keyDisplay));
  else
    parts.append(keyDisplay);
  return parts.join(u" + "_s);
}

QString ShortcutBinding::id() const {
  QStringList codes;
  if (exactModifierKeyCodes)
    for (quint16 code : orderedExactModifierKeyCodes(*exactModifierKeyCodes)) codes.append(QString::number(code));
  return toRaw(kind) + u':' + QString::number(keyCode) + u':' + QString::number(modifiers.rawValue) + u':' +
         (preset ? toRaw(*preset) : u"custom"_s) + u':' + codes.join(u',');
}

bool ShortcutBinding::firesWith(const KeyCodeSet& held) const {
  if (!modifiersFor(held).contains(modifiers)) return false;
  if (exactModifierKeyCodes && !exactModifierKeyCodesMatch(held, *exactModifierKeyCodes, ShortcutModifiers{}))
    return false;
  if (kind == ShortcutBindingKind::key) return true;
  return kind == ShortcutBindingKind::modifierKey && held.contains(keyCode);
}

bool ShortcutBinding::conflicts(const ShortcutBinding& other) const {
  if (kind == ShortcutBindingKind::disabled || kind != other.kind || keyCode != other.keyCode) return false;
  // A binding that needs more modifier names than the other never counts as the same shortcut.
  if (modifierDisplayNames(modifiers, displayedExactModifierKeyCodes()).size() !=
      modifierDisplayNames(other.modifiers, other.displayedExactModifierKeyCodes()).size())
    return false;
  KeyCodeSet held;
  held.reserve(16);
  for (unsigned n = 0; n < (1u << modifierKeys.size()); ++n) {
    held.clear();
    for (size_t i = 0; i < modifierKeys.size(); ++i)
      if (n & (1u << i)) held.insert(modifierKeys[i].keyCode);
    if (firesWith(held) && other.firesWith(held)) return true;
  }
  return false;
}

size_t qHash(const ShortcutModifiers& modifiers, size_t seed) noexcept { return qHash(modifiers.rawValue, seed); }

size_t qHash(const ShortcutBinding& b, size_t seed) noexcept {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, b.keyCode);
  seed = combine(seed, b.keyDisplay);
  seed = combine(seed, b.modifiers.rawValue);
  seed = combine(seed, int(b.kind));
  seed = combine(seed, b.preset ? int(*b.preset) + 1 : 0);
  seed = combine(seed, b.exactModifierKeyCodes.has_value());
  if (b.exactModifierKeyCodes) seed = combine(seed, qHash(*b.exactModifierKeyCodes));
  return seed;
}

// ---- JSON form -------------------------------------------------------------------------------

namespace {

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// JSON numbers must be whole and fit the field, as a typed decoder would insist.
std::optional<qint64> integerValue(const QJsonValue& value, qint64 minimum, qint64 maximum) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (d != d || d < double(minimum) || d > double(maximum)) return std::nullopt;
  const qint64 i = value.toInteger(std::numeric_limits<qint64>::min());
  if (i == std::numeric_limits<qint64>::min() && d != double(std::numeric_limits<qint64>::min())) return std::nullopt;
  if (i < minimum || i > maximum) return std::nullopt;
  return i;
}

// Qt's JSON parser reads a number that overflows 64 bits as a double, and keeps a whole double
// in the 64-bit range as an integer: a number from just below -2^63 (down to -2^63 - 1024) thus
// arrives as -2^63 itself, indistinguishable from INT64_MIN. In the text, each number that
// reads as -2^63 but is not written as INT64_MIN is replaced by one Qt keeps below the range,
// so that the key it belongs to is refused like any other number out of range.
QByteArray withNumbersBelowInt64Kept(const QByteArray& json) {
  static const QByteArray int64Min = QByteArray::number(std::numeric_limits<qint64>::min());
  const auto isNumberChar = [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  };
  QByteArray result;
  qsizetype copied = 0;
  for (qsizetype i = 0; i < json.size(); ++i) {
    if (json[i] == '"') {
      for (++i; i < json.size() && json[i] != '"'; ++i)
        if (json[i] == '\\') ++i;
      continue;
    }
    if (!isNumberChar(json[i])) continue;
    // One number, exponent included: its "-" there does not start another.
    qsizetype end = i + 1;
    while (end < json.size() && isNumberChar(json[end])) ++end;
    const QByteArray token = json.sliced(i, end - i);
    bool ok = false;
    if (token != int64Min && token.toDouble(&ok) == double(std::numeric_limits<qint64>::min()) && ok) {
      result += json.sliced(copied, i - copied) + QByteArrayLiteral("-1e19");
      copied = end;
    }
    i = end - 1;
  }
  if (copied == 0) return json;
  return result + json.sliced(copied);
}

std::optional<qint64> requiredInteger(const QJsonObject& o, const QString& key, qint64 minimum, qint64 maximum,
                                      QString* error) {
  if (!o.contains(key)) {
    setError(error, u"missing key \"%1\""_s.arg(key));
    return std::nullopt;
  }
  std::optional<qint64> v = integerValue(o.value(key), minimum, maximum);
  if (!v) setError(error, u"\"%1\" is not a valid integer"_s.arg(key));
  return v;
}

std::optional<QString> requiredString(const QJsonObject& o, const QString& key, QString* error) {
  if (!o.contains(key)) {
    setError(error, u"missing key \"%1\""_s.arg(key));
    return std::nullopt;
  }
  const QJsonValue v = o.value(key);
  if (!v.isString()) {
    setError(error, u"\"%1\" is not a string"_s.arg(key));
    return std::nullopt;
  }
  return v.toString();
}

}  // namespace

QJsonObject ShortcutBinding::toJson() const {
  QJsonObject o;
  o.insert(u"keyCode"_s, int(keyCode));
  o.insert(u"keyDisplay"_s, keyDisplay);
  o.insert(u"modifiers"_s, modifiers.rawValue);
  o.insert(u"kind"_s, toRaw(kind));
  if (preset) o.insert(u"preset"_s, toRaw(*preset));
  if (exactModifierKeyCodes) {
    QList<quint16> codes = exactModifierKeyCodes->values();
    std::sort(codes.begin(), codes.end());
    QJsonArray array;
    for (quint16 code : codes) array.append(int(code));
    o.insert(u"exactModifierKeyCodes"_s, array);
  }
  return o;
}

std::optional<ShortcutBinding> ShortcutBinding::fromJson(const QJsonObject& o, QString* error) {
  ShortcutBinding b;
  const std::optional<qint64> keyCode = requiredInteger(o, u"keyCode"_s, 0, 0xFFFF, error);
  if (!keyCode) return std::nullopt;
  b.keyCode = quint16(*keyCode);
  const std::optional<QString> display = requiredString(o, u"keyDisplay"_s, error);
  if (!display) return std::nullopt;
  b.keyDisplay = *display;
  const std::optional<qint64> modifiers =
      requiredInteger(o, u"modifiers"_s, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), error);
  if (!modifiers) return std::nullopt;
  b.modifiers = ShortcutModifiers(*modifiers);
  const std::optional<QString> kindText = requiredString(o, u"kind"_s, error);
  if (!kindText) return std::nullopt;
  const std::optional<ShortcutBindingKind> kind = fromRaw<ShortcutBindingKind>(*kindText);
  if (!kind) {
    setError(error, u"\"kind\" names no kind"_s);
    return std::nullopt;
  }
  b.kind = *kind;

  // The two optional keys: absent (or null) means none.
  const QJsonValue presetValue = o.value(u"preset"_s);
  if (!presetValue.isUndefined() && !presetValue.isNull()) {
    if (!presetValue.isString()) {
      setError(error, u"\"preset\" is not a string"_s);
      return std::nullopt;
    }
    b.preset = fromRaw<ShortcutPreset>(presetValue.toString());
    if (!b.preset) {
      setError(error, u"\"preset\" names no preset"_s);
      return std::nullopt;
    }
  }
  const QJsonValue exactValue = o.value(u"exactModifierKeyCodes"_s);
  if (!exactValue.isUndefined() && !exactValue.isNull()) {
    if (!exactValue.isArray()) {
      setError(error, u"\"exactModifierKeyCodes\" is not an array"_s);
      return std::nullopt;
    }
    KeyCodeSet codes;
    for (const QJsonValue& element : exactValue.toArray()) {
      const std::optional<qint64> code = integerValue(element, 0, 0xFFFF);
      if (!code) {
        setError(error, u"\"exactModifierKeyCodes\" holds a value that is not a key code"_s);
        return std::nullopt;
      }
      codes.insert(quint16(*code));
    }
    b.exactModifierKeyCodes = codes;
  }
  return b;
}

// ---- Configuration ---------------------------------------------------------------------------

const ShortcutConfiguration& ShortcutConfiguration::disabled() {
  static const ShortcutConfiguration value{ShortcutBinding::disabled(), ShortcutBinding::disabled(),
                                           ShortcutBinding::disabled(), ShortcutModifiers{}};
  return value;
}

const ShortcutConfiguration& ShortcutConfiguration::defaultConfiguration() {
  static const ShortcutConfiguration value{
      ShortcutBinding{KeyCodes::function, u"Fn"_s, ShortcutModifiers{}, ShortcutBindingKind::modifierKey,
                      ShortcutPreset::fnKey, std::nullopt},
      ShortcutBinding{KeyCodes::function, u"Fn"_s, ShortcutModifiers::command, ShortcutBindingKind::modifierKey,
                      ShortcutPreset::fnKey, std::nullopt},
      ShortcutBinding::disabled(), ShortcutModifiers{}};
  return value;
}

const ShortcutBinding& ShortcutConfiguration::binding(ShortcutRole role) const {
  switch (role) {
    case ShortcutRole::hold: return hold;
    case ShortcutRole::toggle: return toggle;
    case ShortcutRole::copyAgain: return copyAgain;
  }
  return hold;
}

QString ShortcutConfiguration::summary() const {
  QStringList parts;
  if (hold.isEnabled()) parts.append(u"Hold "_s + hold.displayName());
  if (toggle.isEnabled()) parts.append(u"Tap "_s + toggle.displayName());
  if (copyAgain.isEnabled()) parts.append(u"Again "_s + copyAgain.displayName());
  if (parts.isEmpty()) return u"Disabled"_s;
  return parts.join(u" · "_s);
}

bool ShortcutConfiguration::isDisabled() const {
  return !hold.isEnabled() && !toggle.isEnabled() && !copyAgain.isEnabled();
}

ShortcutConfiguration ShortcutConfiguration::replacing(ShortcutRole role, const ShortcutBinding& binding) const {
  ShortcutConfiguration copy = *this;
  switch (role) {
    case ShortcutRole::hold: copy.hold = binding; break;
    case ShortcutRole::toggle: copy.toggle = binding; break;
    case ShortcutRole::copyAgain: copy.copyAgain = binding; break;
  }
  return copy;
}

QList<QPair<ShortcutRole, ShortcutRole>> ShortcutConfiguration::conflictingRoles() const {
  QList<QPair<ShortcutRole, ShortcutRole>> result;
  static constexpr std::array<std::pair<ShortcutRole, ShortcutRole>, 3> pairs{{
      {ShortcutRole::hold, ShortcutRole::toggle},
      {ShortcutRole::hold, ShortcutRole::copyAgain},
      {ShortcutRole::toggle, ShortcutRole::copyAgain},
  }};
  for (const auto& [a, b] : pairs)
    if (binding(a).conflicts(binding(b))) result.append({a, b});
  return result;
}

QJsonObject ShortcutConfiguration::toJson() const {
  QJsonObject o;
  o.insert(u"hold"_s, hold.toJson());
  o.insert(u"toggle"_s, toggle.toJson());
  o.insert(u"copyAgain"_s, copyAgain.toJson());
  o.insert(u"permittedAdditionalExactMatchModifiers"_s, permittedAdditionalExactMatchModifiers.rawValue);
  return o;
}

QByteArray ShortcutConfiguration::toJsonData() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<ShortcutConfiguration> ShortcutConfiguration::fromJson(const QJsonObject& o, QString* error) {
  ShortcutConfiguration c;
  for (ShortcutRole role : allShortcutRoles) {
    const QString key = toRaw(role);
    if (!o.contains(key)) {
      setError(error, u"missing key \"%1\""_s.arg(key));
      return std::nullopt;
    }
    const QJsonValue v = o.value(key);
    if (!v.isObject()) {
      setError(error, u"\"%1\" is not an object"_s.arg(key));
      return std::nullopt;
    }
    QString why;
    std::optional<ShortcutBinding> b = ShortcutBinding::fromJson(v.toObject(), &why);
    if (!b) {
      setError(error, key + u": "_s + why);
      return std::nullopt;
    }
    c = c.replacing(role, *b);
  }
  const std::optional<qint64> permitted =
      requiredInteger(o, u"permittedAdditionalExactMatchModifiers"_s, std::numeric_limits<qint64>::min(),
                      std::numeric_limits<qint64>::max(), error);
  if (!permitted) return std::nullopt;
  c.permittedAdditionalExactMatchModifiers = ShortcutModifiers(*permitted);
  return c;
}

std::optional<ShortcutConfiguration> ShortcutConfiguration::fromJsonData(const QByteArray& data, QString* error) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(withNumbersBelowInt64Kept(data), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    setError(error, parseError.errorString());
    return std::nullopt;
  }
  if (!doc.isObject()) {
    setError(error, u"not a JSON object"_s);
    return std::nullopt;
  }
  return fromJson(doc.object(), error);
}

// ---- Key names -------------------------------------------------------------------------------

namespace ShortcutKeyNames {

const QHash<quint16, QString>& table() {
  static const QHash<quint16, QString> names{
      {49, u"Space"_s},  {36, u"Return"_s}, {48, u"Tab"_s},  {53, u"Esc"_s},  {51, u"Delete"_s}, {123, u"Left"_s},
      {124, u"Right"_s}, {125, u"Down"_s},  {126, u"Up"_s},  {96, u"F5"_s},   {97, u"F6"_s},     {98, u"F7"_s},
      {100, u"F8"_s},    {101, u"F9"_s},    {109, u"F10"_s}, {103, u"F11"_s}, {111, u"F12"_s},   {0, u"A"_s},
      {11, u"B"_s},      {8, u"C"_s},       {2, u"D"_s},     {14, u"E"_s},    {3, u"F"_s},       {5, u"G"_s},
      {4, u"H"_s},       {34, u"I"_s},      {38, u"J"_s},    {40, u"K"_s},    {37, u"L"_s},      {46, u"M"_s},
      {45, u"N"_s},      {31, u"O"_s},      {35, u"P"_s},    {12, u"Q"_s},    {15, u"R"_s},      {1, u"S"_s},
      {17, u"T"_s},      {32, u"U"_s},      {9, u"V"_s},     {13, u"W"_s},    {7, u"X"_s},       {16, u"Y"_s},
      {6, u"Z"_s},
  };
  return names;
}

QString name(quint16 keyCode) {
  if (std::optional<QString> label = ShortcutBinding::exactModifierDisplayLabel(keyCode)) return *label;
  const auto it = table().constFind(keyCode);
  if (it != table().constEnd()) return *it;
  return u"Key "_s + QString::number(keyCode);
}

}  // namespace ShortcutKeyNames
