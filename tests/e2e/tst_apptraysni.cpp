// The built app on a desktop whose tray host speaks StatusNotifierItem instead of XEmbed (a
// watcher of the test's own, started before the app): the app's item registers with it, the
// item's dbusmenu lists the rows of the menu as a person sees them, a failure shows in the
// menu and the tooltip, and "clicked" on "Settings…" opens the settings window.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/shortcuts/ShortcutModels.h"
#include "support/AppProcess.h"
#include "support/SniWatcher.h"
#include "support/SoundServer.h"
#include "support/SpeechSupport.h"
#include "support/TestSupport.h"

// The C libraries last: their macros (None, Bool) would clash with Qt's headers.
#include "support/X11Desktop.h"

using TestSupport::waitUntil;

namespace {

constexpr int kTimeoutMs = 30000;

// The text a menu row shows for an action's text: "&x" marks a mnemonic, "&&" is an "&".
QString shownText(const QString& actionText) {
  QString shown;
  for (qsizetype i = 0; i < actionText.size(); ++i) {
    if (actionText[i] == QLatin1Char('&') && i + 1 < actionText.size()) ++i;
    shown += actionText[i];
  }
  return shown;
}

// The same for a dbusmenu label, where "_" marks the mnemonic and "__" is a "_".
QString shownLabel(const QString& label) {
  QString shown;
  for (qsizetype i = 0; i < label.size(); ++i) {
    if (label[i] == QLatin1Char('_') && i + 1 < label.size()) ++i;
    shown += label[i];
  }
  return shown;
}

}  // namespace

class TestAppTraySni : public QObject {
  Q_OBJECT

 private:
  QList<Window> settingsWindows() const { return x_.clientWindows(app_.pid(), QStringLiteral("Lorvane")); }

