#pragma once
// When a model property counts as changed. Text compares by canonical equivalence wherever it
// appears (alone, in lists, maps and records), floats by IEEE-754 (a NaN is never equal, so
// writing one always announces), optional values are equal when both are none or both hold
// equal values. assign() stores the new value in every case and emits the signal only when
// it differs, so a canonically equal text still replaces the stored form.
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

#include "core/model/DictationRecord.h"
#include "core/pipeline/AIProvider.h"
#include "core/pipeline/Personalization.h"
#include "core/platform/Text.h"
#include "core/platform/Workspace.h"
#include "core/shortcuts/ShortcutModels.h"

class TaskHandle;

namespace ModelEquality {

inline bool same(const QString& a, const QString& b) { return Text::canonicallyEqual(a, b); }
inline bool same(float a, float b) { return a == b; }

template <typename T>
bool same(const T& a, const T& b);
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
bool same(const QList<T>& a, const QList<T>& b);
template <typename K, typename V>
bool same(const QMap<K, V>& a, const QMap<K, V>& b);

inline bool same(const WordReplacement& a, const WordReplacement& b) {
  return same(a.id, b.id) && same(a.heard, b.heard) && same(a.replacement, b.replacement);
}
inline bool same(const AIProviderConfig& a, const AIProviderConfig& b) {
  return same(a.endpoint, b.endpoint) && same(a.model, b.model);
}
inline bool same(const DictationRecord& a, const DictationRecord& b) {
  return a.id == b.id && a.date == b.date && same(a.appName, b.appName) && same(a.text, b.text) && same(a.raw, b.raw);
}
inline bool same(const ShortcutBinding& a, const ShortcutBinding& b) {
  return a.keyCode == b.keyCode && same(a.keyDisplay, b.keyDisplay) && a.modifiers == b.modifiers && a.kind == b.kind &&
         a.preset == b.preset && a.exactModifierKeyCodes == b.exactModifierKeyCodes;
}
inline bool same(const ShortcutConfiguration& a, const ShortcutConfiguration& b) {
  return same(a.hold, b.hold) && same(a.toggle, b.toggle) && same(a.copyAgain, b.copyAgain) &&
         a.permittedAdditionalExactMatchModifiers == b.permittedAdditionalExactMatchModifiers;
}
// The platform's identity of an application (its process), not its names.
inline bool same(const RunningApplication& a, const RunningApplication& b) { return a == b; }

template <typename T>
bool same(const T& a, const T& b) {
  return a == b;
}

template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return same(*a, *b);
}

template <typename T>
bool same(const QList<T>& a, const QList<T>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

template <typename K, typename V>
bool same(const QMap<K, V>& a, const QMap<K, V>& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib) {
    if (!same(ia.key(), ib.key()) || !same(ia.value(), ib.value())) return false;
  }
  return true;
}

// Stores value in field; emits (owner->*signal)() when the two differ.
template <typename T, typename Owner>
void assign(T& field, T value, Owner* owner, void (Owner::*signal)()) {
  const bool changed = !same(field, value);
  field = std::move(value);
  if (changed) (owner->*signal)();
}

// Stores value and always emits: for the properties whose type has no equality.
template <typename T, typename Owner>
void assignAlways(T& field, T value, Owner* owner, void (Owner::*signal)()) {
  field = std::move(value);
  (owner->*signal)();
}

}  // namespace ModelEquality
