// The history pane over a real model on the in-memory platform: the list by history size,
// query and expansion, the summary, the delete-all confirmation, copy, delete, the monogram's
// initial, the hover-only buttons and the screenshots of its states.
#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QtTest>

#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/settings/HistoryPane.h"
#include "ui/settings/RelativeTime.h"


namespace {

// n records, newest first: "Dictation 0" is the newest. Record 3's application and record 12's
// text contain "mail" in another letter case; nothing else does.
QList<DictationRecord> makeHistory(int count) {
  QList<DictationRecord> records;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < count; ++i) {
    DictationRecord record;
    record.id = QUuid::createUuid();
    record.date = now.addSecs(-330 - 60 * i);
    record.appName = i == 3 ? QStringLiteral("Thunderbird Mail")
                            : (i % 2 ? QStringLiteral("Kate") : QStringLiteral("Firefox"));
    record.text = i == 12 ? QStringLiteral("Send the eMail before noon") : QStringLiteral("Dictation %1").arg(i);
    record.raw = QStringLiteral("um dictation %1").arg(i);
    records << record;
  }
  return records;
}

QStringList texts(const QList<HistoryRow*>& rows) {
  QStringList list;
  for (HistoryRow* row : rows) list << row->record().text;
  return list;
}

// The title and message of the empty state shown, or nothing.
QStringList emptyState(HistoryPane& pane) {
  SettingsEmptyState* empty = pane.emptyState();
  if (!empty || !empty->isVisibleTo(&pane)) return {};
  QStringList shown;
  for (QLabel* label : empty->findChildren<QLabel*>()) shown << label->text();
  return shown;
}

QString visibleText(QAbstractButton* button, QWidget* root) {
  return button->isVisibleTo(root) ? button->text() : QString();
}

struct Pane {
  explicit Pane(int count, bool dark = false) : host(dark) {
    fixture.build();
    model().setHistory(makeHistory(count));
    pane = host.show(new HistoryPane(model()));
  }
  AppModel& model() { return *fixture.model; }
  void type(const QString& text) {
    pane->searchField()->setFocus();
    QTest::keyClicks(pane->searchField(), text);
  }

  ModelFixture fixture;
  SettingsPaneHost host;
  HistoryPane* pane;
};

void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class TestHistoryPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void list_data();
  void list();
  void expandAndCollapse();
  void summary_data();
  void summary();
  void switchSavesOnceAndKeepsTheRows();
  void clearAsksFirstAndCountsTheWholeHistory();
  void deleteAllCollapsesTheList();
  void copyWritesTheTextAsPlainTextOnly();
  void deleteRemovesThatEntryOnly();
  void newDictationAppearsAtTheTop();
  void initial_data();
  void initial();
  void rowShowsTextAsTypedAndTheRelativeTime();
  void buttonsShowOnlyWhileHoveringAndKeepTheirPlace();
  void longTextStaysWithinTwoLines();
  void screenshots();
};

void TestHistoryPane::list_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("search");
  QTest::addColumn<bool>("showAll");
  QTest::addColumn<QStringList>("rows");    // the texts listed, in order
  QTest::addColumn<QStringList>("empty");   // title and message of the empty state
  QTest::addColumn<QString>("expand");      // the expand button's title; empty: hidden
  QTest::addColumn<bool>("clearSearch");    // the search field's clear button shows
  QTest::addColumn<bool>("clear");          // "Clear" shows

  auto first = [](int n) {
    QStringList list;
    for (int i = 0; i < n; ++i)
      list << (i == 12 ? QStringLiteral("Send the eMail before noon") : QStringLiteral("Dictation %1").arg(i));
    return list;
  };
  const QStringList noDictations{QStringLiteral("No dictations yet"),
                                 QStringLiteral("Finished dictations will appear here.")};
  QTest::newRow("empty") << 0 << "" << false << QStringList() << noDictations << "" << false << false;
  QTest::newRow("empty whatever the search") << 0 << "mail" << false << QStringList() << noDictations << "" << true
                                             << false;
  QTest::newRow("eight: all, no expand") << 8 << "" << false << first(8) << QStringList() << "" << false << true;
  QTest::newRow("nine: first eight") << 9 << "" << false << first(8) << QStringList() << "Show 1 older" << false
                                     << true;
  QTest::newRow("nine expanded") << 9 << "" << true << first(9) << QStringList() << "Show less" << false << true;
  QTest::newRow("200 collapsed") << 200 << "" << false << first(8) << QStringList() << "Show 192 older" << false
                                 << true;
  QTest::newRow("200 expanded") << 200 << "" << true << first(200) << QStringList() << "Show less" << false << true;
  QTest::newRow("blanks are no query") << 9 << "   " << false << first(8) << QStringList() << "Show 1 older" << true
                                       << true;
  QTest::newRow("MAIL in text or app, any case, beyond eight")
      << 30 << " MAIL " << false << QStringList{"Dictation 3", "Send the eMail before noon"} << QStringList() << ""
      << true << true;
  QTest::newRow("a query ignores the expansion")
      << 30 << "kate" << true
      << QStringList{"Dictation 1",  "Dictation 5",  "Dictation 7",  "Dictation 9",  "Dictation 11",
                     "Dictation 13", "Dictation 15", "Dictation 17", "Dictation 19", "Dictation 21",
                     "Dictation 23", "Dictation 25", "Dictation 27", "Dictation 29"}
      << QStringList() << "" << true << true;
  QTest::newRow("no match: the trimmed query as typed")
      << 3 << " MAIL " << false << QStringList() << QStringList{"No matches", "Nothing matches \u201CMAIL\u201D."} << ""
      << true << true;
  QTest::newRow("markup in the query stays text")
      << 9 << "<b>x</b>" << false << QStringList()
      << QStringList{"No matches", "Nothing matches \u201C<b>x</b>\u201D."} << "" << true << true;
}

