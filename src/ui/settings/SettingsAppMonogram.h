#pragma once
// The colour of the round monogram that stands for an application in the history list: a
// fixed colour for a few well-known applications, otherwise one of five palette colours
// picked from the name, the same one for a name in every run of the app.
#include <QColor>
#include <QString>

#include <optional>

#include "ui/kit/SettingsTheme.h"

class QWidget;

namespace SettingsAppMonogram {

// Either a palette token, which follows the appearance, or a fixed opaque sRGB colour.
struct Tint {
  std::optional<SettingsColor> token;
  QColor fixed;

  QColor color(bool dark) const;
  QColor color(const QWidget* widget) const;
  bool operator==(const Tint& other) const { return token == other.token && fixed == other.fixed; }
};

Tint tint(const QString& name);

// A 32-bit FNV-1a hash over the name's UTF-16 code units. Unlike qHash it is not seeded per
// process, so a name keeps its fallback colour from one launch to the next.
quint32 stableHash(const QString& name);

}  // namespace SettingsAppMonogram
