#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "support/ModelFixture.h"
#include "ui/kit/OverlayMetrics.h"
#include "ui/overlay/CapsuleOverlay.h"
#include "ui/overlay/CardOverlay.h"
#include "ui/overlay/HUDController.h"
#include "ui/overlay/HUDView.h"
#include "ui/overlay/OverlaySurface.h"

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

struct Fixture {
  ModelFixture models;
  AppModel& model = models.build();
  VirtualScheduler& scheduler = *models.scheduler;
  bool compositorRunning = true;
  int probes = 0;
  HUDController controller{scheduler, [this] {
                             ++probes;
                             return compositorRunning;
                           }};

  QWidget* panel() const { return controller.panel(); }
  OverlayView* overlay() const { return controller.view() ? controller.view()->overlay() : nullptr; }

  // A dictation that has started listening, as the model sets it before it shows the overlay.
  void startListening() {
    model.setIsRecording(true);
    model.setRecordingStartedAt(scheduler.now());
    model.setOverlayPhase(OverlayPhase::listening);
  }

  QPoint expectedOrigin(OverlayStyle style) const {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = OverlayMetrics::panelSize(style);
    return QPoint(area.x() + (area.width() - size.width()) / 2, area.bottom() + 1 - 24 - size.height());
  }

  // Lets every pending fade and wake-up run out; true when nothing of the overlay is left
  // queued on the clock afterwards.
  bool settlesIdle() {
    scheduler.advance(2s);
    scheduler.advance(10s);
    return scheduler.pendingCount() == 0;
  }
};

}  // namespace

