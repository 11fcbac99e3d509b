#include "ui/kit/SettingsSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Each drawing works in a 24 × 24 box; the painter is scaled to the target rect.
using Drawing = std::function<void(QPainter&, const QColor&)>;

QPen strokePen(const QColor& color, qreal width = 2.0) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}


QPainterPath shieldOutline() {
  QPainterPath shield;
  shield.moveTo(12, 2.5);
  shield.lineTo(20, 5.5);
  shield.cubicTo(20, 13, 17, 18.5, 12, 21.5);
  shield.cubicTo(7, 18.5, 4, 13, 4, 5.5);
  shield.closeSubpath();
  return shield;
}

// A four-pointed star with concave sides.
void sparkle(QPainter& p, QPointF centre, qreal r, const QColor& color) {
  QPainterPath path;
  path.moveTo(centre + QPointF(0, -r));
  path.quadTo(centre, centre + QPointF(r, 0));
  path.quadTo(centre, centre + QPointF(0, r));
  path.quadTo(centre, centre + QPointF(-r, 0));
  path.quadTo(centre, centre + QPointF(0, -r));
  p.fillPath(path, color);
}

// A filled shape with a stroke cut out of it, so that what lies behind shows through the mark.
void fillCutting(QPainter& p, const QPainterPath& shape, const QPainterPath& mark, qreal width, const QColor& color) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  p.fillPath(shape.subtracted(stroker.createStroke(mark)), color);
}

void filledCircleWithCross(QPainter& p, const QColor& color) {
  QPainterPath disc;
  disc.addEllipse(QRectF(2, 2, 20, 20));
  QPainterPath cross;
  cross.moveTo(8.5, 8.5);
  cross.lineTo(15.5, 15.5);
  cross.moveTo(15.5, 8.5);
  cross.lineTo(8.5, 15.5);
  fillCutting(p, disc, cross, 2.2, color);
}

void openEye(QPainter& p, const QColor& color) {
  QPainterPath lids;
  lids.moveTo(1.5, 12);
  lids.quadTo(12, -1, 22.5, 12);
  lids.quadTo(12, 25, 1.5, 12);
  p.setPen(strokePen(color, 1.8));
  p.drawPath(lids);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
}

