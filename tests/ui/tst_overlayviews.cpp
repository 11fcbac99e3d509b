#include <QDir>
#include <QPainter>
#include <QTest>
#include <memory>

#include "fakes/VirtualScheduler.h"
#include "ui/kit/OverlayMetrics.h"
#include "ui/overlay/CapsuleOverlay.h"
#include "ui/overlay/CardOverlay.h"

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(OverlayStyle)
Q_DECLARE_METATYPE(OverlayPhase)

namespace {

QPalette schemePalette(bool dark) {
  QPalette p;
  p.setColor(QPalette::Window, dark ? QColor(0x24, 0x24, 0x24) : QColor(0xf4, 0xf4, 0xf4));
  p.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
  return p;
}

QString shotPath(const QString& name) {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/tests/ui/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

QString styleName(OverlayStyle style) {
  return style == OverlayStyle::card ? QStringLiteral("card") : QStringLiteral("capsule");
}

const char* phaseName(OverlayPhase phase) {
  switch (phase) {
    case OverlayPhase::listening: return "listening";
    case OverlayPhase::processing: return "processing";
    case OverlayPhase::done: return "done";
    case OverlayPhase::error: return "error";
  }
  return "";
}

bool close(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// One overlay view on a virtual clock, its entrance already played out.
struct Fixture {
  VirtualScheduler scheduler;
  std::unique_ptr<OverlayView> view;
  OverlayState state;

  Fixture(OverlayStyle style, bool dark, bool compositing = true) {
    if (style == OverlayStyle::card)
      view = std::make_unique<CardOverlay>(scheduler);
    else
      view = std::make_unique<CapsuleOverlay>(scheduler);
    view->setPalette(schemePalette(dark));
    view->resize(OverlayMetrics::panelSize(style));
    view->setCompositing(compositing);
    // A clock that starts a caret step: the caret is on for the first 530 ms.
    view->setReferenceClock(ReferenceClock(-std::chrono::duration_cast<std::chrono::milliseconds>(
                                               scheduler.now().time_since_epoch()).count()));
    state.style = style;
  }

  void apply(bool settle = true) {
    view->setState(state);
    if (settle) scheduler.advance(1060ms);  // entrance over, caret on again
  }

  QImage grab() { return view->grab().toImage(); }
  CardOverlay& card() { return static_cast<CardOverlay&>(*view); }
  CapsuleOverlay& capsule() { return static_cast<CapsuleOverlay&>(*view); }
};

OverlayState dictation(OverlayStyle style, OverlayPhase phase, Scheduler& scheduler) {
  OverlayState s;
  s.style = style;
  s.phase = phase;
  s.recordingStartedAt = scheduler.now() - 7s;
  s.activeProfile = ContextProfile::terminal;
  s.isGenerateSession = phase != OverlayPhase::error;
  if (phase == OverlayPhase::processing) s.aiProcessing = AIProcessing::generate;
  if (phase == OverlayPhase::done) s.cleanedText = QStringLiteral("Deploy the branch to staging.");
  RunningApplication app;
  app.pid = 31;
  app.localizedName = QStringLiteral("terminal");
  s.targetApp = app;
  for (int i = 0; i < 72; ++i) s.levels << float(0.1 + 0.8 * std::abs(std::sin(i * 0.7)));
  s.level = s.levels.last();
  return s;
}

}  // namespace

class TestOverlayViews : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void shots_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::addColumn<OverlayPhase>("phase");
    QTest::addColumn<bool>("dark");
    for (OverlayStyle style : {OverlayStyle::capsule, OverlayStyle::card})
      for (OverlayPhase phase :
           {OverlayPhase::listening, OverlayPhase::processing, OverlayPhase::done, OverlayPhase::error})
        for (bool dark : {false, true})
          QTest::addRow("%s-%s-%s", qPrintable(styleName(style)), phaseName(phase), dark ? "dark" : "light")
              << style << phase << dark;
  }

