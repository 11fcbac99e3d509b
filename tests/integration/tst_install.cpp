// `cmake --install` into a fresh prefix, checked the way a desktop reads it: the program on its
// path, a desktop entry that desktop-file-validate accepts and whose Exec and Icon name what was
// installed, and an icon that the hicolor theme lookup finds under that prefix alone.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kProcessTimeoutMs = 120000;

struct Run {
  int exitCode = -1;
  QString output;
};

Run run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(kProcessTimeoutMs)) return {-1, process.errorString()};
  Run result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromLocal8Bit(process.readAll())};
  return result;
}

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

}  // namespace

class TestInstall : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir prefix_;

  QString installed(const QString& path) const { return prefix_.filePath(path); }
  QString entryPath() const { return installed(QStringLiteral("share/applications/dev.tembric.lorvane.desktop")); }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(prefix_.isValid());
    const Run install = run(QStringLiteral(LORVANE_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(LORVANE_BINARY_DIR), QStringLiteral("--prefix"),
                             prefix_.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
  }

  void layout_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pixels");  // a PNG's side; 0 for other files
    QTest::newRow("program") << "bin/lorvane" << 0;
    QTest::newRow("desktop entry") << "share/applications/dev.tembric.lorvane.desktop" << 0;
    for (const int size : kIconSizes) {
      const QString path = QStringLiteral("share/icons/hicolor/%1x%1/apps/lorvane.png").arg(size);
      QTest::newRow(qPrintable(path)) << path << size;
    }
    QTest::newRow("scalable") << "share/icons/hicolor/scalable/apps/lorvane.svg" << 0;
    QTest::newRow("symbolic") << "share/icons/hicolor/symbolic/apps/lorvane-symbolic.svg" << 0;
  }

  void layout() {
    QFETCH(QString, path);
    QFETCH(int, pixels);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QVERIFY(file.size() > 0);
    if (path.startsWith(QLatin1String("bin/"))) QVERIFY(file.isExecutable());
    if (pixels > 0) {
      const QImage image(file.filePath());
      QCOMPARE(image.size(), QSize(pixels, pixels));
      // The tile is opaque in its middle and clear at its corners.
      QCOMPARE(image.pixelColor(pixels / 2, pixels / 2).alpha(), 255);
      QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
  }

  void desktopEntryValidates() {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing: scripts/install-deps installs desktop-file-utils");
    const Run check = run(validator, {entryPath()});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // Hints are printed too; a clean entry gives none.
    QVERIFY2(check.output.trimmed().isEmpty(), qPrintable(check.output));
  }

  void desktopEntryNamesWhatWasInstalled() {
    QSettings entry(entryPath(), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Lorvane"));
    const QString exec = entry.value(QStringLiteral("Exec")).toString();
    QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable(), qPrintable(exec));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("lorvane"));
  }

  // Only the prefix and the system's own data (for hicolor's index.theme) are searched, so an
  // earlier install elsewhere cannot answer for this one.
  void themeFindsTheIcon_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("application icon") << "lorvane" << "share/icons/hicolor/48x48/apps/lorvane.png";
    QTest::newRow("panel mark") << "lorvane-symbolic" << "share/icons/hicolor/symbolic/apps/lorvane-symbolic.svg";
  }

  void themeFindsTheIcon() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(installed(QStringLiteral("share")) + QStringLiteral(":/usr/share")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(installed(QStringLiteral("no-home"))));
    // What a desktop's Qt or GTK searches: every <data dir>/icons.
    const QStringList iconDirs =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    qputenv("XDG_DATA_DIRS", savedDirs);
    qputenv("XDG_DATA_HOME", savedHome);
    QVERIFY2(iconDirs.contains(installed(QStringLiteral("share/icons"))), qPrintable(iconDirs.join(u' ')));
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/share/icons/hicolor/index.theme")),
             "hicolor-icon-theme is missing");
    QIcon::setThemeSearchPaths(iconDirs);
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name));
    const QIcon icon = QIcon::fromTheme(name);
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(QSize(48, 48), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(48, 48));
    if (file.endsWith(QLatin1String(".png"))) {
      // The installed file itself, not some other theme's icon of the same name.
      const QImage expected = QImage(installed(file)).convertToFormat(QImage::Format_ARGB32);
      // That file, up to the rounding of Qt's premultiplied pixmaps; another theme's icon of
      // the name would differ everywhere.
      int worst = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
          const QRgb a = shown.pixel(x, y);
          const QRgb b = expected.pixel(x, y);
          worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)),
                            qAbs(qAlpha(a) - qAlpha(b))});
        }
      QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
    } else {
      // The one-colour mark: some pixels drawn, the corners clear.
      QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
      QVERIFY(shown.pixelColor(24, 24).alpha() > 200);
    }
  }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