const std::vector<std::pair<QString, Drawing>>& table() {
  static const std::vector<std::pair<QString, Drawing>> drawings = {
      {QStringLiteral("xmark.circle.fill"), filledCircleWithCross},
      {QStringLiteral("checkmark"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2.4));
         p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
       }},
      {QStringLiteral("magnifyingglass"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c));
         p.drawEllipse(QRectF(4, 4, 12, 12));
         p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
       }},
      {QStringLiteral("info.circle"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawEllipse(QRectF(3, 3, 18, 18));
         p.setPen(strokePen(c, 2.2));
         p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
         p.drawPoint(QPointF(12, 7.5));
       }},
      {QStringLiteral("lock"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2));
         p.drawArc(QRectF(7.5, 3, 9, 10), 0, 180 * 16);
         p.drawLine(QPointF(7.5, 8), QPointF(7.5, 11));
         p.drawLine(QPointF(16.5, 8), QPointF(16.5, 11));
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
       }},
      {QStringLiteral("gearshape"),
       [](QPainter& p, const QColor& c) {
         // Eight teeth around a ring with a hole.
         p.setPen(strokePen(c, 1.8));
         for (int i = 0; i < 8; ++i) {
           const qreal a = i * std::numbers::pi / 4;
           p.drawLine(QPointF(12 + 6.7 * std::cos(a), 12 + 6.7 * std::sin(a)),
                      QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
         }
         p.drawEllipse(QPointF(12, 12), 6.7, 6.7);
         p.drawEllipse(QPointF(12, 12), 2.4, 2.4);
       }},
      {QStringLiteral("tray"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawPolyline(QPolygonF(
             {QPointF(3, 13), QPointF(8, 13), QPointF(9.5, 16), QPointF(14.5, 16), QPointF(16, 13), QPointF(21, 13)}));
         p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
       }},
      {QStringLiteral("square.grid.2x2"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         for (const qreal x : {4.0, 13.0})
           for (const qreal y : {4.0, 13.0}) p.drawRoundedRect(QRectF(x, y, 7, 7), 1.6, 1.6);
       }},
      {QStringLiteral("command"),
       [](QPainter& p, const QColor& c) {
         // Four loops joined by a square: the usual sign of a command key.
         p.setPen(strokePen(c, 1.8));
         p.drawRect(QRectF(9, 9, 6, 6));
         p.drawArc(QRectF(4, 4, 5, 5), 0, 270 * 16);
         p.drawArc(QRectF(15, 4, 5, 5), -90 * 16, 270 * 16);
         p.drawArc(QRectF(4, 15, 5, 5), 90 * 16, 270 * 16);
         p.drawArc(QRectF(15, 15, 5, 5), 180 * 16, 270 * 16);
       }},
      {QStringLiteral("waveform"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2));
         const qreal heights[] = {4, 10, 16, 8, 12, 6};
         for (int i = 0; i < 6; ++i) {
           const qreal x = 4.5 + i * 3;
           p.drawLine(QPointF(x, 12 - heights[i] / 2), QPointF(x, 12 + heights[i] / 2));
         }
       }},
      {QStringLiteral("text.book.closed"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
         p.drawLine(QPointF(8, 3), QPointF(8, 21));
         p.drawLine(QPointF(11, 8), QPointF(16, 8));
         p.drawLine(QPointF(11, 11.5), QPointF(16, 11.5));
       }},
      {QStringLiteral("sparkles"),
       [](QPainter& p, const QColor& c) {
         sparkle(p, QPointF(10, 13), 8, c);
         sparkle(p, QPointF(18, 6), 4, c);
         sparkle(p, QPointF(18.5, 18.5), 3, c);
       }},
      {QStringLiteral("text.cursor"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawLine(QPointF(12, 4), QPointF(12, 20));
         p.drawLine(QPointF(8.5, 4), QPointF(15.5, 4));
         p.drawLine(QPointF(8.5, 20), QPointF(15.5, 20));
       }},
      {QStringLiteral("clock.arrow.circlepath"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -300 * 16);
         p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(4.6, 12.5), QPointF(7.8, 10.6)}));
         p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
       }},
      {QStringLiteral("lock.shield"),
       [](QPainter& p, const QColor& c) {
         const QPainterPath shield = shieldOutline();
         p.setPen(strokePen(c, 1.8));
         p.drawPath(shield);
         p.drawArc(QRectF(9.8, 7.5, 4.4, 5), 0, 180 * 16);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(8.8, 10.2, 6.4, 5.3), 1, 1);
       }},
      {QStringLiteral("shield.lefthalf.filled"),
       [](QPainter& p, const QColor& c) {
         const QPainterPath shield = shieldOutline();
         p.setPen(strokePen(c, 1.8));
         p.drawPath(shield);
         QPainterPath left;
         left.addRect(QRectF(0, 0, 12, 24));
         p.fillPath(shield.intersected(left), c);
       }},
      {QStringLiteral("keyboard"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2.5, 2.5);
         p.setPen(strokePen(c, 2));
         for (const qreal x : {6.5, 10.0, 13.5, 17.0}) p.drawPoint(QPointF(x, 10));
         p.drawLine(QPointF(8, 14), QPointF(16, 14));
       }},
      {QStringLiteral("xmark"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2.6));
         p.drawLine(QPointF(6, 6), QPointF(18, 18));
         p.drawLine(QPointF(18, 6), QPointF(6, 18));
       }},
      {QStringLiteral("arrow.right"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2.2));
         p.drawLine(QPointF(4, 12), QPointF(19.5, 12));
         p.drawPolyline(QPolygonF({QPointF(13.5, 6), QPointF(19.5, 12), QPointF(13.5, 18)}));
       }},
      {QStringLiteral("trash"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
         p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(14.5, 6.5)}));
         p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7.2, 20.5), QPointF(16.8, 20.5), QPointF(18, 6.5)}));
         p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
         p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
       }},
      {QStringLiteral("person.crop.circle"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QRectF(8.5, 6, 7, 7));
         // The shoulders, clipped by the circle they sit in.
         QPainterPath circle;
         circle.addEllipse(QRectF(3.4, 3.4, 17.2, 17.2));
         QPainterPath shoulders;
         shoulders.addEllipse(QRectF(5, 14.5, 14, 11));
         p.drawPath(circle.intersected(shoulders));
       }},
      {QStringLiteral("doc.on.clipboard"),
       [](QPainter& p, const QColor& c) {
         // The board behind is cut where the sheet in front covers it, leaving a gap.
         QPainterPath outside;
         outside.addRect(QRectF(0, 0, 24, 24));
         QPainterPath sheet;
         sheet.addRoundedRect(QRectF(9.5, 8.5, 13, 15), 3, 3);
         p.save();
         p.setClipPath(outside.subtracted(sheet));
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(3, 4.5, 13, 16.5), 2.5, 2.5);
         p.drawRoundedRect(QRectF(6.5, 2.5, 6, 4), 1.5, 1.5);
         p.restore();
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(11, 10, 10, 12), 2, 2);
         p.drawLine(QPointF(13.5, 14), QPointF(18.5, 14));
         p.drawLine(QPointF(13.5, 17.5), QPointF(18.5, 17.5));
       }},
      {QStringLiteral("rectangle.on.rectangle"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawPolyline(QPolygonF({QPointF(3, 14), QPointF(3, 5.5), QPointF(5, 4), QPointF(16, 4)}));
         p.drawRoundedRect(QRectF(6.5, 8, 15, 11), 2.5, 2.5);
       }},
      {QStringLiteral("play.fill"),
       [](QPainter& p, const QColor& c) {
         QPainterPath triangle;
         triangle.moveTo(7, 4.5);
         triangle.lineTo(19.5, 12);
         triangle.lineTo(7, 19.5);
         triangle.closeSubpath();
         p.setPen(strokePen(c, 1.5));
         p.setBrush(c);
         p.drawPath(triangle);
       }},
      {QStringLiteral("checkmark.seal"),
       [](QPainter& p, const QColor& c) {
         // A twelve-pointed rosette with a tick: a list of things that are in order.
         QPolygonF seal;
         for (int i = 0; i < 24; ++i) {
           const qreal angle = i * std::numbers::pi / 12 - std::numbers::pi / 2;
           const qreal r = i % 2 == 0 ? 9.5 : 8;
           seal << QPointF(12 + r * std::cos(angle), 12 + r * std::sin(angle));
         }
         p.setPen(strokePen(c, 1.7));
         p.drawPolygon(seal);
         p.setPen(strokePen(c, 2));
         p.drawPolyline(QPolygonF({QPointF(8.5, 12.3), QPointF(11, 14.8), QPointF(15.8, 9.5)}));
       }},
      {QStringLiteral("key"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawEllipse(QRectF(3, 8, 8, 8));
         p.drawLine(QPointF(11, 12), QPointF(21, 12));
         p.drawLine(QPointF(17, 12), QPointF(17, 15.5));
         p.drawLine(QPointF(20, 12), QPointF(20, 15));
       }},
      {QStringLiteral("app.badge"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(3.5, 5.5, 15, 15), 4, 4);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QRectF(15, 2, 7, 7));
       }},
      {QStringLiteral("chevron.right"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2.6));
         p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
       }},
      {QStringLiteral("server"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(3.5, 4, 17, 7), 2, 2);
         p.drawRoundedRect(QRectF(3.5, 13, 17, 7), 2, 2);
         p.setPen(strokePen(c, 2.2));
         p.drawPoint(QPointF(7, 7.5));
         p.drawPoint(QPointF(7, 16.5));
       }},
      {QStringLiteral("eye"), [](QPainter& p, const QColor& c) { openEye(p, c); }},
      {QStringLiteral("eye.slash"),
       [](QPainter& p, const QColor& c) {
         // The eye is cut back around the slash so that the two read apart at small sizes.
         QPainterPath slash;
         slash.moveTo(4, 3);
         slash.lineTo(20, 21);
         QPainterPathStroker band;
         band.setWidth(4.6);
         band.setCapStyle(Qt::RoundCap);
         QPainterPath whole;
         whole.addRect(QRectF(0, 0, 24, 24));
         p.save();
         p.setClipPath(whole.subtracted(band.createStroke(slash)), Qt::IntersectClip);
         openEye(p, c);
         p.restore();
         p.setPen(strokePen(c, 1.8));
         p.drawPath(slash);
       }},
      {QStringLiteral("clock"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawEllipse(QRectF(3, 3, 18, 18));
         p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14.5)}));
       }},
      {QStringLiteral("doc.on.doc"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(8.5, 7.5, 11, 13.5), 2, 2);
         p.drawPolyline(QPolygonF({QPointF(5, 16.5), QPointF(5, 5), QPointF(6.5, 3.5), QPointF(15, 3.5)}));
       }},
      {QStringLiteral("power"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2));
         p.drawArc(QRectF(4, 5, 16, 16), 125 * 16, 290 * 16);
         p.drawLine(QPointF(12, 3), QPointF(12, 12));
       }},
      {QStringLiteral("shield"),
       [](QPainter& p, const QColor& c) {
         const QPainterPath shield = shieldOutline();
         p.setPen(strokePen(c, 1.8));
         p.drawPath(shield);
       }},
      {QStringLiteral("mic.fill"),
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(8.5, 2, 7, 12.5), 3.5, 3.5);
         p.setPen(strokePen(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(5, 6.5, 14, 11.5), 180 * 16, 180 * 16);
         p.drawLine(QPointF(12, 18), QPointF(12, 21.5));
       }},
      {QStringLiteral("lock.shield.fill"),
       [](QPainter& p, const QColor& c) {
         // The lock is cut out of the filled shield.
         QPainterPath lock;
         lock.addRoundedRect(QRectF(8.8, 10.6, 6.4, 5.2), 1, 1);
         QPainterPath shackle;
         shackle.moveTo(10, 10.6);
         shackle.arcTo(QRectF(10, 7.4, 4, 5), 180, -180);
         shackle.lineTo(14, 10.6);
         QPainterPathStroker stroker;
         stroker.setWidth(1.6);
         p.fillPath(shieldOutline().subtracted(lock.united(stroker.createStroke(shackle))), c);
       }},
      {QStringLiteral("text.bubble"),
       [](QPainter& p, const QColor& c) {
         QPainterPath bubble;
         bubble.addRoundedRect(QRectF(2.5, 3.5, 19, 13.5), 3.5, 3.5);
         QPainterPath tail;
         tail.moveTo(6.5, 16);
         tail.lineTo(6.5, 21);
         tail.lineTo(12, 16);
         tail.closeSubpath();
         p.setPen(strokePen(c, 1.8));
         p.drawPath(bubble.united(tail).simplified());
         p.drawLine(QPointF(7, 8.5), QPointF(17, 8.5));
         p.drawLine(QPointF(7, 12), QPointF(14, 12));
       }},
      {QStringLiteral("wand.and.stars"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2));
         p.drawLine(QPointF(3.5, 20.5), QPointF(14, 10));
         sparkle(p, QPointF(18, 6), 4, c);
         sparkle(p, QPointF(9, 4.5), 2.5, c);
         sparkle(p, QPointF(19.5, 15.5), 2.5, c);
       }},
      {QStringLiteral("checkmark.circle.fill"),
       [](QPainter& p, const QColor& c) {
         QPainterPath disc;
         disc.addEllipse(QRectF(2, 2, 20, 20));
         QPainterPath tick;
         tick.moveTo(7.5, 12.5);
         tick.lineTo(10.5, 15.5);
         tick.lineTo(16.5, 9);
         fillCutting(p, disc, tick, 2.2, c);
       }},
      {QStringLiteral("rectangle.on.rectangle.angled"),
       [](QPainter& p, const QColor& c) {
         // The front card is tilted; the one behind stops short of it, leaving a gap.
         QTransform tilt;
         tilt.translate(14.5, 10.5);
         tilt.rotate(-12);
         QPainterPath front;
         front.addRoundedRect(QRectF(-6.5, -5, 13, 10), 2.5, 2.5);
         front = tilt.map(front);
         QPainterPath gap;
         gap.addRect(QRectF(0, 0, 24, 24));
         QPainterPathStroker around;
         around.setWidth(4);
         p.save();
         p.setClipPath(gap.subtracted(front.united(around.createStroke(front))));
         p.setPen(strokePen(c, 1.8));
         p.drawRoundedRect(QRectF(2.5, 9.5, 13, 10), 2.5, 2.5);
         p.restore();
         p.setPen(strokePen(c, 1.8));
         p.drawPath(front);
       }},
      {QStringLiteral("arrow.up.right"),
       [](QPainter& p, const QColor& c) {
         p.setPen(strokePen(c, 2));
         p.drawLine(QPointF(6, 18), QPointF(18, 6));
         p.drawPolyline(QPolygonF({QPointF(8.5, 6), QPointF(18, 6), QPointF(18, 15.5)}));
       }},
  };
  return drawings;
}

const Drawing* find(const QString& name) {
  for (const auto& [key, drawing] : table())
    if (key == name) return &drawing;
  return nullptr;
}

}  // namespace

namespace SettingsSymbols {

QStringList names() {
  QStringList list;
  for (const auto& entry : table()) list.append(entry.first);
  return list;
}

bool contains(const QString& name) { return find(name) != nullptr; }

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) {
  const Drawing* drawing = find(name);
  if (!drawing || rect.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 24.0, rect.height() / 24.0);
  (*drawing)(painter, color);
  painter.restore();
}

QIcon icon(const QString& name, const QColor& color, int size) {
  QIcon result;
  for (const qreal ratio : {1.0, 2.0}) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), color);
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace SettingsSymbols
