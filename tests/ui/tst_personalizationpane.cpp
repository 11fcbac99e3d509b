// The Personalization pane over a real model on the in-memory platform: the two lists and
// their empty texts, adding words and pairs by button and Return, duplicates, removal, the
// row binding outside the list, and rows edited in place keeping the focus of the field typed in.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/PersonalizationPane.h"

namespace {

// The pane in a host as wide as the settings window gives it, shown and active.
struct Pane {
  explicit Pane(const QStringList& words = {}, const QList<WordReplacement>& pairs = {}, bool dark = false) {
    AppModel& model = fixture.build();
    model.setCustomVocabulary(words);
    model.setWordReplacements(pairs);
    host.setPalette(SettingsPaneHost::palette(dark));
    host.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    // The host's size is the test's: the pane's minimum never reaches the window.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    pane = new PersonalizationPane(model, &host);
    column->addWidget(pane);
    savesAtStart = fixture.defaults->saves;
    fit();
    host.show();
    host.activateWindow();
  }
  // 669 wide, as tall as the pane needs at that width.
  void fit() {
    const int height = host.layout()->hasHeightForWidth() ? host.layout()->totalHeightForWidth(669)
                                                          : host.layout()->totalSizeHint().height();
    host.resize(669, height);
  }
  AppModel& model() { return *fixture.model; }
  // Saves since the pane was built.
  int saves() const { return fixture.defaults->saves - savesAtStart; }
  QStringList ids() {
    QStringList list;
    for (const WordReplacement& entry : model().wordReplacements()) list << entry.id;
    return list;
  }
  // Dividers shown between the rows, top to bottom, by the row above each.
  int visibleDividers() {
    int n = 0;
    for (auto* divider : pane->replacementList()->findChildren<SettingsDivider*>())
      if (divider->isVisibleTo(pane->replacementList())) ++n;
    return n;
  }

  ModelFixture fixture;
  QWidget host;
  PersonalizationPane* pane = nullptr;
  int savesAtStart = 0;
};

void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

WordReplacement pair(const QString& heard, const QString& written) { return WordReplacement::make(heard, written); }

}  // namespace

class TestPersonalizationPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void lists_data();
  void lists();
  void submitVocabulary_data();
  void submitVocabulary();
  void submitReplacement_data();
  void submitReplacement();
  void removeRowsAndChips();
  void typingInARowKeepsItsField();
  void rowsFollowEditsMadeElsewhere();
  void bindingOutsideTheList_data();
  void bindingOutsideTheList();
  void longWordsAndWrapping();
  void screenshots();
};

void TestPersonalizationPane::lists_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<QStringList>("heard");
  QTest::newRow("both empty") << QStringList{} << QStringList{};
  QTest::newRow("words only") << QStringList{"Lorvane", "Kubernetes"} << QStringList{};
  QTest::newRow("pairs only") << QStringList{} << QStringList{"teh", "gonna", "k8s"};
  // Markup is shown as typed.
  QTest::newRow("both, one of markup")
      << QStringList{"<b>x</b><img src=a>", "Ada"} << QStringList{"<b>x</b><img src=a>"};
}

void TestPersonalizationPane::lists() {
  QFETCH(QStringList, words);
  QFETCH(QStringList, heard);
  QList<WordReplacement> pairs;
  for (const QString& h : heard) pairs << pair(h, h.toUpper());
  Pane p(words, pairs);
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));

  QCOMPARE(p.pane->vocabularyBadge()->count(), words.size());
  QCOMPARE(p.pane->vocabularyEmptyText()->isVisibleTo(p.pane), words.isEmpty());
  QCOMPARE(p.pane->vocabularyEmptyText()->text(), QStringLiteral("No vocabulary yet. Add names or terms below."));
  QStringList chips;
  for (VocabularyChip* chip : p.pane->vocabularyChips()) {
    QVERIFY(chip->isVisibleTo(p.pane));
    QCOMPARE(chip->height(), 23);
    QCOMPARE(chip->shownText(), chip->word());
    chips << chip->word();
  }
  QCOMPARE(chips, words);

  QCOMPARE(p.pane->replacementsEmptyText()->isVisibleTo(p.pane), heard.isEmpty());
  QCOMPARE(p.pane->replacementsEmptyText()->text(), QStringLiteral("No replacements yet."));
  QCOMPARE(p.pane->replacementRows().size(), heard.size());
  for (qsizetype i = 0; i < heard.size(); ++i) {
    ReplacementRow* row = p.pane->replacementRows()[i];
    QCOMPARE(row->heardField()->text(), heard[i]);
    QCOMPARE(row->writtenField()->text(), heard[i].toUpper());
    QCOMPARE(row->heardField()->placeholderText(), QStringLiteral("Heard"));
    QCOMPARE(row->writtenField()->placeholderText(), QStringLiteral("Write as"));
    QCOMPARE(row->removeButton()->toolTip(), QStringLiteral("Remove replacement"));
  }
  QCOMPARE(p.visibleDividers(), std::max<int>(0, int(heard.size()) - 1));
  // Showing the lists saves nothing.
  QCOMPARE(p.saves(), 0);
}