  // Every style in every phase, light and dark, saved for a person to look at; the dot shows
  // the phase's colour of that appearance.
  void shots() {
    QFETCH(OverlayStyle, style);
    QFETCH(OverlayPhase, phase);
    QFETCH(bool, dark);
    Fixture f(style, dark);
    f.state = dictation(style, phase, f.scheduler);
    f.apply();
    const QImage image = f.grab();
    QVERIFY(image.save(shotPath(QStringLiteral("overlay-%1-%2-%3")
                                    .arg(styleName(style), QLatin1String(phaseName(phase)),
                                         QLatin1String(dark ? "dark" : "light")))));
    QCOMPARE(image.size() / image.devicePixelRatio(), OverlayMetrics::panelSize(style));

    const QPoint dot = style == OverlayStyle::card ? f.card().lastLayout().dot.center().toPoint()
                                                   : QPoint(30 + 15 + 18 + 9 + 3, 30 + 27);
    const QColor expected = SettingsTheme::color(overlayDotColor(phase), dark);
    QVERIFY2(close(image.pixelColor(dot), expected),
             qPrintable(image.pixelColor(dot).name() + QStringLiteral(" vs ") + expected.name()));

    // The surface is the window colour at 0.8 over its own shadow: translucent, not clear.
    const QColor surface = image.pixelColor(image.width() - 30 - 60, 30 + 4);
    QVERIFY2(surface.alphaF() > 0.79 && surface.alphaF() < 0.95, qPrintable(QString::number(surface.alphaF())));
    // The margin outside the shadow's reach is empty.
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
  }

