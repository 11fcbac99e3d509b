#include <QTest>

#include "linux/PocketSphinxText.h"

class TestPocketSphinxText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void capitalPronoun_data();
  void capitalPronoun();
};

void TestPocketSphinxText::capitalPronoun_data() {
  QTest::addColumn<QString>("hypothesis");
  QTest::addColumn<QString>("expected");
  QTest::newRow("the pronoun mid-sentence") << "um so i think we should uh go tomorrow"
                                            << "um so I think we should uh go tomorrow";
  QTest::newRow("first and last word") << "i know what i" << "I know what I";
  QTest::newRow("alone") << "i" << "I";
  QTest::newRow("every contraction") << "i'm sure i'll see what i've done and i'd know"
                                     << "I'm sure I'll see what I've done and I'd know";
  QTest::newRow("a joined final with its leading space") << " and then i left" << " and then I left";
  QTest::newRow("runs of white space kept") << "i  said\ti" << "I  said\tI";
  QTest::newRow("words that start with i") << "is it in ice i.e. if" << "is it in ice i.e. if";
  QTest::newRow("words that contain i") << "hi ski wi fi" << "hi ski wi fi";
  QTest::newRow("other words with an apostrophe") << "it's isn't i's i'mm" << "it's isn't i's i'mm";
  QTest::newRow("no words") << "" << "";
}

void TestPocketSphinxText::capitalPronoun() {
  QFETCH(QString, hypothesis);
  QFETCH(QString, expected);
  QCOMPARE(PocketSphinxText::withCapitalPronoun(hypothesis), expected);
}

QTEST_APPLESS_MAIN(TestPocketSphinxText)
#include "tst_pocketsphinxtext.moc"