class TestHUDController : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The offscreen platform has no window opacity and no stacking; it says so at every call.
  void initTestCase() {
    static QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
      if (message.startsWith(QLatin1String("This plugin does not support"))) return;
      if (previous) previous(type, context, message);
    });
  }

  void newControllerHasNothing() {
    Fixture f;
    QVERIFY(!f.controller.panel());
    QVERIFY(!f.controller.model());
    QVERIFY(!f.controller.builtStyle());
    f.controller.hide();
    QVERIFY(!f.controller.panel());
    QCOMPARE(f.scheduler.pendingCount(), 0);
  }

  // The first show builds a capsule panel at the bottom centre and fades it in over 0.16 s
  // without taking focus or clicks.
  void firstShow() {
    Fixture f;
    f.startListening();
    f.controller.show(f.model);
    QWidget* panel = f.panel();
    QVERIFY(panel);
    QCOMPARE(f.controller.model().data(), &f.model);
    QCOMPARE(f.controller.builtStyle(), std::optional(OverlayStyle::capsule));
    QCOMPARE(panel->size(), QSize(440, 114));
    QCOMPARE(panel->pos(), f.expectedOrigin(OverlayStyle::capsule));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->windowOpacity(), 0.0);

    const Qt::WindowFlags flags = panel->windowFlags();
    for (Qt::WindowType flag : {Qt::BypassWindowManagerHint, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput})
      QVERIFY2(flags.testFlag(flag), qPrintable(QString::number(int(flag), 16)));
    QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!panel->isActiveWindow());

    f.scheduler.advance(80ms);
    QVERIFY(panel->windowOpacity() > 0.2 && panel->windowOpacity() < 0.8);
    f.scheduler.advance(100ms);
    QCOMPARE(panel->windowOpacity(), 1.0);
    QVERIFY(!f.controller.isFading());
  }

  // A show while shown snaps the panel to transparent, fades it in again and places it anew.
  void showWhileShown() {
    Fixture f;
    f.controller.show(f.model);
    f.scheduler.advance(300ms);
    QPointer<HUDView> view = f.controller.view();
    f.panel()->move(5, 5);
    f.controller.show(f.model);
    QCOMPARE(f.panel()->windowOpacity(), 0.0);
    QCOMPARE(f.panel()->pos(), f.expectedOrigin(OverlayStyle::capsule));
    QCOMPARE(f.controller.view(), view.data());
    f.scheduler.advance(200ms);
    QCOMPARE(f.panel()->windowOpacity(), 1.0);
  }

  void hideFadesOutThenHides() {
    Fixture f;
    f.controller.show(f.model);
    f.scheduler.advance(300ms);
    f.controller.hide();
    QVERIFY(f.controller.isFadingOut());
    f.scheduler.advance(110ms);
    const qreal halfway = f.panel()->windowOpacity();
    QVERIFY(halfway > 0.2 && halfway < 0.8);
    QVERIFY(f.panel()->isVisible());
    // A second hide fades on from where the first one was, with its own 0.22 s.
    f.controller.hide();
    QCOMPARE(f.panel()->windowOpacity(), halfway);
    f.scheduler.advance(200ms);
    QVERIFY(f.panel()->isVisible());
    f.scheduler.advance(30ms);
    QVERIFY(!f.panel()->isVisible());
    QCOMPARE(f.panel()->windowOpacity(), 0.0);

    // Hidden: a further hide does nothing and schedules nothing.
    QVERIFY(f.settlesIdle());
    f.controller.hide();
    QCOMPARE(f.scheduler.pendingCount(), 0);
  }

  // A dictation started within 0.22 s of the last one's hide keeps its overlay: the show
  // takes over from the fade-out, whose end no longer hides the panel.
  void showCancelsPendingHide() {
    Fixture f;
    f.controller.show(f.model);
    f.scheduler.advance(300ms);
    f.controller.hide();
    f.scheduler.advance(100ms);
    f.startListening();
    f.controller.show(f.model);
    QVERIFY(!f.controller.isFadingOut());
    f.scheduler.advance(500ms);
    QVERIFY(f.panel()->isVisible());
    QCOMPARE(f.panel()->windowOpacity(), 1.0);
  }

  // A style chosen between dictations reaches the panel at the next show; the same style
  // again keeps the panel's size and content.
  void styleBetweenDictations() {
    Fixture f;
    f.controller.show(f.model);
    f.controller.hide();
    f.scheduler.advance(300ms);
    QPointer<HUDView> capsuleView = f.controller.view();
    f.model.setOverlayStyle(OverlayStyle::card);
    QCOMPARE(f.panel()->size(), QSize(440, 114));  // hidden: nothing follows the model

    f.controller.show(f.model);
    QCOMPARE(f.panel()->size(), QSize(420, 162));
    QCOMPARE(f.controller.builtStyle(), std::optional(OverlayStyle::card));
    QVERIFY(!capsuleView);
    QVERIFY(dynamic_cast<CardOverlay*>(f.overlay()));
    QCOMPARE(f.panel()->pos(), f.expectedOrigin(OverlayStyle::card));

    QPointer<HUDView> cardView = f.controller.view();
    f.controller.show(f.model);
    QCOMPARE(f.controller.view(), cardView.data());
    QCOMPARE(f.panel()->size(), QSize(420, 162));
  }

  // A style switched while shown resizes and re-places the panel at once, so the card never
  // sits in the capsule's window.
  void styleWhileShown() {
    Fixture f;
    f.startListening();
    f.controller.show(f.model);
    f.scheduler.advance(300ms);
    f.model.setOverlayStyle(OverlayStyle::card);
    QCOMPARE(f.panel()->size(), QSize(420, 162));
    QCOMPARE(f.panel()->pos(), f.expectedOrigin(OverlayStyle::card));
    QCOMPARE(f.controller.builtStyle(), std::optional(OverlayStyle::card));
    auto* card = dynamic_cast<CardOverlay*>(f.overlay());
    QVERIFY(card);
    QCOMPARE(card->surfaceRect(), QRectF(30, 30, 360, 102));
    QCOMPARE(f.panel()->windowOpacity(), 1.0);  // no new fade: the panel just follows

    f.model.setOverlayStyle(OverlayStyle::capsule);
    QCOMPARE(f.panel()->size(), QSize(440, 114));
    QVERIFY(dynamic_cast<CapsuleOverlay*>(f.overlay()));
  }

  // The overlay goes where the user works: the screen of the frontmost window, judged by its
  // centre, else the pointer's, else the primary one.
  void overlayScreen_data() {
    QTest::addColumn<std::optional<QRect>>("frame");
    QTest::addColumn<std::optional<QPoint>>("pointer");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<qsizetype>("primary");
    QTest::addColumn<qsizetype>("screen");
    const QList<QRect> pair{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
    const QPoint onLeft(100, 100), onRight(2000, 500);
    QTest::newRow("window on the second screen") << std::optional(QRect(1500, 100, 800, 600))
                                                 << std::optional(onLeft) << pair << qsizetype(0) << qsizetype(1);
    QTest::newRow("window on the primary screen") << std::optional(QRect(100, 100, 800, 600))
                                                  << std::optional(onRight) << pair << qsizetype(0) << qsizetype(0);
    // Mostly on the left: its centre (1100, 400) is.
    QTest::newRow("window across both: its centre") << std::optional(QRect(700, 100, 800, 600))
                                                    << std::optional(onRight) << pair << qsizetype(1) << qsizetype(0);
    QTest::newRow("no window: the pointer's screen") << std::optional<QRect>() << std::optional(onRight) << pair
                                                     << qsizetype(0) << qsizetype(1);
    QTest::newRow("window off every screen: the pointer's")
        << std::optional(QRect(-3000, -3000, 400, 300)) << std::optional(onRight) << pair << qsizetype(0)
        << qsizetype(1);
    QTest::newRow("below the short screen: the primary") << std::optional(QRect(400, 850, 300, 100))
                                                         << std::optional(QPoint(640, 900)) << pair << qsizetype(1)
                                                         << qsizetype(1);
    QTest::newRow("no primary: the first") << std::optional<QRect>() << std::optional<QPoint>() << pair
                                           << qsizetype(-1) << qsizetype(0);
    QTest::newRow("no screen") << std::optional(QRect(0, 0, 10, 10)) << std::optional(QPoint(1, 1)) << QList<QRect>{}
                               << qsizetype(-1) << qsizetype(-1);
  }

  void overlayScreen() {
    QFETCH(std::optional<QRect>, frame);
    QFETCH(std::optional<QPoint>, pointer);
    QFETCH(QList<QRect>, screens);
    QFETCH(qsizetype, primary);
    QTEST(HUDController::overlayScreen(frame, pointer, screens, primary), "screen");
  }

  // Each show asks the workspace where the frontmost window is; with one screen, the overlay
  // stays on it wherever the window is said to be.
  void showAsksTheWorkspace() {
    Fixture f;
    auto workspace = std::make_shared<FakeWorkspace>();
    workspace->frontmostFrame = QRect(5000, 5000, 400, 300);
    HUDController controller(f.scheduler, [] { return true; }, workspace);
    controller.show(f.model);
    QCOMPARE(controller.panel()->pos(), f.expectedOrigin(OverlayStyle::capsule));
    workspace->frontmostFrame = QRect(10, 10, 400, 300);
    controller.show(f.model);
    QCOMPARE(controller.panel()->pos(), f.expectedOrigin(OverlayStyle::capsule));
  }

  void panelOrigin_data() {
    QTest::addColumn<std::optional<QRect>>("chosen");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::optional<QPoint>>("origin");
    const QSize capsule(440, 114);
    QTest::newRow("one screen") << std::optional(QRect(0, 0, 1280, 800)) << QList<QRect>{QRect(0, 0, 1280, 800)}
                                    << capsule << std::optional(QPoint(420, 800 - 24 - 114));
    QTest::newRow("bottom dock and top panel") << std::optional(QRect(0, 28, 1920, 1012)) << QList<QRect>{}
                                               << capsule << std::optional(QPoint(740, 28 + 1012 - 24 - 114));
    QTest::newRow("chosen on the right") << std::optional(QRect(1280, 0, 1920, 1080))
                                          << QList<QRect>{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)}
                                          << QSize(420, 162) << std::optional(QPoint(1280 + 750, 1080 - 24 - 162));
    QTest::newRow("none chosen: the first screen") << std::optional<QRect>()
                                                  << QList<QRect>{QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)}
                                                  << capsule << std::optional(QPoint(292, 768 - 24 - 114));
    QTest::newRow("no screen: keep") << std::optional<QRect>() << QList<QRect>{} << capsule
                                     << std::optional<QPoint>();
  }

  void panelOrigin() {
    QFETCH(std::optional<QRect>, chosen);
    QFETCH(QList<QRect>, screens);
    QFETCH(QSize, size);
    QTEST(HUDController::panelOrigin(chosen, screens, size), "origin");
  }

  // Asked at each show: without a compositor the window is cut to the surface and drawn
  // opaque; with one the whole panel is the window.
  void compositorDecidesMask() {
    Fixture f;
    f.compositorRunning = false;
    f.startListening();
    f.controller.show(f.model);
    QCOMPARE(f.probes, 1);
    QVERIFY(!f.controller.compositing());
    QVERIFY(!f.overlay()->compositing());
    const QRegion mask = f.panel()->mask();
    QCOMPARE(mask.boundingRect(), QRect(30, 30, 380, 54));
    QVERIFY(mask.contains(QPoint(220, 57)));
    QVERIFY(!mask.contains(QPoint(31, 31)));  // the rounded corner is cut away
    f.scheduler.advance(1s);
    const QImage shot = f.panel()->grab().toImage();
    QDir().mkpath(QStringLiteral(LORVANE_BINARY_DIR "/tests/ui/screenshots"));
    shot.save(QStringLiteral(LORVANE_BINARY_DIR "/tests/ui/screenshots/panel-capsule-masked.png"));
    QCOMPARE(shot.pixelColor(220, 34).alpha(), 255);

    f.controller.hide();
    f.scheduler.advance(300ms);
    f.compositorRunning = true;
    f.controller.show(f.model);
    QCOMPARE(f.probes, 2);
    QVERIFY(f.controller.compositing());
    QVERIFY(f.overlay()->compositing());
    QVERIFY(f.panel()->mask().isEmpty());
  }

  // Without a compositor the window is cut to whole pixels and its edge drawn on exactly those
  // pixels, one colour all round, that stands apart from a white and from a black window.
  void opaqueEdgeReads_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::addColumn<bool>("dark");
    QTest::newRow("capsule, light") << OverlayStyle::capsule << false;
    QTest::newRow("capsule, dark") << OverlayStyle::capsule << true;
    QTest::newRow("card, light") << OverlayStyle::card << false;
    QTest::newRow("card, dark") << OverlayStyle::card << true;
  }

  void opaqueEdgeReads() {
    QFETCH(OverlayStyle, style);
    QFETCH(bool, dark);
    Fixture f;
    f.compositorRunning = false;
    f.model.setOverlayStyle(style);
    f.startListening();
    f.model.setVolatileText(QStringLiteral("the release notes are ready"));
    f.controller.show(f.model);
    QPalette palette = f.panel()->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x24, 0x24, 0x24) : QColor(0xf4, 0xf4, 0xf4));
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    f.panel()->setPalette(palette);
    f.scheduler.advance(1s);
    const QImage shot = f.panel()->grab().toImage();
    const QRegion mask = f.panel()->mask();
    const QRegion edge = OverlaySurface::edgeOf(mask);
    QVERIFY(!edge.isEmpty());

    const QColor line = shot.pixelColor(edge.begin()->topLeft());
    for (const QRect& rect : edge) {
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
          QVERIFY2(shot.pixelColor(x, y) == line, qPrintable(QStringLiteral("(%1, %2) differs").arg(x).arg(y)));
    }
    QCOMPARE(line.alpha(), 255);
    const int grey = qGray(line.rgb());
    QVERIFY2(255 - grey >= 20 && grey >= 20, qPrintable(QString::number(grey)));

    // The overlay as it shows over a white and over a black window.
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/overlay");
    QDir().mkpath(dir);
    for (const bool white : {true, false}) {
      QImage desk(shot.size() + QSize(40, 40), QImage::Format_RGB32);
      desk.fill(white ? Qt::white : Qt::black);
      QPainter painter(&desk);
      painter.setClipRegion(mask.translated(20, 20));
      painter.drawImage(20, 20, shot);
      painter.end();
      QVERIFY(desk.save(QStringLiteral("%1/opaque-%2-%3-on-%4.png")
                            .arg(dir, style == OverlayStyle::card ? QStringLiteral("card") : QStringLiteral("capsule"),
                                 dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                 white ? QStringLiteral("white") : QStringLiteral("black"))));
    }
  }

  // The overlay draws the model's live state and follows it until hidden; a preview's text
  // and levels stand in for the live ones while set.
  void followsTheModel() {
    Fixture f;
    f.startListening();
    f.controller.show(f.model);
    OverlayView* overlay = f.overlay();
    QCOMPARE(overlayLine(overlay->state()).text, QStringLiteral("Speak now…"));
    f.model.setVolatileText(QStringLiteral("hello wor"));
    QCOMPARE(overlayLine(overlay->state()).text, QStringLiteral("hello wor"));
    f.model.appendLevel(0.5f);
    f.model.appendLevel(0.7f);
    QCOMPARE(overlay->waveformParams().levels, (QList<float>{0.5f, 0.7f}));

    f.model.setPreviewText(QStringLiteral("This is how the overlay looks while you dictate."));
    f.model.setPreviewLevels(QList<float>{0.3f});
    f.model.setPreviewLevel(0.6f);
    f.model.appendLevel(0.9f);
    QCOMPARE(overlayLine(overlay->state()).text, QStringLiteral("This is how the overlay looks while you dictate."));
    QCOMPARE(overlay->waveformParams().levels, QList<float>{0.3f});
    QCOMPARE(overlay->waveformParams().level, 0.6f);
    f.model.setPreviewLevels(std::nullopt);
    QCOMPARE(overlay->waveformParams().levels, (QList<float>{0.5f, 0.7f, 0.9f}));

    f.model.setOverlayPhase(OverlayPhase::processing);
    QVERIFY(overlay->waveformParams().idle);

    f.controller.hide();
    f.scheduler.advance(300ms);
    f.model.setPreviewText(QStringLiteral("changed while hidden"));
    QCOMPARE(overlayLine(overlay->state()).text, QStringLiteral("This is how the overlay looks while you dictate."));
    // The next show reads the model afresh.
    f.controller.show(f.model);
    QCOMPARE(overlayLine(f.overlay()->state()).text, QStringLiteral("changed while hidden"));
  }

  // Shown and listening, the overlay wakes for its pulse, caret and timer; once hidden,
  // nothing of it is left on the clock.
  void idleOnceHidden_data() {
    QTest::addColumn<OverlayStyle>("style");
    QTest::addColumn<bool>("compositing");
    QTest::newRow("capsule") << OverlayStyle::capsule << true;
    QTest::newRow("card") << OverlayStyle::card << true;
    QTest::newRow("card without compositor") << OverlayStyle::card << false;
  }

  void idleOnceHidden() {
    QFETCH(OverlayStyle, style);
    QFETCH(bool, compositing);
    Fixture f;
    f.compositorRunning = compositing;
    f.model.setOverlayStyle(style);
    f.startListening();
    f.controller.show(f.model);
    f.scheduler.advance(3s);
    QVERIFY(f.overlay()->isWaiting());
    QVERIFY(f.scheduler.pendingCount() > 0);

    f.model.setIsRecording(false);
    f.model.setOverlayPhase(OverlayPhase::done);
    f.controller.hide();
    QVERIFY(f.settlesIdle());
    QVERIFY(!f.panel()->isVisible());
    QVERIFY(!f.overlay()->isWaiting());
    QVERIFY(!f.controller.isFading());
    // Changes of the model while hidden wake nothing either.
    f.model.appendLevel(0.4f);
    f.model.setRecordingStartedAt(f.scheduler.now());
    QCOMPARE(f.scheduler.pendingCount(), 0);
  }

  // The controller keeps the model weakly: a model gone between dictations is never read,
  // and the next show rebuilds the content for the new one.
  void modelKeptWeakly() {
    Fixture f;
    f.controller.show(f.model);
    f.controller.hide();
    f.scheduler.advance(300ms);
    AppModel& second = f.models.build();  // the first model is destroyed
    QVERIFY(!f.controller.model());
    f.controller.show(second);
    QCOMPARE(f.controller.model().data(), &second);
    second.setVolatileText(QStringLiteral("from the second model"));
    QCOMPARE(overlayLine(f.overlay()->state()).text, QStringLiteral("from the second model"));
  }
};

QTEST_MAIN(TestHUDController)
#include "tst_hudcontroller.moc"
