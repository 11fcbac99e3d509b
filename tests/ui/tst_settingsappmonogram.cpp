// The tint of an application's monogram: the keyword table in its order, and the fallback
// colour picked by a hash that gives a name the same colour in every run.
#include <QTest>

#include "ui/settings/SettingsAppMonogram.h"

using SettingsAppMonogram::Tint;

Q_DECLARE_METATYPE(Tint)

namespace {

Tint token(SettingsColor color) { return Tint{color, {}}; }
Tint rgb(float r, float g, float b) { return Tint{std::nullopt, QColor::fromRgbF(r, g, b)}; }
const Tint rose = rgb(0.84f, 0.32f, 0.45f);

}  // namespace

class TestSettingsAppMonogram : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tint_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Tint>("expected");
    QTest::newRow("Slack") << "Slack" << rgb(0.36f, 0.18f, 0.35f);
    QTest::newRow("slack, any case") << "SLACK" << rgb(0.36f, 0.18f, 0.35f);
    QTest::newRow("inside a longer name") << "Apple Mail" << token(SettingsColor::blue);
    QTest::newRow("Messages") << "Messages" << token(SettingsColor::green);
    QTest::newRow("Cursor") << "Cursor" << rgb(0.15f, 0.15f, 0.17f);
    QTest::newRow("Xcode") << "Xcode" << rgb(0.10f, 0.43f, 0.94f);
    QTest::newRow("Terminal") << "GNOME Terminal" << rgb(0.20f, 0.22f, 0.25f);
    QTest::newRow("Notes") << "Notes" << token(SettingsColor::amber);
    QTest::newRow("Discord") << "Discord" << rgb(0.35f, 0.39f, 0.94f);
    // The order decides overlaps.
    QTest::newRow("mail before notes") << "Mail Notes" << token(SettingsColor::blue);
    QTest::newRow("notion before notes") << "Notion" << rgb(0.10f, 0.10f, 0.11f);
    QTest::newRow("slack before mail") << "Slack Mail" << rgb(0.36f, 0.18f, 0.35f);
    QTest::newRow("messages before notes") << "Messages Notes" << token(SettingsColor::green);
    // No keyword: a fallback fixed by the name's FNV-1a hash modulo 5. These colours are the
    // same in every process, which a per-process seeded hash would not give.
    QTest::newRow("empty") << "" << token(SettingsColor::blue);
    QTest::newRow("Zed") << "Zed" << token(SettingsColor::accent);
    QTest::newRow("Obsidian") << "Obsidian" << token(SettingsColor::blue);
    QTest::newRow("Kate") << "Kate" << token(SettingsColor::amber);
    QTest::newRow("Unknown app") << "Unknown app" << rose;
    // The hash takes the name as stored, not lowered.
    QTest::newRow("Firefox") << "Firefox" << rose;
    QTest::newRow("firefox") << "firefox" << token(SettingsColor::violet);
    QTest::newRow("emoji") << QStringLiteral("\U0001F469\u200D\U0001F4BB Studio") << token(SettingsColor::amber);
  }

  void tint() {
    QFETCH(QString, name);
    QFETCH(Tint, expected);
    const Tint actual = SettingsAppMonogram::tint(name);
    QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1: %2 %3")
                                                .arg(name)
                                                .arg(actual.token ? int(*actual.token) : -1)
                                                .arg(actual.fixed.name())));
    QCOMPARE(SettingsAppMonogram::tint(name), actual);
  }

  void hashIsFnv1aOverUtf16Units() {
    QCOMPARE(SettingsAppMonogram::stableHash(QString()), 2166136261u);
    QCOMPARE(SettingsAppMonogram::stableHash(QStringLiteral("Firefox")), 629096154u);
    QCOMPARE(SettingsAppMonogram::stableHash(QStringLiteral("Caf\u00E9")), 3006700956u);
  }

  void paletteTintsFollowTheAppearance() {
    const Tint mail = SettingsAppMonogram::tint(QStringLiteral("Mail"));
    QCOMPARE(mail.color(false), SettingsTheme::color(SettingsColor::blue, false));
    QCOMPARE(mail.color(true), SettingsTheme::color(SettingsColor::blue, true));
    QVERIFY(mail.color(false) != mail.color(true));
    const Tint slack = SettingsAppMonogram::tint(QStringLiteral("Slack"));
    QCOMPARE(slack.color(false), slack.color(true));
    QCOMPARE(slack.color(true).alphaF(), 1.0f);
  }
};

QTEST_MAIN(TestSettingsAppMonogram)
#include "tst_settingsappmonogram.moc"
