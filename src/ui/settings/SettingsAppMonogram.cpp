#include "ui/settings/SettingsAppMonogram.h"

#include <QWidget>

#include <array>

#include "core/platform/Text.h"

namespace {

using SettingsAppMonogram::Tint;

Tint token(SettingsColor color) { return Tint{color, {}}; }
Tint rgb(float r, float g, float b) { return Tint{std::nullopt, QColor::fromRgbF(r, g, b)}; }

struct Keyword {
  const char16_t* word;
  Tint tint;
};

// Tested in this order: the first keyword the name contains decides.
const std::array<Keyword, 9>& keywords() {
  static const std::array<Keyword, 9> table{{
      {u"slack", rgb(0.36f, 0.18f, 0.35f)},
      {u"notion", rgb(0.10f, 0.10f, 0.11f)},
      {u"mail", token(SettingsColor::blue)},
      {u"messages", token(SettingsColor::green)},
      {u"cursor", rgb(0.15f, 0.15f, 0.17f)},
      {u"xcode", rgb(0.10f, 0.43f, 0.94f)},
      {u"terminal", rgb(0.20f, 0.22f, 0.25f)},
      {u"notes", token(SettingsColor::amber)},
      {u"discord", rgb(0.35f, 0.39f, 0.94f)},
  }};
  return table;
}

const std::array<Tint, 5>& fallbacks() {
  static const std::array<Tint, 5> table{token(SettingsColor::accent), token(SettingsColor::blue),
                                         token(SettingsColor::violet), token(SettingsColor::amber),
                                         rgb(0.84f, 0.32f, 0.45f)};
  return table;
}

}  // namespace

namespace SettingsAppMonogram {

QColor Tint::color(bool dark) const { return token ? SettingsTheme::color(*token, dark) : fixed; }

QColor Tint::color(const QWidget* widget) const { return token ? SettingsTheme::color(*token, widget) : fixed; }

quint32 stableHash(const QString& name) {
  quint32 hash = 2166136261u;
  for (const QChar unit : name) {
    hash ^= unit.unicode();
    hash *= 16777619u;
  }
  return hash;
}

Tint tint(const QString& name) {
  const QString lowered = Text::toLower(name);
  for (const Keyword& keyword : keywords())
    if (lowered.contains(QStringView(keyword.word))) return keyword.tint;
  // The name as stored, not lowered: "Foo" and "foo" may differ.
  return fallbacks()[stableHash(name) % fallbacks().size()];
}

}  // namespace SettingsAppMonogram
