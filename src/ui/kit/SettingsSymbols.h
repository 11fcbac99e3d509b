#pragma once
// The monochrome symbols the app draws itself, by name. Each is a small vector drawing in one
// colour, tinted when painted, so it looks the same on every desktop theme.
#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace SettingsSymbols {

// Every name the table knows, in the table's order.
QStringList names();
bool contains(const QString& name);
// Draws the symbol into rect, in the given colour; an unknown name draws nothing.
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
// The symbol as an icon of size × size device-independent pixels.
QIcon icon(const QString& name, const QColor& color, int size);

}  // namespace SettingsSymbols