void TestHistoryPane::list() {
  QFETCH(int, count);
  QFETCH(QString, search);
  QFETCH(bool, showAll);
  QFETCH(QStringList, rows);
  QFETCH(QStringList, empty);
  QFETCH(QString, expand);
  QFETCH(bool, clearSearch);
  QFETCH(bool, clear);

  Pane p(count);
  HistoryPane& pane = *p.pane;
  pane.setShowAll(showAll);
  p.type(search);
  QCOMPARE(pane.search(), search);
  QCOMPARE(texts(pane.rows()), rows);
  QStringList filtered;
  for (const DictationRecord& record : pane.filtered()) filtered << record.text;
  QCOMPARE(filtered, rows);
  for (HistoryRow* row : pane.rows()) QVERIFY(row->isVisibleTo(&pane));
  QCOMPARE(pane.findChildren<HistoryRow*>().size() >= rows.size(), true);
  // Every row but the first comes after a divider: one fewer divider than rows in the list.
  int dividers = 0;
  if (!pane.rows().isEmpty()) {
    QWidget* list = pane.rows().first()->parentWidget();
    for (SettingsDivider* divider : list->findChildren<SettingsDivider*>(Qt::FindDirectChildrenOnly))
      if (divider->isVisibleTo(&pane)) ++dividers;
  }
  QCOMPARE(dividers, std::max<qsizetype>(0, rows.size() - 1));
  QCOMPARE(emptyState(pane), empty);
  QCOMPARE(visibleText(pane.expandButton(), &pane), expand);
  QCOMPARE(pane.clearSearchButton()->isVisibleTo(&pane), clearSearch);
  QCOMPARE(pane.clearButton()->isVisibleTo(&pane), clear);
  for (QLabel* label : pane.findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);

  // The field's clear button empties the query and brings back what showAll still holds.
  if (clearSearch) {
    QTest::mouseClick(pane.clearSearchButton(), Qt::LeftButton);
    QCOMPARE(pane.search(), QString());
    QCOMPARE(pane.searchField()->text(), QString());
    QVERIFY(!pane.clearSearchButton()->isVisibleTo(&pane));
    QCOMPARE(pane.rows().size(), count == 0 ? 0 : (showAll || count <= 8 ? count : 8));
  }
}

void TestHistoryPane::expandAndCollapse() {
  Pane p(9);
  HistoryPane& pane = *p.pane;
  const int collapsed = pane.height();
  QTest::mouseClick(pane.expandButton(), Qt::LeftButton);
  QVERIFY(pane.showAll());
  QCOMPARE(pane.rows().size(), 9);
  QCOMPARE(pane.expandButton()->text(), QStringLiteral("Show less"));
  // The list grows to its full height once the short animation has run.
  QTRY_VERIFY_WITH_TIMEOUT(pane.rows().last()->geometry().bottom() < pane.rows().last()->parentWidget()->height(),
                           5000);
  p.host.fit();
  QVERIFY(pane.height() > collapsed);
  QTest::mouseClick(pane.expandButton(), Qt::LeftButton);
  QVERIFY(!pane.showAll());
  QCOMPARE(pane.rows().size(), 8);
  QCOMPARE(pane.expandButton()->text(), QStringLiteral("Show 1 older"));
}

