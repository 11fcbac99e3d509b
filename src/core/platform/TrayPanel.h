#pragma once
// What the desktop's tray tells about the panel it sits on, as far as it can be read: the
// colour the panel wants its icons drawn in, and the colour behind its icons. Either may be
// unknown (no tray of that kind, or one that publishes nothing).
#include <QColor>
#include <optional>

struct TrayPanel {
  std::optional<QColor> foreground;
  std::optional<QColor> background;

  bool operator==(const TrayPanel& other) const = default;
};