void TestPersonalizationPane::submitVocabulary_data() {
  QTest::addColumn<QStringList>("before");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("byReturn");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<QString>("fieldAfter");
  QTest::addColumn<int>("saves");
  QTest::newRow("empty, Add") << QStringList{} << "" << false << QStringList{} << "" << 0;
  QTest::newRow("blanks, Return: kept in the field") << QStringList{} << "   " << true << QStringList{} << "   " << 0;
  QTest::newRow("blanks, Add") << QStringList{} << "  " << false << QStringList{} << "  " << 0;
  QTest::newRow("padded word, Return") << QStringList{"Ada"} << "  Kubernetes  " << true
                                       << QStringList{"Ada", "Kubernetes"} << "" << 1;
  QTest::newRow("padded word, Add") << QStringList{} << " Lorvane " << false << QStringList{"Lorvane"} << "" << 1;
  QTest::newRow("present in another case: field still emptied")
      << QStringList{"Lorvane"} << "LORVANE" << true << QStringList{"Lorvane"} << "" << 0;
}

void TestPersonalizationPane::submitVocabulary() {
  QFETCH(QStringList, before);
  QFETCH(QString, typed);
  QFETCH(bool, byReturn);
  QFETCH(QStringList, after);
  QFETCH(QString, fieldAfter);
  QFETCH(int, saves);
  Pane p(before);
  QVERIFY(QTest::qWaitForWindowActive(&p.host));
  SettingsField* field = p.pane->vocabularyField();
  QCOMPARE(field->placeholderText(), QStringLiteral("Add a name or term"));
  field->setFocus();
  QTest::keyClicks(field, typed);
  QCOMPARE(p.pane->newVocabulary(), typed);
  QCOMPARE(p.pane->addVocabularyButton()->isEnabled(), !typed.trimmed().isEmpty());
  if (byReturn) {
    QTest::keyClick(field, Qt::Key_Return);
  } else {
    QTest::mouseClick(p.pane->addVocabularyButton(), Qt::LeftButton);
  }
  settle();
  QCOMPARE(p.model().customVocabulary(), after);
  QCOMPARE(p.pane->newVocabulary(), fieldAfter);
  QCOMPARE(field->text(), fieldAfter);
  QCOMPARE(p.saves(), saves);
  QCOMPARE(p.pane->vocabularyBadge()->count(), after.size());
  QCOMPARE(p.pane->vocabularyChips().size(), after.size());
  QCOMPARE(p.pane->vocabularyEmptyText()->isVisibleTo(p.pane), after.isEmpty());
}

void TestPersonalizationPane::submitReplacement_data() {
  QTest::addColumn<QStringList>("existing");  // heard sides already listed
  QTest::addColumn<QString>("heard");
  QTest::addColumn<QString>("written");
  QTest::addColumn<bool>("usable");
  QTest::addColumn<QStringList>("heardAfter");
  QTest::newRow("both empty") << QStringList{} << "" << "" << false << QStringList{};
  QTest::newRow("written side empty") << QStringList{} << "teh" << "" << false << QStringList{};
  QTest::newRow("heard side only blanks") << QStringList{} << "   " << "the" << false << QStringList{};
  // The pair is stored exactly as typed.
  QTest::newRow("padded pair") << QStringList{} << " teh " << " the " << true << QStringList{" teh "};
  QTest::newRow("same heard twice: two rows") << QStringList{"teh"} << "teh" << "THE" << true
                                              << QStringList{"teh", "teh"};
}