  // The capsule marks an error with a red ring on the icon; the card never does.
  void errorRing_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::addColumn<bool>("ring");
    QTest::newRow("capsule") << OverlayStyle::capsule << true;
    QTest::newRow("card") << OverlayStyle::card << false;
  }

  void errorRing() {
    QFETCH(OverlayStyle, style);
    QFETCH(bool, ring);
    Fixture f(style, false);
    f.state = dictation(style, OverlayPhase::error, f.scheduler);
    f.state.targetApp.reset();
    f.apply();
    // The middle of the icon's top edge.
    const QPoint edge = style == OverlayStyle::card ? QPoint(30 + 14 + 9, int(f.card().lastLayout().header.center().y()) - 9)
                                                    : QPoint(30 + 15 + 9, 30 + 27 - 9);
    const QColor pixel = f.grab().pixelColor(edge);
    QCOMPARE(pixel.red() > 200 && pixel.green() < 150, ring);
  }

  // A text longer than the line keeps its end: the head gives way to an ellipsis.
  void headTruncation_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::newRow("capsule") << OverlayStyle::capsule;
    QTest::newRow("card") << OverlayStyle::card;
  }

  void headTruncation() {
    QFETCH(OverlayStyle, style);
    Fixture f(style, false);
    f.state = dictation(style, OverlayPhase::listening, f.scheduler);
    f.state.finalizedText = QStringLiteral(
        "so the first thing we need to talk about today is the long list of open questions about the release");
    f.apply();
    f.grab().save(shotPath(QStringLiteral("overlay-%1-long-text").arg(styleName(style))));
    const QString drawn = style == OverlayStyle::card ? f.card().lastLayout().drawnText : f.capsule().drawnText();
    QVERIFY2(drawn.startsWith(QChar(0x2026)), qPrintable(drawn));
    QVERIFY(drawn.endsWith(QStringLiteral("about the release")));
  }

  // A dictated line break shows as a space on the one line, not as words run together.
  void lineBreakShowsAsSpace_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::newRow("capsule") << OverlayStyle::capsule;
    QTest::newRow("card") << OverlayStyle::card;
  }

  void lineBreakShowsAsSpace() {
    QFETCH(OverlayStyle, style);
    Fixture f(style, false);
    f.state = dictation(style, OverlayPhase::listening, f.scheduler);
    f.state.cleanedText = QStringLiteral("Dear team,\n\nthe build");
    f.apply();
    f.grab().save(shotPath(QStringLiteral("overlay-%1-line-break").arg(styleName(style))));
    const QString drawn = style == OverlayStyle::card ? f.card().lastLayout().drawnText : f.capsule().drawnText();
    QCOMPARE(drawn, QStringLiteral("Dear team, the build"));
  }

  void capsuleTextLine() {
    Fixture f(OverlayStyle::capsule, false);
    f.state = dictation(OverlayStyle::capsule, OverlayPhase::listening, f.scheduler);
    f.apply();
    f.grab();
    // Icon 18, dot 6, meter 44, three gaps of 9, from a 15 pt inset: the text starts 110 pt in;
    // it ends 9 pt before the timer, which ends 16 pt before the surface's edge.
    QCOMPARE(f.capsule().textArea().left(), 30.0 + 110);
    QVERIFY(f.capsule().textArea().right() < 30 + 380 - 16 - 9 - 20);
    QCOMPARE(f.capsule().drawnText(), QStringLiteral("Speak now…"));
  }

  void cardBadges() {
    Fixture f(OverlayStyle::card, false);
    f.state = dictation(OverlayStyle::card, OverlayPhase::listening, f.scheduler);
    f.apply();
    f.grab();
    CardOverlay::Layout layout = f.card().lastLayout();
    QVERIFY(!layout.profileBadge.isEmpty() && !layout.dictationBadge.isEmpty());
    QCOMPARE(layout.profileBadge.left(), layout.name.right() + 7);
    QCOMPARE(layout.dictationBadge.left(), layout.profileBadge.right() + 7);
    QCOMPARE(layout.header.height(), 18.0);
    QCOMPARE(layout.meter.height(), 24.0);
    QCOMPARE(layout.meter.top(), layout.header.bottom() + 8);
    QCOMPARE(layout.textRow.top(), layout.meter.bottom() + 8);
    QCOMPARE(layout.header.left(), 30.0 + 14);
    QCOMPARE(layout.stateWord.right(), 30.0 + 360 - 14);

    // Generic: no profile badge, the dictation badge follows the name.
    f.state.activeProfile = ContextProfile::generic;
    f.apply();
    f.grab().save(shotPath(QStringLiteral("overlay-card-generic-gen")));
    layout = f.card().lastLayout();
    QVERIFY(layout.profileBadge.isEmpty());
    QCOMPARE(layout.dictationBadge.left(), layout.name.right() + 7);
  }

  // A long application name stays on one line and leaves the flexible space its 6 pt.
  void cardLongName() {
    Fixture f(OverlayStyle::card, true);
    f.state = dictation(OverlayStyle::card, OverlayPhase::processing, f.scheduler);
    f.state.targetApp->localizedName = QStringLiteral("A Very Long Application Name That Goes On And On Forever");
    f.apply();
    f.grab().save(shotPath(QStringLiteral("overlay-card-long-name-dark")));
    const CardOverlay::Layout& layout = f.card().lastLayout();
    QVERIFY(layout.drawnName.endsWith(QChar(0x2026)));
    QVERIFY2(layout.dot.left() - layout.dictationBadge.right() >= 7 + 6 + 7 - 1e-9,
             qPrintable(QString::number(layout.dot.left() - layout.dictationBadge.right())));
  }

  // The caret follows the placeholder while listening, blinks with the clock's 0.53 s steps
  // and goes as soon as the phase leaves listening.
  void cardCaret() {
    Fixture f(OverlayStyle::card, false);
    f.state = dictation(OverlayStyle::card, OverlayPhase::listening, f.scheduler);
    f.state.levels.clear();
    f.apply();
    QImage on = f.grab();
    CardOverlay::Layout layout = f.card().lastLayout();
    QCOMPARE(layout.drawnText, QStringLiteral("Speak now…"));
    QVERIFY(layout.caretDrawn);
    QCOMPARE(layout.caret.left(), layout.text.right() + 3);
    const QPoint caret = layout.caret.center().toPoint();
    on.save(shotPath(QStringLiteral("overlay-card-caret-on")));

    f.scheduler.advance(530ms);
    const QImage off = f.grab();
    QVERIFY(!f.card().lastLayout().caretDrawn);
    QVERIFY(off.pixelColor(caret) != on.pixelColor(caret));
    QVERIFY(on.pixelColor(caret).blue() - on.pixelColor(caret).red() > off.pixelColor(caret).blue() - off.pixelColor(caret).red());

    f.state.phase = OverlayPhase::processing;
    f.apply(false);
    f.scheduler.advance(530ms);
    f.grab();
    QVERIFY(!f.card().lastLayout().caretDrawn);
    QVERIFY(f.card().lastLayout().caret.isEmpty());
  }

  // With a compositor a new recording start plays the entrance from nothing; without one the
  // surface is opaque and there at once.
  void entranceAndOpaqueSurface() {
    Fixture translucent(OverlayStyle::capsule, false, true);
    translucent.state = dictation(OverlayStyle::capsule, OverlayPhase::listening, translucent.scheduler);
    translucent.apply(false);
    const QPoint middle(220, 57);
    QCOMPARE(translucent.grab().pixelColor(middle).alpha(), 0);
    translucent.scheduler.advance(1s);
    QVERIFY(translucent.grab().pixelColor(middle).alpha() > 150);

    Fixture opaque(OverlayStyle::capsule, false, false);
    opaque.state = dictation(OverlayStyle::capsule, OverlayPhase::listening, opaque.scheduler);
    opaque.apply(false);
    const QImage image = opaque.grab();
    image.save(shotPath(QStringLiteral("overlay-capsule-no-compositor")));
    QCOMPARE(image.pixelColor(220, 34).alpha(), 255);
    QCOMPARE(image.pixelColor(220, 30 + 54 + 8).alpha(), 0);  // no shadow below the surface
  }

  // A new level repaints only the meter; what that partial paint leaves equals a full paint.
  void levelRepaintsTheMeterAlone_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::newRow("capsule") << OverlayStyle::capsule;
    QTest::newRow("card") << OverlayStyle::card;
  }

  void levelRepaintsTheMeterAlone() {
    QFETCH(OverlayStyle, style);
    Fixture f(style, false);
    f.state = dictation(style, OverlayPhase::listening, f.scheduler);
    f.apply();
    QImage image = f.grab();
    f.state.levels.removeFirst();
    f.state.levels << 1.0f;
    f.apply(false);
    const QRegion meter = style == OverlayStyle::card ? QRegion(f.card().lastLayout().meter.toAlignedRect())
                                                      : QRegion(30 + 15 + 18 + 9 + 6 + 9, 30 + 15, 44, 24);
    {
      QPainter clear(&image);
      clear.setCompositionMode(QPainter::CompositionMode_Clear);
      for (const QRect& r : meter) clear.fillRect(r.adjusted(-1, -1, 1, 1), Qt::transparent);
    }
    const QRect repainted = meter.boundingRect().adjusted(-1, -1, 1, 1);
    f.view->render(&image, repainted.topLeft(), QRegion(repainted));
    const QImage full = f.grab();
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), full.convertToFormat(QImage::Format_ARGB32));
  }

  // A new palette (the desktop switching to dark) recolours the overlay at the next paint.
  void recoloursOnPaletteChange() {
    Fixture f(OverlayStyle::capsule, false, false);
    f.state = dictation(OverlayStyle::capsule, OverlayPhase::done, f.scheduler);
    f.apply();
    const QPoint probe(360, 34);
    QVERIFY(close(f.grab().pixelColor(probe), SettingsTheme::color(SettingsColor::window, false), 3));
    f.view->setPalette(schemePalette(true));
    QVERIFY(close(f.grab().pixelColor(probe), SettingsTheme::color(SettingsColor::window, true), 3));
  }
};

QTEST_MAIN(TestOverlayViews)
#include "tst_overlayviews.moc"
