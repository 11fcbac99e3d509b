// Telling Electron applications by where their program runs from: the folder, the executable
// or a launcher that links into the folder.
#include <QTemporaryDir>
#include <QtTest>

#include "core/platform/AppIdentity.h"

class TestElectronApps : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void isElectron_data() {
    QTest::addColumn<QStringList>("files");  // created inside the install folder
    QTest::addColumn<QString>("location");   // relative to the folder; "-" for an empty location
    QTest::addColumn<bool>("expected");

    QTest::newRow("packed application") << QStringList{"resources/app.asar", "slack"} << "" << true;
    QTest::newRow("located by its executable") << QStringList{"resources/app.asar", "slack"} << "slack" << true;
    QTest::newRow("unpacked application")
        << QStringList{"resources/app/package.json", "v8_context_snapshot.bin", "code"} << "code" << true;
    QTest::newRow("a resources/app folder alone") << QStringList{"resources/app/data.txt", "tool"} << "tool" << false;
    QTest::newRow("a Chromium browser") << QStringList{"v8_context_snapshot.bin", "resources.pak", "chrome"} << "chrome"
                                        << false;
    QTest::newRow("plain program") << QStringList{"bin/editor"} << "bin/editor" << false;
    QTest::newRow("launcher linked into the folder") << QStringList{"opt/chat/resources/app.asar", "opt/chat/chat"}
                                                     << "bin/chat" << true;
    QTest::newRow("no location") << QStringList{"resources/app.asar"} << "-" << false;
  }
  void isElectron() {
    QFETCH(QStringList, files);
    QFETCH(QString, location);
    QFETCH(bool, expected);
    QTemporaryDir folder;
    for (const QString& file : files) {
      QVERIFY(QDir(folder.path()).mkpath(QFileInfo(folder.filePath(file)).path()));
      QFile created(folder.filePath(file));
      QVERIFY(created.open(QIODevice::WriteOnly));
    }
    if (location == "bin/chat") {
      QVERIFY(QDir(folder.path()).mkpath("bin"));
      QVERIFY(QFile::link(folder.filePath("opt/chat/chat"), folder.filePath("bin/chat")));
    }
    const QString path = location == "-" ? QString() : location.isEmpty() ? folder.path() : folder.filePath(location);
    QCOMPARE(AppIdentity::isElectron(path), expected);
  }
};

QTEST_GUILESS_MAIN(TestElectronApps)
#include "tst_electronapps.moc"