void TestHistoryPane::summary_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("expected");
  QTest::newRow("nothing") << 0 << true << "Nothing saved";
  QTest::newRow("nothing, paused") << 0 << false << "Nothing saved";
  QTest::newRow("one") << 1 << true << "1 dictation saved on this computer";
  QTest::newRow("twelve, paused") << 12 << false << "12 dictations saved \u00B7 recording paused";
  QTest::newRow("200, no grouping") << 200 << true << "200 dictations saved on this computer";
}

void TestHistoryPane::summary() {
  QFETCH(int, count);
  QFETCH(bool, enabled);
  QFETCH(QString, expected);
  QCOMPARE(HistoryPane::historySummary(makeHistory(count), enabled), expected);
  Pane p(count);
  p.model().setHistoryEnabled(enabled);
  QCOMPARE(p.pane->summaryLabel()->text(), expected);
  // The summary counts the whole history, whatever is listed.
  p.type(QStringLiteral("Dictation 0"));
  QCOMPARE(p.pane->summaryLabel()->text(), expected);
}

void TestHistoryPane::switchSavesOnceAndKeepsTheRows() {
  Pane p(3);
  auto* toggle = p.pane->findChild<SettingsToggle*>();
  QVERIFY(toggle);
  const int saves = p.fixture.defaults->saves;
  QTest::mouseClick(toggle, Qt::LeftButton);
  QVERIFY(!p.model().historyEnabled());
  QCOMPARE(p.fixture.defaults->saves, saves + 1);
  QCOMPARE(p.pane->rows().size(), 3);
  QCOMPARE(p.pane->summaryLabel()->text(), QStringLiteral("3 dictations saved \u00B7 recording paused"));
}

void TestHistoryPane::clearAsksFirstAndCountsTheWholeHistory() {
  Pane p(30);
  HistoryPane& pane = *p.pane;
  p.type(QStringLiteral("mail"));
  QCOMPARE(pane.rows().size(), 2);
  QVERIFY(pane.footer()->isVisibleTo(&pane));
  QVERIFY(!pane.confirmationBar()->isVisibleTo(&pane));

  QTest::mouseClick(pane.clearButton(), Qt::LeftButton);
  QVERIFY(pane.confirmClear());
  QVERIFY(!pane.footer()->isVisibleTo(&pane));
  QVERIFY(pane.confirmationBar()->isVisibleTo(&pane));
  QCOMPARE(pane.confirmationLabel()->text(), QStringLiteral("Delete all 30 dictations? This can\u2019t be undone."));

  QTest::mouseClick(pane.cancelButton(), Qt::LeftButton);
  QVERIFY(!pane.confirmClear());
  QVERIFY(pane.footer()->isVisibleTo(&pane));
  QCOMPARE(p.model().history().size(), 30);
  QCOMPARE(pane.search(), QStringLiteral("mail"));
}

void TestHistoryPane::deleteAllCollapsesTheList() {
  Pane p(12);
  HistoryPane& pane = *p.pane;
  QTest::mouseClick(pane.expandButton(), Qt::LeftButton);
  QCOMPARE(pane.rows().size(), 12);
  QTest::mouseClick(pane.clearButton(), Qt::LeftButton);
  QTest::mouseClick(pane.deleteAllButton(), Qt::LeftButton);
  QVERIFY(p.model().history().isEmpty());
  QVERIFY(!pane.confirmClear());
  QVERIFY(!pane.showAll());
  QVERIFY(pane.footer()->isVisibleTo(&pane));
  QCOMPARE(pane.summaryLabel()->text(), QStringLiteral("Nothing saved"));
  QVERIFY(!pane.clearButton()->isVisibleTo(&pane));
  QCOMPARE(emptyState(pane).value(0), QStringLiteral("No dictations yet"));
  // The file holds the empty history.
  QFile file(p.model().historyFileURL());
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QJsonDocument::fromJson(file.readAll()).array().size(), 0);
  deleteDeferred();

  // The next entries show collapsed again.
  p.model().setHistory(makeHistory(10));
  QCOMPARE(pane.rows().size(), 8);
  QCOMPARE(pane.expandButton()->text(), QStringLiteral("Show 2 older"));
}

