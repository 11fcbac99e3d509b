#include <QLoggingCategory>
#include <QTest>

#include "core/insertion/TypingService.h"
#include "core/platform/Accessibility.h"
#include "core/platform/Platform.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeKeyEventPoster.h"

namespace {

// Every message of the run, to check the lines and that no text leaks into them.
QStringList messages;
QList<QtMsgType> levels;  // the level of each line in messages
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  messages.append(message);
  levels.append(type);
  if (previousHandler) previousHandler(type, context, message);
}
}  // namespace

class TestTypingService : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeKeyEventPoster> poster;
  std::shared_ptr<FakeAccessibility> accessibility;
  Platform platform;

 private Q_SLOTS:
  void initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.insert.debug=true"));
    previousHandler = qInstallMessageHandler(collect);
  }
  void init() {
    poster = std::make_shared<FakeKeyEventPoster>();
    accessibility = std::make_shared<FakeAccessibility>();
    platform.keyEventPoster = poster;
    platform.accessibility = accessibility;
    messages.clear();
    levels.clear();
  }
  void typesEachCharacterWhole_data();
  void typesEachCharacterWhole();
  void declines_data();
  void declines();
  void aCharacterThatFailsMakesTheAnswerFalse();
};

void TestTypingService::typesEachCharacterWhole_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("characters");
  QTest::newRow("ascii") << "Hi!" << QStringList{"H", "i", "!"};
  QTest::newRow("combining accent, flag, family, CJK, line break")
      << QString::fromUtf8("e\u0301🇫🇷👨‍👩‍👧中\n")
      << QStringList{QString::fromUtf8("e\u0301"), "🇫🇷", "👨‍👩‍👧", "中", "\n"};
  QTest::newRow("crlf is one character") << "a\r\nb" << QStringList{"a", "\r\n", "b"};
}

void TestTypingService::typesEachCharacterWhole() {
  QFETCH(QString, text);
  QFETCH(QStringList, characters);
  QVERIFY(TypingService::type(platform, text));
  QCOMPARE(poster->typed, characters);
  QCOMPARE(poster->announced, text);
  QCOMPARE(poster->sessionsEnded, 1);
  QCOMPARE(messages.last(), QStringLiteral("typing: posted %1 characters").arg(characters.size()));
  for (const QString& m : messages) QVERIFY2(!m.contains(text), qPrintable(m));
}

void TestTypingService::declines_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("trusted");
  QTest::addColumn<bool>("canType");
  QTest::addColumn<bool>("expected");
  QTest::addColumn<QString>("logLine");  // empty: nothing logged
  QTest::addColumn<bool>("defaultLevel");  // the line is at default level, else at debug level
  // The limit counts user-perceived characters, not UTF-16 units: 4000 family emoji are 44000 units.
  const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
  QTest::newRow("empty") << QString() << true << true << false << QString() << false;
  QTest::newRow("empty, untrusted") << QString() << false << true << false << QString() << false;
  // Synthetic keys need no accessibility on X11: the switched-off bus bars nothing here.
  QTest::newRow("accessibility off") << "abc" << false << true << true << "typing: posted 3 characters" << true;
  QTest::newRow("4000 characters are typed")
      << family.repeated(4000) << true << true << true << "typing: posted 4000 characters" << true;
  QTest::newRow("4001 characters are refused") << QString("a").repeated(4001) << true << true << false
                                               << "typing: refusing 4001 chars (limit 4000)" << true;
  QTest::newRow("no event source") << "abc" << true << false << false << "typing: could not create event source"
                                   << false;
}

void TestTypingService::declines() {
  QFETCH(QString, text);
  QFETCH(bool, trusted);
  QFETCH(bool, canType);
  QFETCH(bool, expected);
  QFETCH(QString, logLine);
  QFETCH(bool, defaultLevel);
  accessibility->trusted = trusted;
  poster->canType = canType;
  QCOMPARE(TypingService::type(platform, text), expected);
  QCOMPARE(messages, logLine.isEmpty() ? QStringList() : QStringList{logLine});
  if (!logLine.isEmpty()) QCOMPARE(levels.first(), defaultLevel ? QtInfoMsg : QtDebugMsg);
  if (!expected) QVERIFY(poster->typed.isEmpty());
  if (expected) QCOMPARE(poster->typed.size(), text.startsWith(QLatin1Char('a')) ? 3 : 4000);
}

void TestTypingService::aCharacterThatFailsMakesTheAnswerFalse() {
  poster->failingCharacters = {"€"};
  QVERIFY(!TypingService::type(platform, QStringLiteral("a€b€")));
  QCOMPARE(poster->typed, (QStringList{"a", "b"}));  // the others stay typed
  QCOMPARE(messages, QStringList{"typing: only posted 2/4 characters"});
  QCOMPARE(levels, QList<QtMsgType>{QtDebugMsg});
  QCOMPARE(poster->sessionsEnded, 1);
}

QTEST_GUILESS_MAIN(TestTypingService)
#include "tst_typing_service.moc"