void TestPersonalizationPane::submitReplacement() {
  QFETCH(QStringList, existing);
  QFETCH(QString, heard);
  QFETCH(QString, written);
  QFETCH(bool, usable);
  QFETCH(QStringList, heardAfter);
  QList<WordReplacement> pairs;
  for (const QString& h : existing) pairs << pair(h, QStringLiteral("the"));
  Pane p({}, pairs);
  QVERIFY(QTest::qWaitForWindowActive(&p.host));
  p.pane->heardDraftField()->setFocus();
  QTest::keyClicks(p.pane->heardDraftField(), heard);
  p.pane->writtenDraftField()->setFocus();
  QTest::keyClicks(p.pane->writtenDraftField(), written);
  // Return in either field adds nothing.
  QTest::keyClick(p.pane->writtenDraftField(), Qt::Key_Return);
  QTest::keyClick(p.pane->heardDraftField(), Qt::Key_Return);
  QCOMPARE(p.model().wordReplacements().size(), existing.size());
  QCOMPARE(p.pane->draftUsable(), usable);
  QCOMPARE(p.pane->addReplacementButton()->isEnabled(), usable);

  QTest::mouseClick(p.pane->addReplacementButton(), Qt::LeftButton);
  // Called past the disabled button, the model still refuses and the fields stay.
  p.pane->submitReplacement();
  settle();
  QStringList stored;
  for (const WordReplacement& entry : p.model().wordReplacements()) stored << entry.heard;
  QCOMPARE(stored, heardAfter);
  if (usable) {
    QCOMPARE(p.model().wordReplacements().last().replacement, written);
    QCOMPARE(p.saves(), 1);
    QCOMPARE(p.pane->draftHeard(), QString());
    QCOMPARE(p.pane->draftWritten(), QString());
    QCOMPARE(p.pane->heardDraftField()->text(), QString());
    QCOMPARE(p.pane->writtenDraftField()->text(), QString());
    QCOMPARE(p.pane->replacementRows().size(), heardAfter.size());
    QCOMPARE(p.pane->replacementRows().last()->id(), p.model().wordReplacements().last().id);
  } else {
    QCOMPARE(p.saves(), 0);
    QCOMPARE(p.pane->draftHeard(), heard);
    QCOMPARE(p.pane->draftWritten(), written);
  }
}

void TestPersonalizationPane::removeRowsAndChips() {
  Pane p({"Ada", "Lorvane", "Kubernetes"}, {pair("one", "1"), pair("two", "2"), pair("three", "3")});
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));
  const QStringList ids = p.ids();
  ReplacementRow* first = p.pane->replacementRows()[0];
  ReplacementRow* last = p.pane->replacementRows()[2];
  QCOMPARE(p.visibleDividers(), 2);

  QTest::mouseClick(p.pane->replacementRows()[1]->removeButton(), Qt::LeftButton);
  settle();
  QCOMPARE(p.ids(), (QStringList{ids[0], ids[2]}));
  QCOMPARE(p.saves(), 1);
  // The rows left are the same widgets; one divider between them, none below the last.
  QCOMPARE(p.pane->replacementRows(), (QList<ReplacementRow*>{first, last}));
  QCOMPARE(p.visibleDividers(), 1);
  QCOMPARE(last->binding().position(), 1);
  // The row now second edits the entry now second.
  last->writtenField()->setFocus();
  QTest::keyClick(last->writtenField(), Qt::Key_Backspace);
  QCOMPARE(p.model().wordReplacements()[1].replacement, QString());
  QCOMPARE(p.model().wordReplacements()[0].replacement, QStringLiteral("1"));

  QTest::mouseClick(p.pane->vocabularyChips()[1]->removeButton(), Qt::LeftButton);
  settle();
  QCOMPARE(p.model().customVocabulary(), (QStringList{"Ada", "Kubernetes"}));
  QCOMPARE(p.pane->vocabularyChips().size(), 2);
  QCOMPARE(p.pane->vocabularyBadge()->count(), 2);

  // Down to nothing: the empty texts return.
  QTest::mouseClick(p.pane->replacementRows()[0]->removeButton(), Qt::LeftButton);
  settle();
  QTest::mouseClick(p.pane->replacementRows()[0]->removeButton(), Qt::LeftButton);
  settle();
  QVERIFY(p.model().wordReplacements().isEmpty());
  QVERIFY(p.pane->replacementsEmptyText()->isVisibleTo(p.pane));
  QCOMPARE(p.visibleDividers(), 0);
}