void TestHistoryPane::copyWritesTheTextAsPlainTextOnly() {
  Pane p(3);
  p.fixture.pasteboard->setByOther(
      {PasteboardItem{{{QStringLiteral("text/html"), "<i>old</i>"}, {QStringLiteral("text/plain"), "old"}}}});
  p.fixture.pasteboard->clearJournal();
  HistoryRow* row = p.pane->rows().at(1);
  QTest::mouseClick(row->copyButton(), Qt::LeftButton);
  QCOMPARE(p.fixture.pasteboard->journal(), (QStringList{"clear", "write"}));
  const QList<PasteboardItem> content = p.fixture.pasteboard->content();
  QCOMPARE(content.size(), 1);
  QCOMPARE(content.first().formats.size(), 1);
  QCOMPARE(content.first().formats.first().first, QStringLiteral("text/plain"));
  // The cleaned text, never the raw transcript.
  QCOMPARE(QString::fromUtf8(content.first().formats.first().second), QStringLiteral("Dictation 1"));
  // Nothing restores the clipboard later.
  p.fixture.scheduler->advance(std::chrono::seconds(5));
  QCOMPARE(p.fixture.pasteboard->content(), content);
  QCOMPARE(p.model().history().size(), 3);
}

void TestHistoryPane::deleteRemovesThatEntryOnly() {
  Pane p(12);
  HistoryPane& pane = *p.pane;
  p.type(QStringLiteral("kate"));
  const DictationRecord doomed = pane.rows().at(1)->record();
  QTest::mouseClick(pane.rows().at(1)->deleteButton(), Qt::LeftButton);
  deleteDeferred();
  QCOMPARE(p.model().history().size(), 11);
  for (const DictationRecord& record : p.model().history()) QVERIFY(record.id != doomed.id);
  QCOMPARE(texts(pane.rows()), (QStringList{"Dictation 1", "Dictation 7", "Dictation 9", "Dictation 11"}));
  QCOMPARE(pane.search(), QStringLiteral("kate"));
  QFile file(p.model().historyFileURL());
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QJsonDocument::fromJson(file.readAll()).array().size(), 11);

  // Without a query the list fills up to eight again.
  pane.setSearch(QString());
  QCOMPARE(pane.rows().size(), 8);
  QCOMPARE(pane.expandButton()->text(), QStringLiteral("Show 3 older"));
}

void TestHistoryPane::newDictationAppearsAtTheTop() {
  Pane p(8);
  DictationRecord fresh{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("Slack"),
                        QStringLiteral("Just said"), std::nullopt};
  p.model().insertHistory(0, fresh);
  QCOMPARE(p.pane->rows().size(), 8);
  QCOMPARE(p.pane->rows().first()->record(), fresh);
  QCOMPARE(p.pane->expandButton()->text(), QStringLiteral("Show 1 older"));
  QCOMPARE(p.pane->summaryLabel()->text(), QStringLiteral("9 dictations saved on this computer"));
}

void TestHistoryPane::initial_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  QTest::newRow("letter") << "slack" << "S";
  QTest::newRow("leading blanks") << "  \tfirefox" << "F";
  QTest::newRow("line break first") << "\nmail" << "M";
  QTest::newRow("blanks only") << "   " << "?";
  QTest::newRow("empty") << "" << "?";
  QTest::newRow("combining accent") << QStringLiteral("e\u0301clair") << QStringLiteral("E\u0301");
  QTest::newRow("emoji with a skin tone") << QStringLiteral("\U0001F44D\U0001F3FD Thumbs")
                                          << QStringLiteral("\U0001F44D\U0001F3FD");
  QTest::newRow("emoji joined by ZWJ") << QStringLiteral("\U0001F469\u200D\U0001F4BB Studio")
                                       << QStringLiteral("\U0001F469\u200D\U0001F4BB");
  QTest::newRow("flag") << QStringLiteral("\U0001F1E9\U0001F1EA Bahn") << QStringLiteral("\U0001F1E9\U0001F1EA");
  QTest::newRow("full upper-casing") << QStringLiteral("\u00DFeta") << "SS";
  QTest::newRow("Hangul syllable of jamo") << QStringLiteral("\u1100\u1161\u11A8 app")
                                           << QStringLiteral("\u1100\u1161\u11A8");
}

void TestHistoryPane::initial() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(HistoryRow::initial(name), expected);
  HistoryRow row(DictationRecord{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), name, QStringLiteral("x"), {}},
                 {}, {});
  QCOMPARE(row.monogram(), expected);
}

void TestHistoryPane::rowShowsTextAsTypedAndTheRelativeTime() {
  Pane p(0);
  const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(-330);
  const QString markup = QStringLiteral("<b>x</b><img src=a>");
  p.model().setHistory({DictationRecord{QUuid::createUuid(), date, markup, markup, std::nullopt}});
  HistoryRow* row = p.pane->rows().value(0);
  QVERIFY(row);
  QCOMPARE(row->textLabel()->text(), markup);
  QCOMPARE(row->textLabel()->textFormat(), Qt::PlainText);
  QCOMPARE(row->caption()->textFormat(), Qt::PlainText);
  QCOMPARE(row->caption()->text(),
           markup + QStringLiteral(" \u00B7 ") + RelativeTime::describe(date, QDateTime::currentDateTimeUtc()));
  QCOMPARE(row->copyButton()->toolTip(), QStringLiteral("Copy this dictation"));
  QCOMPARE(row->deleteButton()->toolTip(), QStringLiteral("Delete this dictation"));
}

