// The built app's tray icon on a light and on a dark panel, as a person sees it. Each panel is
// an XEmbed tray host (trayer) tinted in its colour on an X server of the test's own, so the
// session's tray keeps its colour; the app runs there with Qt's default (light) palette, whose
// black text would vanish on the dark panel. A picture of each strip is saved.
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include "support/AppProcess.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

// The C libraries last: their macros (None, Bool) would clash with Qt's headers.
#include "support/X11Desktop.h"

using TestSupport::waitUntil;

namespace {

constexpr int kTimeoutMs = 20000;

QString screenshotPath(const QString& name) {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/tray");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(QRgb c) {
  return 0.2126 * channel(qRed(c) / 255.0) + 0.7152 * channel(qGreen(c) / 255.0) + 0.0722 * channel(qBlue(c) / 255.0);
}
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A process ended on scope exit, SIGTERM then SIGKILL.
struct Child {
  QProcess process;
  ~Child() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

}  // namespace

class TestAppTrayPanel : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void iconReadsOnThePanel_data() {
    QTest::addColumn<QString>("tint");
    QTest::addColumn<QString>("picture");
    QTest::newRow("light panel") << "0xEEEEEE" << "e2e-light-panel.png";
    QTest::newRow("dark panel") << "0x202124" << "e2e-dark-panel.png";
  }

  void iconReadsOnThePanel() {
    QFETCH(QString, tint);
    QFETCH(QString, picture);

    // An X server that picks a free display number and says which.
    PrivateDisplay::XvfbServer server;
    QVERIFY2(server.spawn({QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x200x24"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp")}),
             "Xvfb does not start");
    QVERIFY2(server.waitForDisplay(kTimeoutMs), "Xvfb names no display");
    const QByteArray display = server.display();
    X11Desktop x(display);
    QVERIFY2(x.isOpen(), display.constData());

    Child tray;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    tray.process.setProcessEnvironment(env);
    tray.process.start(QStringLiteral("trayer"),
                       PrivateDisplay::trayerArguments({QStringLiteral("true"), QStringLiteral("--alpha"),
                                                        QStringLiteral("0"), QStringLiteral("--tint"), tint}));
    QVERIFY2(waitUntil([&] { return x.trayOwner() != 0; }, kTimeoutMs), "trayer never owned the tray");

    AppProcess app;
    QVERIFY(app.isValid());
    app.writePreferences(ShortcutConfiguration::defaultConfiguration());
    app.setEnvironment(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    QVERIFY2(app.start(), qPrintable(app.logText()));

    Window icon = 0;
    const bool embedded = waitUntil([&] {
      for (Window w : x.tree(x.root()))
        if (x.pid(w) == app.pid() && x.hasProperty(w, "_XEMBED_INFO") && x.viewable(w) && x.parent(w) != x.root())
          icon = w;
      return icon != 0;
    }, kTimeoutMs);
    QVERIFY2(embedded, qPrintable(app.logText()));
    const QRect iconRect = x.rootGeometry(icon);
    const QRect strip = iconRect.adjusted(-24, -4, 24, 4).intersected(QRect(0, 0, 640, 200));

    // The panel's colour is what most of the strip shows; the mark is drawn on it in a colour
    // that stands out. Until the icon is drawn (and drawn again once the app has read the
    // panel) the test waits.
    QRgb panel = 0;
    int standingOut = 0;
    const bool readable = waitUntil([&] {
      const QImage shot = x.grab(strip);
      QHash<QRgb, int> counts;
      for (int y = 0; y < shot.height(); ++y)
        for (int xx = 0; xx < shot.width(); ++xx) counts[shot.pixel(xx, y)] += 1;
      panel = 0;
      for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(panel)) panel = it.key();
      const QImage mark = x.grab(iconRect);
      standingOut = 0;
      for (int y = 0; y < mark.height(); ++y)
        for (int xx = 0; xx < mark.width(); ++xx)
          if (contrast(mark.pixel(xx, y), panel) >= 3.0) standingOut += 1;
      // The mark's five bars cover about a fifth of its square.
      return standingOut * 10 >= iconRect.width() * iconRect.height();
    }, kTimeoutMs);
    const QImage shot = x.grab(strip);
    QVERIFY(shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(screenshotPath(picture)));
    QVERIFY2(readable, qPrintable(QStringLiteral("panel %1, %2 of %3 pixels stand out")
                                      .arg(QColor(panel).name())
                                      .arg(standingOut)
                                      .arg(iconRect.width() * iconRect.height())));
    // The tint (blended a little by trayer) is the panel the icon sits on.
    const QRgb tinted = QRgb(tint.mid(2).toUInt(nullptr, 16));
    QVERIFY2(qAbs(qRed(panel) - qRed(tinted)) <= 4 && qAbs(qGreen(panel) - qGreen(tinted)) <= 4 &&
                 qAbs(qBlue(panel) - qBlue(tinted)) <= 4,
             qPrintable(QColor(panel).name()));
    app.stop();
  }
};

QTEST_MAIN(TestAppTrayPanel)
#include "tst_apptraypanel.moc"
