#include <QFutureWatcher>
#include <QTest>
#include <QThread>

#include "core/insertion/PasteService.h"
#include "core/platform/Accessibility.h"
#include "core/platform/Platform.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeKeyEventPoster.h"
#include "fakes/FakePasteboard.h"
#include "fakes/VirtualScheduler.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(QList<PasteboardItem>)

namespace {

struct Fixture {
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  std::shared_ptr<FakeKeyEventPoster> poster = std::make_shared<FakeKeyEventPoster>();
  std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
  std::shared_ptr<VirtualScheduler> clock = std::make_shared<VirtualScheduler>();
  Platform platform = [this] {
    Platform built;
    built.pasteboard = pasteboard;
    built.keyEventPoster = poster;
    built.accessibility = accessibility;
    built.scheduler = clock;
    return built;
  }();
  PasteService service{platform};

  // Moves the clock past the restore delay so a pending restore has had its chance to run.
  void letRestoreRun() { clock->advance(PasteService::restoreDelay); }

  // Runs a copy to its end, moving the clock one poll on each time the copy's thread sleeps
  // on it; beforeStep(n) runs before the n-th step. *steps: the steps taken.
  std::optional<QString> finish(QFuture<std::optional<QString>> future, int* steps = nullptr,
                                const std::function<void(int)>& beforeStep = {}) {
    // A copy that ignores its time-out would sleep forever: give up after 10 s on the clock.
    for (int step = 0; step < 500; ++step) {
      if (!TestSupport::waitUntil([&] { return future.isFinished() || clock->sleepingCount() > 0; })) break;
      if (future.isFinished()) {
        if (steps) *steps = step;
        return future.result();
      }
      if (beforeStep) beforeStep(step);
      clock->advance(PasteService::pollInterval);
    }
    return QStringLiteral("<still running>");
  }
};

const QByteArray empty("");
PasteboardItem item(QList<QPair<QString, QByteArray>> formats) { return PasteboardItem{std::move(formats)}; }
PasteboardItem dictation(const QString& text) {
  return item({{Pasteboard::stringType(), text.toUtf8()},
               {PasteService::transientType(), empty},
               {PasteService::concealedType(), empty}});
}
const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
}  // namespace

class TestPasteService : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void insertDeclinesWithoutTouchingTheClipboard_data();
  void insertDeclinesWithoutTouchingTheClipboard();
  void insertWritesMarkedTextThenPastes_data();
  void insertWritesMarkedTextThenPastes();
  void emptyClipboardKeepsTheDictation();
  void restorePutsBackEveryTypeWithTheTransientMarker_data();
  void restorePutsBackEveryTypeWithTheTransientMarker();
  void aCopyWithinTheDelayWins();
  void failedChordPutsTheUsersContentBack();
  void overlappingPastesRestoreTheUsersOriginal_data();
  void overlappingPastesRestoreTheUsersOriginal();
  void servicesKeepTheirOwnPendingRestore();
  void copySelection_data();
  void copySelection();
  void copyPollsOffTheMainThread();
};

void TestPasteService::insertDeclinesWithoutTouchingTheClipboard_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("trusted");
  QTest::addColumn<bool>("readable");
  QTest::newRow("empty text") << QString() << true << true;
  QTest::newRow("current content unreadable") << QStringLiteral("hello") << true << false;
}

void TestPasteService::insertDeclinesWithoutTouchingTheClipboard() {
  QFETCH(QString, text);
  QFETCH(bool, trusted);
  QFETCH(bool, readable);
  Fixture f;
  f.accessibility->trusted = trusted;
  f.pasteboard->setByOther({FakePasteboard::textItem("mine")});
  f.pasteboard->unreadable = !readable;
  const qint64 count = f.pasteboard->changeCount();
  QVERIFY(!f.service.insert(text));
  QCOMPARE(f.pasteboard->journal(), readable ? QStringList() : QStringList{"items"});
  QCOMPARE(f.pasteboard->changeCount(), count);
  QVERIFY(f.poster->chords().isEmpty());
}

void TestPasteService::insertWritesMarkedTextThenPastes_data() {
  QTest::addColumn<bool>("trusted");
  QTest::newRow("accessibility on") << true;
  // The clipboard and the paste chord need no accessibility on X11.
  QTest::newRow("accessibility off") << false;
}

