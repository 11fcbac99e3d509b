#pragma once
// The value types of the three global shortcuts and everything computed from them without
// looking at the live keyboard: display texts, identity, the side-specific modifier rule,
// the overlap test and the JSON form. Key codes are macOS virtual key codes; the X11 tap
// translates to them so stored shortcuts keep one format.
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <optional>

enum class ShortcutBindingKind { disabled, key, modifierKey };
enum class ShortcutPreset { fnKey, rightOption, f5 };
enum class ShortcutRole { hold, toggle, copyAgain };
enum class RecordingTriggerMode { hold, toggle };

inline constexpr std::array<ShortcutPreset, 3> allShortcutPresets{ShortcutPreset::fnKey, ShortcutPreset::rightOption,
                                                                  ShortcutPreset::f5};
inline constexpr std::array<ShortcutRole, 3> allShortcutRoles{ShortcutRole::hold, ShortcutRole::toggle,
                                                              ShortcutRole::copyAgain};

QString toRaw(ShortcutBindingKind kind);
QString toRaw(ShortcutPreset preset);
QString toRaw(ShortcutRole role);
QString toRaw(RecordingTriggerMode mode);

// fromRaw<ShortcutPreset>(u"fn"_s) and so on; none for a text that names no case.
template <typename E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<ShortcutBindingKind> fromRaw<ShortcutBindingKind>(const QString& raw);
template <>
std::optional<ShortcutPreset> fromRaw<ShortcutPreset>(const QString& raw);
template <>
std::optional<ShortcutRole> fromRaw<ShortcutRole>(const QString& raw);
template <>
std::optional<RecordingTriggerMode> fromRaw<RecordingTriggerMode>(const QString& raw);

// Logical modifiers; either side of a key satisfies a flag. Stored as the bare integer.
struct ShortcutModifiers {
  qint64 rawValue = 0;

  constexpr ShortcutModifiers() = default;
  constexpr explicit ShortcutModifiers(qint64 raw) : rawValue(raw) {}
  constexpr ShortcutModifiers(std::initializer_list<ShortcutModifiers> flags) {
    for (ShortcutModifiers f : flags) rawValue |= f.rawValue;
  }

  static const ShortcutModifiers command;
  static const ShortcutModifiers control;
  static const ShortcutModifiers option;
  static const ShortcutModifiers shift;
  static const ShortcutModifiers function;

  constexpr ShortcutModifiers unite(ShortcutModifiers o) const { return ShortcutModifiers(rawValue | o.rawValue); }
  constexpr ShortcutModifiers intersect(ShortcutModifiers o) const { return ShortcutModifiers(rawValue & o.rawValue); }
  constexpr ShortcutModifiers subtract(ShortcutModifiers o) const { return ShortcutModifiers(rawValue & ~o.rawValue); }
  // True when every flag of `o` is in this set (an empty `o` is always contained).
  constexpr bool contains(ShortcutModifiers o) const { return (rawValue & o.rawValue) == o.rawValue; }
  constexpr bool isSubset(ShortcutModifiers of) const { return (rawValue & ~of.rawValue) == 0; }
  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr void insert(ShortcutModifiers o) { rawValue |= o.rawValue; }
  constexpr void remove(ShortcutModifiers o) { rawValue &= ~o.rawValue; }

  constexpr ShortcutModifiers operator|(ShortcutModifiers o) const { return unite(o); }
  constexpr ShortcutModifiers operator&(ShortcutModifiers o) const { return intersect(o); }
  constexpr ShortcutModifiers operator-(ShortcutModifiers o) const { return subtract(o); }
  constexpr bool operator==(const ShortcutModifiers&) const = default;
};
inline constexpr ShortcutModifiers ShortcutModifiers::command{qint64(1)};
inline constexpr ShortcutModifiers ShortcutModifiers::control{qint64(2)};
inline constexpr ShortcutModifiers ShortcutModifiers::option{qint64(4)};
inline constexpr ShortcutModifiers ShortcutModifiers::shift{qint64(8)};
inline constexpr ShortcutModifiers ShortcutModifiers::function{qint64(16)};

using KeyCodeSet = QSet<quint16>;