void TestHistoryPane::buttonsShowOnlyWhileHoveringAndKeepTheirPlace() {
  Pane p(2);
  HistoryRow* row = p.pane->rows().first();
  const QRect copyPlace = row->copyButton()->geometry(), deletePlace = row->deleteButton()->geometry();
  const QRect textPlace = row->textLabel()->geometry();
  // The buttons' squares: blank while the pointer is elsewhere, drawn while it is over the row.
  auto inked = [&] {
    const QImage image = row->grab().toImage();
    const QColor background = image.pixelColor(copyPlace.topLeft());
    int ink = 0;
    for (const QRect& place : {copyPlace, deletePlace})
      for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) ink += image.pixelColor(x, y) != background;
    return ink;
  };
  QVERIFY(!row->hovering());
  QCOMPARE(inked(), 0);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(row, &enter);
  QVERIFY(row->hovering());
  QVERIFY(inked() > 20);
  QCOMPARE(row->copyButton()->geometry(), copyPlace);
  QCOMPARE(row->deleteButton()->geometry(), deletePlace);
  QCOMPARE(row->textLabel()->geometry(), textPlace);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
  QVERIFY(!row->hovering());
  QCOMPARE(inked(), 0);
  QVERIFY(!p.pane->rows().at(1)->hovering());
}

void TestHistoryPane::longTextStaysWithinTwoLines() {
  Pane p(0);
  const QString longText = QStringLiteral("word ").repeated(400).trimmed();
  const QString longName = QStringLiteral("An application with a very long name ").repeated(20);
  p.model().setHistory({DictationRecord{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), longName, longText, {}}});
  p.host.fit();
  HistoryRow* row = p.pane->rows().value(0);
  QVERIFY(row);
  const QFontMetricsF metrics(row->textLabel()->font());
  QVERIFY(row->textLabel()->height() <= std::ceil(2 * metrics.lineSpacing()) + 1);
  QVERIFY(row->textLabel()->height() >= std::floor(2 * metrics.lineSpacing()));
  QCOMPARE(p.pane->width(), SettingsPaneHost::paneWidth);
  QVERIFY(row->geometry().right() < SettingsPaneHost::paneWidth);
  const QPoint deleteEnd = row->deleteButton()->mapTo(p.pane, QPoint(row->deleteButton()->width(), 0));
  QVERIFY(deleteEnd.x() <= SettingsPaneHost::paneWidth);
}

void TestHistoryPane::screenshots() {
  for (const bool dark : {false, true}) {
    {
      Pane p(0, dark);
      QVERIFY(p.host.screenshot(QStringLiteral("history-empty-") + SettingsPaneHost::scheme(dark)));
    }
    {
      Pane p(9, dark);
      QList<DictationRecord> history = p.model().history();
      history[0].appName = QStringLiteral("Slack");
      history[0].text = QStringLiteral("Meeting at three, then the roadmap review with the whole team; bring the "
                                       "numbers from last quarter and the draft of the plan for next year.");
      history[1].appName = QStringLiteral("Mail");
      history[2].appName = QStringLiteral("Zed");
      history[4].appName = QStringLiteral("\U0001F469\u200D\U0001F4BB Studio");
      p.model().setHistory(history);
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(p.pane->rows().at(1), &enter);
      QVERIFY(p.host.screenshot(QStringLiteral("history-filled-") + SettingsPaneHost::scheme(dark)));
      p.type(QStringLiteral(" MAIL "));
      QVERIFY(p.host.screenshot(QStringLiteral("history-search-") + SettingsPaneHost::scheme(dark)));
      p.pane->setSearch(QStringLiteral("zebra"));
      QVERIFY(p.host.screenshot(QStringLiteral("history-nomatch-") + SettingsPaneHost::scheme(dark)));
      p.pane->setSearch(QString());
      QTest::mouseClick(p.pane->clearButton(), Qt::LeftButton);
      QVERIFY(p.host.screenshot(QStringLiteral("history-confirm-") + SettingsPaneHost::scheme(dark)));
    }
  }
}

QTEST_MAIN(TestHistoryPane)
#include "tst_historypane.moc"