void TestPasteService::insertWritesMarkedTextThenPastes() {
  QFETCH(bool, trusted);
  Fixture f;
  f.accessibility->trusted = trusted;
  f.pasteboard->setByOther({FakePasteboard::textItem("mine")});
  QStringList journalAtChord;
  QList<PasteboardItem> contentAtChord;
  f.poster->onChord = [&](KeyEventPoster::Chord) {
    journalAtChord = f.pasteboard->journal();
    contentAtChord = f.pasteboard->content();
  };
  QVERIFY(f.service.insert(QStringLiteral("Grüße 👋")));
  QCOMPARE(f.poster->chords(), QList<KeyEventPoster::Chord>{KeyEventPoster::Chord::paste});
  // Saved before the write, the write done before the chord.
  QCOMPARE(journalAtChord, (QStringList{"items", "clear", "write"}));
  QCOMPARE(contentAtChord, QList<PasteboardItem>{dictation(QStringLiteral("Grüße 👋"))});
  f.letRestoreRun();
}

void TestPasteService::emptyClipboardKeepsTheDictation() {
  Fixture f;
  QVERIFY(f.service.insert(QStringLiteral("note")));
  const qint64 count = f.pasteboard->changeCount();
  f.letRestoreRun();
  QCOMPARE(f.pasteboard->content(), QList<PasteboardItem>{dictation("note")});
  QCOMPARE(f.pasteboard->changeCount(), count);
}

void TestPasteService::restorePutsBackEveryTypeWithTheTransientMarker_data() {
  QTest::addColumn<QList<PasteboardItem>>("saved");
  QTest::addColumn<QList<PasteboardItem>>("restored");
  const QString html = QStringLiteral("text/html");
  const QString image = QStringLiteral("image/png");
  const QString transient = PasteService::transientType();
  const QString concealed = PasteService::concealedType();
  QTest::newRow("plain text")
      << QList<PasteboardItem>{FakePasteboard::textItem("mine")}
      << QList<PasteboardItem>{item({{Pasteboard::stringType(), "mine"}, {transient, empty}})};
  QTest::newRow("text, rich text and an image, in their order")
      << QList<PasteboardItem>{item({{html, "<b>x</b>"}, {Pasteboard::stringType(), "x"}, {image, png}})}
      << QList<PasteboardItem>{item({{html, "<b>x</b>"}, {Pasteboard::stringType(), "x"}, {image, png}, {transient, empty}})};
  QTest::newRow("types without data are dropped, empty data is kept")
      << QList<PasteboardItem>{item({{html, QByteArray()}, {"application/x-empty", empty}, {image, png}})}
      << QList<PasteboardItem>{item({{"application/x-empty", empty}, {image, png}, {transient, empty}})};
  QTest::newRow("markers it already had stay, none is doubled or added")
      << QList<PasteboardItem>{item({{Pasteboard::stringType(), "pw"}, {concealed, empty}, {transient, empty}})}
      << QList<PasteboardItem>{item({{Pasteboard::stringType(), "pw"}, {concealed, empty}, {transient, empty}})};
  QTest::newRow("an item without data is dropped, the others kept")
      << QList<PasteboardItem>{item({{html, QByteArray()}}), FakePasteboard::textItem("b")}
      << QList<PasteboardItem>{item({{Pasteboard::stringType(), "b"}, {transient, empty}})};
  QTest::newRow("nothing gives data: the dictation stays")
      << QList<PasteboardItem>{item({{html, QByteArray()}})} << QList<PasteboardItem>{dictation("said")};
}

void TestPasteService::restorePutsBackEveryTypeWithTheTransientMarker() {
  QFETCH(QList<PasteboardItem>, saved);
  QFETCH(QList<PasteboardItem>, restored);
  Fixture f;
  f.pasteboard->setByOther(saved);
  QVERIFY(f.service.insert(QStringLiteral("said")));
  // The target reads the clipboard after the chord: the dictation stays for the whole delay.
  f.clock->advance(PasteService::restoreDelay - 1ms);
  QCOMPARE(f.pasteboard->content(), QList<PasteboardItem>{dictation("said")});
  f.clock->advance(1ms);
  QCOMPARE(f.pasteboard->content(), restored);
}