struct ModifierKeyCodeMatchSpec {
  ShortcutModifiers modifier;
  QList<quint16> keyCodes;  // in ascending order
};

struct ModifierDisplaySpec {
  ShortcutModifiers flag;
  QString genericLabel;
  QList<QPair<quint16, QString>> keyLabels;  // per-key labels, in display order
};

struct ShortcutBinding {
  quint16 keyCode = 0;
  QString keyDisplay;
  ShortcutModifiers modifiers;
  ShortcutBindingKind kind = ShortcutBindingKind::disabled;
  std::optional<ShortcutPreset> preset;
  std::optional<KeyCodeSet> exactModifierKeyCodes;

  bool operator==(const ShortcutBinding&) const = default;
  bool isEnabled() const { return kind != ShortcutBindingKind::disabled; }

  static const ShortcutBinding& disabled();

  // Immutable tables, built once on first use (thread-safe).
  static const KeyCodeSet& modifierKeyCodes();
  static const QList<ModifierKeyCodeMatchSpec>& modifierKeyCodeMatchSpecs();
  static const QList<ModifierDisplaySpec>& modifierDisplaySpecs();
  static const QList<quint16>& modifierDisplayOrder();

  QString displayName() const;
  QString id() const;
  bool conflicts(const ShortcutBinding& other) const;

  static bool exactModifierKeyCodesMatch(const KeyCodeSet& heldModifierKeyCodes,
                                         const KeyCodeSet& exactModifierKeyCodes,
                                         ShortcutModifiers permittedAdditionalExactMatchModifiers);
  // The logical flags a set of held key codes gives (named apart from the `modifiers` field).
  static ShortcutModifiers modifiersFor(const KeyCodeSet& keyCodes);
  static QStringList modifierDisplayNames(ShortcutModifiers modifiers,
                                          const std::optional<KeyCodeSet>& exactModifierKeyCodes);
  static std::optional<QString> exactModifierDisplayLabel(quint16 keyCode);
  static std::optional<KeyCodeSet> normalizedExactModifierKeyCodes(const std::optional<KeyCodeSet>& keyCodes);
  static QList<quint16> orderedExactModifierKeyCodes(const KeyCodeSet& keyCodes);

  QJsonObject toJson() const;
  static std::optional<ShortcutBinding> fromJson(const QJsonObject& object, QString* error = nullptr);

 private:
  std::optional<KeyCodeSet> displayedExactModifierKeyCodes() const;
  bool firesWith(const KeyCodeSet& held) const;
};

size_t qHash(const ShortcutModifiers& modifiers, size_t seed = 0) noexcept;
size_t qHash(const ShortcutBinding& binding, size_t seed = 0) noexcept;

struct ShortcutConfiguration {
  ShortcutBinding hold;
  ShortcutBinding toggle;
  ShortcutBinding copyAgain;
  ShortcutModifiers permittedAdditionalExactMatchModifiers;

  bool operator==(const ShortcutConfiguration&) const = default;

  static const ShortcutConfiguration& disabled();
  static const ShortcutConfiguration& defaultConfiguration();

  const ShortcutBinding& binding(ShortcutRole role) const;
  QString summary() const;
  bool isDisabled() const;
  ShortcutConfiguration replacing(ShortcutRole role, const ShortcutBinding& binding) const;
  QList<QPair<ShortcutRole, ShortcutRole>> conflictingRoles() const;

  QJsonObject toJson() const;
  QByteArray toJsonData() const;  // compact UTF-8 JSON text of toJson()
  // None, with a reason in *error, when a required key is missing, a value has the wrong type
  // or a kind/preset text names no case.
  static std::optional<ShortcutConfiguration> fromJson(const QJsonObject& object, QString* error = nullptr);
  // The text form also refuses a number below INT64_MIN that Qt's parser would round onto it:
  // an object parsed elsewhere has already lost the difference.
  static std::optional<ShortcutConfiguration> fromJsonData(const QByteArray& data, QString* error = nullptr);
};

namespace ShortcutKeyNames {
const QHash<quint16, QString>& table();
QString name(quint16 keyCode);
}  // namespace ShortcutKeyNames
