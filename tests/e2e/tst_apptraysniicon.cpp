// The built app's icon as a status-notifier host receives it: with the one-colour mark in the
// icon theme (as an install puts it there), the idle icon is named by it, so that the host
// draws it in the panel's own colour; the pixmaps come along for hosts that do not look names
// up. Without the mark in the theme no name is sent, which would leave such a host with nothing.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/shortcuts/ShortcutModels.h"
#include "support/AppProcess.h"
#include "support/SniWatcher.h"
#include "support/TestSupport.h"

namespace {

constexpr int kTimeoutMs = 30000;

}  // namespace

class TestAppTraySniIcon : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "no session bus: run inside scripts/headless-session");
  }

  void iconName_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("name");
    QTest::newRow("mark in the theme") << true << "lorvane-symbolic";
    QTest::newRow("mark not in the theme") << false << "";
  }

  void iconName() {
    QFETCH(bool, installed);
    QFETCH(QString, name);
    // A data folder holding the theme's copy of the mark, or nothing.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    if (installed) {
      const QString apps = data.filePath(QStringLiteral("icons/hicolor/symbolic/apps"));
      QVERIFY(QDir().mkpath(apps));
      QVERIFY(QFile::copy(QStringLiteral(LORVANE_SOURCE_DIR "/resources/icons/lorvane-symbolic.svg"),
                          apps + QStringLiteral("/lorvane-symbolic.svg")));
    }

    SniWatcher watcher;
    QVERIFY2(watcher.start(), qPrintable(watcher.errorString()));
    const QJsonObject ready = watcher.nextLine(QStringLiteral("event"), kTimeoutMs);
    QVERIFY2(ready.value(QStringLiteral("event")) == QStringLiteral("ready"),
             qPrintable(QJsonDocument(ready).toJson(QJsonDocument::Compact)));

    AppProcess app;
    QVERIFY(app.isValid());
    app.writePreferences(ShortcutConfiguration::defaultConfiguration());
    app.setEnvironment(QStringLiteral("XDG_DATA_DIRS"), data.path() + QStringLiteral(":/usr/share"));
    QVERIFY2(app.start(), qPrintable(app.logText()));
    const QJsonObject registered = watcher.nextLine(QStringLiteral("event"), kTimeoutMs);
    QVERIFY2(registered.value(QStringLiteral("event")) == QStringLiteral("registered"),
             qPrintable(QJsonDocument(registered).toJson(QJsonDocument::Compact)));

    const QJsonObject icon = watcher.ask({{QStringLiteral("do"), QStringLiteral("icon")}});
    QVERIFY2(icon.value(QStringLiteral("reply")) == QStringLiteral("icon"),
             qPrintable(QJsonDocument(icon).toJson(QJsonDocument::Compact)));
    QCOMPARE(icon.value(QStringLiteral("name")).toString(), name);
    // Pixmaps come along in either case (Qt hands them over squared, at the usual tray sizes).
    const QJsonArray sizes = icon.value(QStringLiteral("sizes")).toArray();
    QVERIFY2(!sizes.isEmpty(), qPrintable(QJsonDocument(icon).toJson(QJsonDocument::Compact)));
    for (const QJsonValue& size : sizes) QVERIFY(size.toArray().at(0).toInt() >= 16);

    app.stop();
    watcher.stop();
  }
};

QTEST_GUILESS_MAIN(TestAppTraySniIcon)
#include "tst_apptraysniicon.moc"