void TestPersonalizationPane::typingInARowKeepsItsField() {
  Pane p({}, {pair("teh", "th"), pair("gonna", "going to")});
  p.model().setFinalizedText(QStringLiteral("teh cat"));
  p.model().refreshCleaned();
  QVERIFY(!p.model().cleanedText().contains(QStringLiteral("the"), Qt::CaseInsensitive));
  QVERIFY(QTest::qWaitForWindowActive(&p.host));
  ReplacementRow* row = p.pane->replacementRows()[0];
  QLineEdit* field = row->writtenField();
  field->setFocus();
  QCOMPARE(QApplication::focusWidget(), field);

  QTest::keyClicks(field, QStringLiteral("ee"));
  QCOMPARE(p.model().wordReplacements()[0].replacement, QStringLiteral("thee"));
  QCOMPARE(p.model().wordReplacements()[0].heard, QStringLiteral("teh"));
  // Every keystroke saved and cleaned the transcript again.
  QCOMPARE(p.saves(), 2);
  QVERIFY(p.model().cleanedText().contains(QStringLiteral("thee"), Qt::CaseInsensitive));
  // The same row and field, still focused, the caret after what was typed.
  QCOMPARE(p.pane->replacementRows()[0], row);
  QCOMPARE(row->writtenField(), field);
  QCOMPARE(QApplication::focusWidget(), field);
  QCOMPARE(field->cursorPosition(), 4);

  // Typing in the middle keeps the caret there.
  field->setCursorPosition(1);
  QTest::keyClick(field, 'x');
  QCOMPARE(p.model().wordReplacements()[0].replacement, QStringLiteral("txhee"));
  QCOMPARE(field->cursorPosition(), 2);

  // Emptying the heard side keeps the row; the change is saved.
  QLineEdit* heard = row->heardField();
  heard->setFocus();
  heard->selectAll();
  QTest::keyClick(heard, Qt::Key_Backspace);
  settle();
  QCOMPARE(p.model().wordReplacements().size(), 2);
  QCOMPARE(p.model().wordReplacements()[0].heard, QString());
  QCOMPARE(p.saves(), 4);
  QCOMPARE(p.pane->replacementRows()[0], row);
  QCOMPARE(QApplication::focusWidget(), heard);
}

void TestPersonalizationPane::rowsFollowEditsMadeElsewhere() {
  Pane p({}, {pair("teh", "the")});
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));
  ReplacementRow* row = p.pane->replacementRows()[0];
  WordReplacement entry = p.model().wordReplacements()[0];
  entry.replacement = QStringLiteral("THE");
  p.model().replaceWordReplacement(0, entry);
  QCOMPARE(row->writtenField()->text(), QStringLiteral("THE"));
  QCOMPARE(p.saves(), 1);
  // A pair added elsewhere gets a row below; the first row stays.
  p.model().addReplacement(QStringLiteral("k8s"), QStringLiteral("Kubernetes"));
  QCOMPARE(p.pane->replacementRows().size(), 2);
  QCOMPARE(p.pane->replacementRows()[0], row);
  QCOMPARE(p.pane->replacementRows()[1]->heardField()->text(), QStringLiteral("k8s"));
  QCOMPARE(p.saves(), 2);
  p.model().addVocabulary(QStringLiteral("Ada"));
  QCOMPARE(p.pane->vocabularyChips().size(), 1);
  QCOMPARE(p.pane->vocabularyBadge()->count(), 1);
}