void TestPasteService::aCopyWithinTheDelayWins() {
  Fixture f;
  f.pasteboard->setByOther({FakePasteboard::textItem("old")});
  QVERIFY(f.service.insert(QStringLiteral("said")));
  f.clock->advance(200ms);
  f.pasteboard->setByOther({FakePasteboard::textItem("copied by the user")});
  f.letRestoreRun();
  QCOMPARE(f.pasteboard->content(), QList<PasteboardItem>{FakePasteboard::textItem("copied by the user")});
}

void TestPasteService::failedChordPutsTheUsersContentBack() {
  Fixture f;
  f.poster->chordSucceeds = false;
  f.pasteboard->setByOther({FakePasteboard::textItem("old")});
  QVERIFY(!f.service.insert(QStringLiteral("said")));
  const QList<PasteboardItem> back{item({{Pasteboard::stringType(), "old"}, {PasteService::transientType(), empty}})};
  // Nothing read the dictation: the user's copy is back at once, and a later paste saves it
  // again rather than the dictation.
  QCOMPARE(f.pasteboard->content(), back);
  f.poster->chordSucceeds = true;
  QVERIFY(f.service.insert(QStringLiteral("said")));
  f.letRestoreRun();
  QCOMPARE(f.pasteboard->content(), back);
}

void TestPasteService::overlappingPastesRestoreTheUsersOriginal_data() {
  QTest::addColumn<bool>("userCopiesBetween");
  QTest::addColumn<QString>("expected");
  QTest::newRow("back to back") << false << "original";
  QTest::newRow("the user copies in between") << true << "copied in between";
}

void TestPasteService::overlappingPastesRestoreTheUsersOriginal() {
  QFETCH(bool, userCopiesBetween);
  QFETCH(QString, expected);
  Fixture f;
  f.pasteboard->setByOther({FakePasteboard::textItem("original")});
  QVERIFY(f.service.insert(QStringLiteral("first dictation")));
  f.clock->advance(100ms);
  if (userCopiesBetween) f.pasteboard->setByOther({FakePasteboard::textItem("copied in between")});
  QVERIFY(f.service.insert(QStringLiteral("second dictation")));
  QCOMPARE(f.pasteboard->content(), QList<PasteboardItem>{dictation("second dictation")});
  f.letRestoreRun();
  QCOMPARE(f.pasteboard->content(),
           QList<PasteboardItem>{item({{Pasteboard::stringType(), expected.toUtf8()}, {PasteService::transientType(), empty}})});
  // A third paste later saves the restored content, not a stale one.
  QVERIFY(f.service.insert(QStringLiteral("third")));
  f.letRestoreRun();
  QCOMPARE(f.pasteboard->content(),
           QList<PasteboardItem>{item({{Pasteboard::stringType(), expected.toUtf8()}, {PasteService::transientType(), empty}})});
}

void TestPasteService::servicesKeepTheirOwnPendingRestore() {
  // Another service's paste, on another clipboard, in between: this service's second paste
  // still knows its clipboard holds its first dictation and restores the user's original.
  Fixture mine;
  Fixture other;
  mine.pasteboard->setByOther({FakePasteboard::textItem("original")});
  other.pasteboard->setByOther({FakePasteboard::textItem("theirs")});
  QVERIFY(mine.service.insert(QStringLiteral("first dictation")));
  QVERIFY(other.service.insert(QStringLiteral("other dictation")));
  QVERIFY(mine.service.insert(QStringLiteral("second dictation")));
  mine.letRestoreRun();
  other.letRestoreRun();
  auto restored = [](const QByteArray& text) {
    return QList<PasteboardItem>{item({{Pasteboard::stringType(), text}, {PasteService::transientType(), empty}})};
  };
  QCOMPARE(mine.pasteboard->content(), restored("original"));
  QCOMPARE(other.pasteboard->content(), restored("theirs"));
}

