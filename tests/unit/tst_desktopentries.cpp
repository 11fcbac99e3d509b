// Finding an application's desktop entry for its name and icon, over a fixture of folders
// laid out as the XDG data folders are.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/platform/DesktopEntries.h"

class TestDesktopEntries : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void find_data();
  void find();
  void localeNames_data();
  void localeNames();

 private:
  void write(const QString& folder, const QString& name, const QByteArray& text);
  QTemporaryDir root_;
  QString user_, system_;
};

void TestDesktopEntries::write(const QString& folder, const QString& name, const QByteArray& text) {
  const QString path = folder + QLatin1Char('/') + name;
  QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

void TestDesktopEntries::initTestCase() {
  QVERIFY(root_.isValid());
  user_ = root_.filePath(QStringLiteral("home/applications"));
  system_ = root_.filePath(QStringLiteral("usr/applications"));
  // The user's copy of an entry hides the system's.
  write(system_, "probe.desktop", "[Desktop Entry]\nType=Application\nName=System Probe\nExec=probe\n");
  write(user_, "probe.desktop", "[Desktop Entry]\nType=Application\nName=User Probe\nIcon=user-probe\nExec=probe\n");
  // A hidden user entry removes the system's.
  write(system_, "removed.desktop", "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\n");
  write(user_, "removed.desktop", "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
  write(system_, "org.example.Tool.desktop",
        "# comment\n[Desktop Entry]\nType=Application\nName=Tool\nName[de]=Werkzeug\nName[de_DE]=Das\\sWerkzeug\n"
        "Icon=/opt/tool/tool.png\nStartupWMClass=ToolWin\nExec=tool %U\n\n[Desktop Action new]\nName=New\n");
  write(system_, "gimp.desktop", "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nIcon=gimp\nExec=gimp-2.10 %U\n");
  write(system_, "myapp.desktop",
        "[Desktop Entry]\nType=Application\nName=My App\nExec=env GDK_BACKEND=x11 \"/opt/my app/bin/myapp\" %U\n");
  write(system_, "myapp-helper.desktop",
        "[Desktop Entry]\nType=Application\nName=My App Helper\nNoDisplay=true\nExec=/opt/my app/bin/myapp --helper\n");
  write(system_, "kde4/okular.desktop", "[Desktop Entry]\nType=Application\nName=Okular\nExec=okular\n");
  write(system_, "site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
  write(system_, "action-first.desktop", "[Desktop Action x]\nName=X\n[Desktop Entry]\nType=Application\nName=Wrong\n");
}

void TestDesktopEntries::find_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("desktopId");
  QTest::addColumn<QString>("wmClass");
  QTest::addColumn<QString>("wmInstance");
  QTest::addColumn<QString>("executable");
  QTest::addColumn<QString>("name");  // empty: no entry
  QTest::addColumn<QString>("icon");

  QTest::newRow("user entry hides the system one") << "" << "probe.desktop" << "" << "" << "" << "User Probe" << "user-probe";
  QTest::newRow("hidden user entry hides the system one") << "" << "removed" << "" << "" << "/usr/bin/removed" << "" << "";
  QTest::newRow("by StartupWMClass, any letter case") << "" << "" << "toolwin" << "tool" << "" << "Tool" << "/opt/tool/tool.png";
  QTest::newRow("name in the user's language") << "de_DE.UTF-8" << "" << "ToolWin" << "" << "" << "Das Werkzeug" << "/opt/tool/tool.png";
  QTest::newRow("name in the language without country") << "de_AT.UTF-8" << "" << "ToolWin" << "" << "" << "Werkzeug" << "/opt/tool/tool.png";
  QTest::newRow("language without a translation") << "fr_FR.UTF-8" << "" << "ToolWin" << "" << "" << "Tool" << "/opt/tool/tool.png";
  QTest::newRow("id equal to the class") << "" << "" << "Gimp" << "gimp-2.10" << "" << "GNU Image Manipulation Program" << "gimp";
  QTest::newRow("by the program it runs, past env; visible entry first")
      << "" << "" << "Unknown" << "unknown" << "/opt/my app/bin/myapp" << "My App" << "";
  QTest::newRow("entry in a sub-folder") << "" << "kde4-okular.desktop" << "" << "" << "" << "Okular" << "";
  QTest::newRow("link entry is no application") << "" << "site" << "" << "" << "" << "" << "";
  QTest::newRow("first group is not the main one") << "" << "action-first" << "" << "" << "" << "" << "";
  QTest::newRow("nothing matches") << "" << "" << "Nope" << "nope" << "/usr/bin/nope" << "" << "";
}

void TestDesktopEntries::find() {
  QFETCH(QString, locale);
  QFETCH(QString, desktopId);
  QFETCH(QString, wmClass);
  QFETCH(QString, wmInstance);
  QFETCH(QString, executable);
  QFETCH(QString, name);
  QFETCH(QString, icon);
  DesktopEntries entries({user_, system_}, DesktopEntries::localeNamesFor(locale));
  LinuxAppIdentity identity;
  identity.desktopId = desktopId;
  identity.wmClass = wmClass;
  identity.wmInstance = wmInstance;
  identity.executable = executable;
  const auto entry = entries.find(identity);
  QCOMPARE(entry.has_value(), !name.isEmpty());
  if (!entry) return;
  QCOMPARE(entry->name, name);
  QCOMPARE(entry->icon, icon);
}

void TestDesktopEntries::localeNames_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("full") << "sr_RS.UTF-8@latin" << QStringList{"sr_RS@latin", "sr_RS", "sr@latin", "sr"};
  QTest::newRow("country") << "de_DE.UTF-8" << QStringList{"de_DE", "de"};
  QTest::newRow("language only") << "fr" << QStringList{"fr"};
  QTest::newRow("C locale") << "C.UTF-8" << QStringList{};
  QTest::newRow("POSIX") << "POSIX" << QStringList{};
}

void TestDesktopEntries::localeNames() {
  QFETCH(QString, locale);
  QFETCH(QStringList, names);
  QCOMPARE(DesktopEntries::localeNamesFor(locale), names);
}

QTEST_GUILESS_MAIN(TestDesktopEntries)
#include "tst_desktopentries.moc"