void TestPersonalizationPane::bindingOutsideTheList_data() {
  QTest::addColumn<int>("position");
  QTest::newRow("before the first") << -1;
  QTest::newRow("one past the last") << 2;
  QTest::newRow("far past") << 100;
}

void TestPersonalizationPane::bindingOutsideTheList() {
  QFETCH(int, position);
  Pane p({}, {pair("one", "1"), pair("two", "2")});
  const QList<WordReplacement> before = p.model().wordReplacements();
  const ReplacementBinding binding = p.pane->replacementBinding(position);
  const WordReplacement read = binding.read();
  QCOMPARE(read.heard, QString());
  QCOMPARE(read.replacement, QString());
  QVERIFY(!read.id.isEmpty());
  QVERIFY(!p.ids().contains(read.id));
  QVERIFY(binding.read().id != read.id);  // a fresh one each time
  QSignalSpy changed(&p.model(), &AppModel::wordReplacementsChanged);
  binding.write(pair("new", "entry"));
  QCOMPARE(changed.count(), 0);
  QCOMPARE(p.model().wordReplacements(), before);
  // Inside the list it reads and writes that entry.
  const ReplacementBinding second = p.pane->replacementBinding(1);
  QCOMPARE(second.read(), before[1]);
  WordReplacement edited = before[1];
  edited.heard = QStringLiteral("deux");
  second.write(edited);
  QCOMPARE(p.model().wordReplacements()[1], edited);
  QCOMPARE(p.pane->replacementRows()[1]->heardField()->text(), QStringLiteral("deux"));
}

void TestPersonalizationPane::longWordsAndWrapping() {
  const QString longWord = QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis").repeated(3);
  QStringList words{longWord};
  for (int i = 0; i < 16; ++i) words << QStringLiteral("Term%1").arg(i);
  Pane p(words);
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));
  settle();
  const QList<VocabularyChip*> chips = p.pane->vocabularyChips();
  const int room = chips[0]->parentWidget()->width();
  QVERIFY(room > 500 && room < 669);
  // The long word stays on one line in a chip no wider than the card, shortened in its middle.
  QCOMPARE(chips[0]->height(), 23);
  QVERIFY(chips[0]->width() <= room);
  const QString shown = chips[0]->shownText();
  QVERIFY(shown.contains(QChar(0x2026)));
  QVERIFY(shown.startsWith(QStringLiteral("Pneumono")));
  QVERIFY(shown.endsWith(QStringLiteral("coniosis")));
  // The short words wrap onto further rows, each starting at the left.
  QSet<int> rows;
  for (VocabularyChip* chip : chips) {
    QVERIFY(chip->geometry().right() < room);
    rows.insert(chip->y());
  }
  QVERIFY(rows.size() >= 3);
  QCOMPARE(chips[1]->x(), 0);
}

void TestPersonalizationPane::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
  QVERIFY(QDir().mkpath(dir));
  for (const bool dark : {false, true}) {
    for (const bool filled : {false, true}) {
      // The last word is too long for a row: shortened in its middle.
      const QStringList words =
          filled ? QStringList{"Lorvane", "Kubernetes", "Ada Lovelace", "PostgreSQL", "gRPC",
                               "Pneumonoultramicroscopicsilicovolcanoconiosis-" + QString("very-long-").repeated(9) + "end"}
                 : QStringList{};
      const QList<WordReplacement> pairs =
          filled ? QList<WordReplacement>{pair("teh", "the"), pair("gonna", "going to"), pair("k eight s", "k8s")}
                 : QList<WordReplacement>{};
      Pane p(words, pairs, dark);
      if (filled) {
        p.pane->setDraftHeard(QStringLiteral("post gress"));
      }
      QVERIFY(QTest::qWaitForWindowExposed(&p.host));
      settle();
      p.fit();
      settle();
      const QString name = QStringLiteral("/personalization-%1-%2.png")
                               .arg(filled ? QStringLiteral("filled") : QStringLiteral("empty"),
                                    dark ? QStringLiteral("dark") : QStringLiteral("light"));
      QVERIFY(p.host.grab().save(dir + name));
    }
  }
}

QTEST_MAIN(TestPersonalizationPane)
#include "tst_personalizationpane.moc"
