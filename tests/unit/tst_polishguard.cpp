// The polish guard: which AI polishes are thrown away, and why.
#include <QtTest>

#include "core/pipeline/PolishGuard.h"

class TestPolishGuard : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void words_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("example") << "Don't stop, e-mail me at 9!"
                             << QStringList{"don", "t", "stop", "e", "mail", "me", "at", "9"};
    QTest::newRow("repeats kept") << "Very very GOOD" << QStringList{"very", "very", "good"};
    QTest::newRow("punctuation only") << " ... !? " << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("marks stay in the word") << QString::fromUtf8("cafe\u0301 ok") << QStringList{QString::fromUtf8("cafe\u0301"), "ok"};
    QTest::newRow("non-latin letters") << QString::fromUtf8("Привет, мир") << QStringList{QString::fromUtf8("привет"), QString::fromUtf8("мир")};
    QTest::newRow("letters beyond the BMP") << QString::fromUtf8("\U0001D400b c") << QStringList{QString::fromUtf8("\U0001D400b"), "c"};
    QTest::newRow("underscore splits") << "snake_case" << QStringList{"snake", "case"};
  }
  void words() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(PolishGuard::words(text), expected);
  }

  void answerOpenersInOrder() {
    QCOMPARE(PolishGuard::answerOpeners(),
             (QStringList{"sure", "yes", "no", "certainly", "of course", "absolutely", "here is", "here's", "i can",
                          "i'd be happy", "great question"}));
  }

  void rejection_data() {
    QTest::addColumn<QString>("polished");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("reason");  // empty: accepted
    const QString ten = "one two three four five six seven eight nine ten";
    QTest::newRow("empty answer") << "" << "hello there" << "empty";
    QTest::newRow("punctuation-only answer") << "?!." << "hello there" << "empty";
    QTest::newRow("empty dictation") << "Hello there." << "  " << "empty";
    QTest::newRow("16 of 10 words") << ten + " one two three four five six" << ten << "";
    QTest::newRow("17 of 10 words") << ten + " one two three four five six seven" << ten << "longer";
    QTest::newRow("1 word allows 4") << "hello hello hello hello" << "hello" << "";
    QTest::newRow("1 word, 5 is longer") << "hello hello hello hello hello" << "hello" << "longer";
    QTest::newRow("2 new of 5") << "alpha beta gamma new1 new2" << "alpha beta gamma delta" << "";
    QTest::newRow("3 new of 5") << "alpha beta new0 new1 new2" << "alpha beta gamma delta" << "new words";
    // 20 polished words: up to 7 (20 * 35 / 100) new ones.
    const QString base = "a b c d e f g h i j k l m";
    QTest::newRow("7 new of 20") << base + " n1 n2 n3 n4 n5 n6 n7" << base + " z" << "";
    QTest::newRow("8 new of 20") << "a b c d e f g h i j k l n1 n2 n3 n4 n5 n6 n7 n8" << base + " o p" << "new words";
    QTest::newRow("kept 4 of 8") << "a b c d" << "a b c d e f g h" << "";
    QTest::newRow("kept 3 of 8") << "a b c" << "a b c d e f g h" << "dropped words";
    QTest::newRow("repeats all kept") << "very good" << "very very good" << "";
    QTest::newRow("opener shared with dictation") << "Sure thing, I will send it." << "sure thing i will send it" << "";
    QTest::newRow("sure answers a request") << "Sure, you can send me the file today."
                                           << "can you send me the file today" << "answer opener";
    QTest::newRow("yes answers a request") << "Yes, I can send you the file today."
                                          << "can you send me the file today" << "answer opener";
    QTest::newRow("no inside a longer word") << "Nobody came." << "nobody came" << "";
    QTest::newRow("yes2 is not yes") << "yes2 we go" << "we go" << "";
    QTest::newRow("opener alone") << "Yes." << "yes" << "";
    // The first whole-word opener decides; "no" matching the dictation ends the search.
    QTest::newRow("opener in both ends search") << "No, I can go" << "no i can go" << "";
    QTest::newRow("two-word opener") << "Of course we can meet." << "we can meet of" << "answer opener";
    QTest::newRow("question answered") << "It is noon." << "what time is it?" << "question answered";
    QTest::newRow("question kept") << "What time is it?" << "what time is it?" << "";
    QTest::newRow("question with trailing space") << "It is noon." << "what time is it?  \n" << "question answered";
    QTest::newRow("placeholder") << "Thanks, [Name] will call" << "thanks name will call" << "placeholder";
    QTest::newRow("bracket already dictated") << "Thanks [Name] will call" << "thanks [name] will call" << "";
  }
  void rejection() {
    QFETCH(QString, polished);
    QFETCH(QString, original);
    QFETCH(QString, reason);
    const std::optional<QString> result = PolishGuard::rejection(polished, original);
    QCOMPARE(result.value_or(QString()), reason);
  }
};

QTEST_GUILESS_MAIN(TestPolishGuard)
#include "tst_polishguard.moc"