  X11Desktop x_;
  SniWatcher watcher_;
  AppProcess app_;
  QJsonArray rows_;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "no session bus: run inside scripts/headless-session");
    QVERIFY(app_.isValid());

    QVERIFY2(watcher_.start(), qPrintable(watcher_.errorString()));
    const QJsonObject ready = watcher_.nextLine(QStringLiteral("event"), kTimeoutMs);
    QVERIFY2(ready.value(QStringLiteral("event")) == QStringLiteral("ready"),
             qPrintable(QJsonDocument(ready).toJson(QJsonDocument::Compact)));

    // A profile that has been through onboarding: the app starts with no window.
    app_.writePreferences(ShortcutConfiguration::defaultConfiguration());
    QVERIFY2(app_.start(), qPrintable(app_.logText()));
  }

  void cleanup() {
    if (QTest::currentTestFailed()) qWarning("the app's log:\n%s", qPrintable(app_.logText()));
    QVERIFY(SoundServer::restore());
  }

  void cleanupTestCase() {
    app_.stop();
    watcher_.stop();
  }

  void itemRegistersWithTheWatcher() {
    const QJsonObject registered = watcher_.nextLine(QStringLiteral("event"), kTimeoutMs);
    QVERIFY2(registered.value(QStringLiteral("event")) == QStringLiteral("registered"),
             qPrintable(QJsonDocument(registered).toJson(QJsonDocument::Compact)));
    QVERIFY(!registered.value(QStringLiteral("service")).toString().isEmpty());
    // Nothing else came up: the settings window waits for the menu.
    QVERIFY(settingsWindows().isEmpty());
    QVERIFY(app_.isRunning());
  }

  void menuListsTheRows() {
    const QJsonObject reply = watcher_.ask({{QStringLiteral("do"), QStringLiteral("layout")}});
    QVERIFY2(reply.value(QStringLiteral("reply")) == QStringLiteral("layout"),
             qPrintable(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    rows_ = reply.value(QStringLiteral("rows")).toArray();

    struct Row {
      QString label;  // "-": a separator
      bool visible;
      bool enabled;
    };
    const QString separator = QStringLiteral("-");
    const QList<Row> expected = {
        {QStringLiteral("Start dictation"), true, true},
        {separator, true, true},
        {shownText(QStringLiteral("Activation: ") + ShortcutConfiguration::defaultConfiguration().summary()), true,
         false},
        {QStringLiteral("Context: Auto"), true, false},
        // No failure yet: the error line is hidden and empty.
        {QString(), false, false},
        // No AI set up: hidden; its end names the trigger.
        {QStringLiteral("Generate: say “"), false, false},
        {separator, true, true},
        {QStringLiteral("Settings…"), true, true},
        {QStringLiteral("Show Onboarding…"), true, true},
        {QStringLiteral("Check for Updates…"), true, true},
        {QStringLiteral("Quit Lorvane"), true, true},
    };
    QCOMPARE(rows_.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      const QJsonObject row = rows_.at(i).toObject();
      const Row& want = expected.at(i);
      const QString where = QStringLiteral("row %1: %2").arg(i).arg(QJsonDocument(row).toJson(QJsonDocument::Compact));
      if (want.label == separator) {
        QVERIFY2(row.value(QStringLiteral("type")) == QStringLiteral("separator"), qPrintable(where));
        continue;
      }
      QVERIFY2(row.value(QStringLiteral("type")) == QStringLiteral("standard"), qPrintable(where));
      const QString shown = shownLabel(row.value(QStringLiteral("label")).toString());
      if (want.visible)
        QVERIFY2(shown == want.label, qPrintable(where));
      else
        QVERIFY2(shown.startsWith(want.label), qPrintable(where));
      QVERIFY2(row.value(QStringLiteral("visible")).toBool() == want.visible, qPrintable(where));
      if (want.visible) QVERIFY2(row.value(QStringLiteral("enabled")).toBool() == want.enabled, qPrintable(where));
    }
  }

  // A failure reaches the user: with no input source, "Start dictation" fails, and the menu
  // shows why as a line that cannot be chosen, after the context line; the tooltip says it too.
  void failureShowsInMenuAndTooltip() {
    const QString failure = QStringLiteral(
        "No microphone is available. Choose an input in your desktop’s sound settings, then dictate again.");
    QVERIFY(SoundServer::unloadMicrophone());
    QVERIFY(waitUntil([] { return SoundServer::sources().isEmpty(); }, kTimeoutMs));

    int startId = -1;
    for (const QJsonValue& value : watcher_.ask({{QStringLiteral("do"), QStringLiteral("layout")}})
                                       .value(QStringLiteral("rows"))
                                       .toArray()) {
      const QJsonObject row = value.toObject();
      if (shownLabel(row.value(QStringLiteral("label")).toString()) == QStringLiteral("Start dictation"))
        startId = row.value(QStringLiteral("id")).toInt();
    }
    QVERIFY2(startId >= 0, "no \"Start dictation\" row");
    const qsizetype from = app_.lineCount();
    QCOMPARE(watcher_.ask({{QStringLiteral("do"), QStringLiteral("click")}, {QStringLiteral("id"), startId}})
                 .value(QStringLiteral("reply"))
                 .toString(),
             QStringLiteral("clicked"));
    QVERIFY2(app_.waitForLog(QStringLiteral("the sound server has no default input source"), kTimeoutMs, from),
             qPrintable(app_.messages(from).join('\n')));

    QJsonArray rows;
    QVERIFY2(waitUntil([&] {
      rows = watcher_.ask({{QStringLiteral("do"), QStringLiteral("layout")}}).value(QStringLiteral("rows")).toArray();
      return rows.size() > 4 && rows.at(4).toObject().value(QStringLiteral("visible")).toBool();
    }, kTimeoutMs), qPrintable(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    QCOMPARE(shownLabel(rows.at(3).toObject().value(QStringLiteral("label")).toString()), QStringLiteral("Context: Auto"));
    const QJsonObject line = rows.at(4).toObject();
    QCOMPARE(shownLabel(line.value(QStringLiteral("label")).toString()), failure);
    QVERIFY(!line.value(QStringLiteral("enabled")).toBool());

    const QJsonObject tooltip = watcher_.ask({{QStringLiteral("do"), QStringLiteral("tooltip")}});
    const QString said = tooltip.value(QStringLiteral("title")).toString() + QLatin1Char('\n') +
                         tooltip.value(QStringLiteral("text")).toString();
    QVERIFY2(said.contains(failure), qPrintable(QJsonDocument(tooltip).toJson(QJsonDocument::Compact)));
    QVERIFY(SoundServer::restore());
    QVERIFY(app_.isRunning());
  }

  void clickedOpensSettings() {
    int settingsId = -1;
    for (const QJsonValue& value : std::as_const(rows_)) {
      const QJsonObject row = value.toObject();
      if (shownLabel(row.value(QStringLiteral("label")).toString()) == QStringLiteral("Settings…"))
        settingsId = row.value(QStringLiteral("id")).toInt();
    }
    QVERIFY2(settingsId >= 0, "no \"Settings…\" row");
    QVERIFY(settingsWindows().isEmpty());
    const QJsonObject reply =
        watcher_.ask({{QStringLiteral("do"), QStringLiteral("click")}, {QStringLiteral("id"), settingsId}});
    QVERIFY2(reply.value(QStringLiteral("reply")) == QStringLiteral("clicked"),
             qPrintable(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    QVERIFY2(waitUntil([&] { return settingsWindows().size() == 1; }, kTimeoutMs),
             "the settings window did not map after \"clicked\" on its row");
    QVERIFY(app_.isRunning());
  }
};

QTEST_GUILESS_MAIN(TestAppTraySni)
#include "tst_apptraysni.moc"
