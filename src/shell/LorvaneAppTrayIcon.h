#pragma once
// The tray icon's image: the brand mark, red while recording, otherwise in a colour that reads
// on the panel. A status-notifier host is also handed the one-colour mark by its theme name
// (when the installed theme has it), which such hosts draw in the panel's own text colour.
#include <QColor>
#include <QIcon>
#include <QString>

#include "core/platform/TrayPanel.h"

namespace LorvaneTrayIcon {

// The theme name of the one-colour mark that panels tint.
inline const QString symbolicName = QStringLiteral("lorvane-symbolic");
inline constexpr QColor recordingRed{0xFF, 0x3B, 0x30};

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b);

// The idle mark's colour: the panel's published icon colour; else, over a known background,
// the palette's text colour while it stands out from it (3 : 1, as for any graphic) and
// otherwise near-white or near-black, whichever stands out more; else the palette's text colour.
QColor idleColor(const TrayPanel& panel, const QColor& paletteText);

// The icon at 1x, 2x and 3x. The idle one is a mask, and carries `symbolicName` as its name
// when `themeHasSymbolic`; the recording one is red and has no name, so that no host repaints it.
QIcon icon(bool recording, const TrayPanel& panel, const QColor& paletteText, bool themeHasSymbolic);

}  // namespace LorvaneTrayIcon