void TestPasteService::copySelection_data() {
  QTest::addColumn<bool>("trusted");
  QTest::addColumn<bool>("readable");
  QTest::addColumn<bool>("chordSucceeds");
  QTest::addColumn<QList<PasteboardItem>>("before");
  QTest::addColumn<QList<PasteboardItem>>("copied");  // empty: the target copies nothing
  QTest::addColumn<int>("timeoutMs");
  QTest::addColumn<int>("chords");
  QTest::addColumn<int>("looks");  // polls before the answer, one poll interval apart
  QTest::addColumn<std::optional<QString>>("result");
  QTest::addColumn<QList<PasteboardItem>>("after");
  const QList<PasteboardItem> mine{FakePasteboard::textItem("mine")};
  const QList<PasteboardItem> mineRestored{item({{Pasteboard::stringType(), "mine"}, {PasteService::transientType(), empty}})};
  const QList<PasteboardItem> selection{FakePasteboard::textItem("selected words")};
  const QList<PasteboardItem> imageOnly{item({{"image/png", png}})};
  const QList<PasteboardItem> none;
  const std::optional<QString> nothing;
  QTest::newRow("not trusted") << false << true << true << mine << selection << 150 << 0 << 0 << nothing << mine;
  QTest::newRow("current content unreadable: no chord")
      << true << false << true << mine << selection << 150 << 0 << 0 << nothing << mine;
  QTest::newRow("chord fails") << true << true << false << mine << selection << 150 << 1 << 0 << nothing << mine;
  // Looks at 20, 40, … 160 ms: the last one starts before the time-out.
  QTest::newRow("nothing selected: times out, clipboard as it was")
      << true << true << true << mine << none << 150 << 1 << 8 << nothing << mine;
  QTest::newRow("copied text, previous content back")
      << true << true << true << mine << selection << 150 << 1 << 1 << std::optional<QString>("selected words")
      << mineRestored;
  QTest::newRow("clipboard empty before: cleared again")
      << true << true << true << none << selection << 150 << 1 << 1 << std::optional<QString>("selected words") << none;
  QTest::newRow("copied without text: none, still restored")
      << true << true << true << mine << imageOnly << 150 << 1 << 1 << nothing << mineRestored;
  QTest::newRow("zero timeout: chord only") << true << true << true << mine << selection << 0 << 1 << 0 << nothing
                                            << selection;
  QTest::newRow("negative timeout: chord only") << true << true << true << mine << selection << -5 << 1 << 0 << nothing
                                                << selection;
}

void TestPasteService::copySelection() {
  QFETCH(bool, trusted);
  QFETCH(bool, readable);
  QFETCH(bool, chordSucceeds);
  QFETCH(QList<PasteboardItem>, before);
  QFETCH(QList<PasteboardItem>, copied);
  QFETCH(int, timeoutMs);
  QFETCH(int, chords);
  QFETCH(int, looks);
  QFETCH(std::optional<QString>, result);
  QFETCH(QList<PasteboardItem>, after);
  Fixture f;
  f.accessibility->trusted = trusted;
  f.poster->chordSucceeds = chordSucceeds;
  if (!before.isEmpty()) f.pasteboard->setByOther(before);
  f.pasteboard->unreadable = !readable;
  f.poster->onChord = [&](KeyEventPoster::Chord chord) {
    if (chord == KeyEventPoster::Chord::copy && !copied.isEmpty()) f.pasteboard->setByOther(copied);
  };
  int steps = -1;
  QCOMPARE(f.finish(f.service.copySelection(std::chrono::milliseconds(timeoutMs)), &steps), result);
  QCOMPARE(steps, looks);
  QCOMPARE(f.poster->chords().size(), chords);
  if (chords) QCOMPARE(f.poster->chords().first(), KeyEventPoster::Chord::copy);
  QCOMPARE(f.pasteboard->content(), after);
}

void TestPasteService::copyPollsOffTheMainThread() {
  Fixture f;
  // The copy lands late, after several polls: only a loop that keeps looking sees it.
  auto landLate = [&](int step) {
    if (step == 3) f.pasteboard->setByOther({FakePasteboard::textItem("late")});
  };
  int steps = -1;
  QCOMPARE(f.finish(f.service.copySelection(1000ms), &steps, landLate), std::optional<QString>("late"));
  QCOMPARE(steps, 4);
  QVERIFY(f.pasteboard->stringThread != nullptr);
  QVERIFY(f.pasteboard->stringThread != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestPasteService)
#include "tst_paste_service.moc"
