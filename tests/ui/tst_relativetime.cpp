// Relative times of dictations: the unit, the count towards zero, the language.
#include <QTest>
#include <QTimeZone>

#include "ui/settings/RelativeTime.h"

class TestRelativeTime : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void describe_data() {
    QTest::addColumn<qint64>("offset");  // seconds from now
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("now") << qint64(0) << QByteArray("en_US") << QStringLiteral("in 0 seconds");
    QTest::newRow("seconds") << qint64(-42) << QByteArray("en_US") << QStringLiteral("42 seconds ago");
    QTest::newRow("one minute") << qint64(-60) << QByteArray("en_US") << QStringLiteral("1 minute ago");
    QTest::newRow("minutes towards zero") << qint64(-5 * 60 - 59) << QByteArray("en_US") << QStringLiteral("5 minutes ago");
    QTest::newRow("hours") << qint64(-3 * 3600 - 10) << QByteArray("en_US") << QStringLiteral("3 hours ago");
    QTest::newRow("days") << qint64(-2 * 86400) << QByteArray("en_US") << QStringLiteral("2 days ago");
    QTest::newRow("weeks") << qint64(-15 * 86400) << QByteArray("en_US") << QStringLiteral("2 weeks ago");
    QTest::newRow("months") << qint64(-70 * 86400) << QByteArray("en_US") << QStringLiteral("2 months ago");
    QTest::newRow("years") << qint64(-800 * 86400) << QByteArray("en_US") << QStringLiteral("2 years ago");
    // A clock set back makes a record lie ahead.
    QTest::newRow("future") << qint64(3 * 60) << QByteArray("en_US") << QStringLiteral("in 3 minutes");
    QTest::newRow("german") << qint64(-5 * 60) << QByteArray("de_DE") << QStringLiteral("vor 5 Minuten");
  }

  void describe() {
    QFETCH(qint64, offset);
    QFETCH(QByteArray, locale);
    QFETCH(QString, expected);
    const QDateTime now(QDate(2026, 12, 19), QTime(9, 30), QTimeZone::utc());
    QCOMPARE(RelativeTime::describe(now.addSecs(offset), now, locale), expected);
  }
};

QTEST_GUILESS_MAIN(TestRelativeTime)
#include "tst_relativetime.moc"
