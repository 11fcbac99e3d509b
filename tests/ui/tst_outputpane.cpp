// The Output pane over a real model on the in-memory platform: the note and the insertion
// diagram for each pair of switch values, one save per switch change, the style tiles saving
// and previewing on every press, and Preview or a tile while a dictation is under way leaving
// that dictation alone.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/model/AppModel.h"
#include "support/AwaitTask.h"
#include "support/ModelFixture.h"
#include "support/RecordingHttpServer.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/OutputPane.h"
#include "ui/settings/SettingsOverlayThumbnail.h"

namespace {

const RunningApplication editor =
    FakeWorkspace::app(100, QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));

// The model over the fakes, with a text field in front to dictate into.
struct Fixture {
  Fixture() {
    fixture.workspace->frontmost = editor;
    fixture.workspace->running = {editor.pid};
    field = FakeElement::make(QString());
    fixture.accessibility->systemFocus = field;
  }
  ModelFixture fixture;
  std::shared_ptr<FakeElement> field;
};

// The pane in a host as wide as the settings window gives it.
struct Pane {
  explicit Pane(AppModel& model, bool dark = false) : model(model) {
    host.setPalette(SettingsPaneHost::palette(dark));
    host.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    pane = new OutputPane(model, &host);
    column->addWidget(pane);
    host.resize(669, column->hasHeightForWidth() ? column->totalHeightForWidth(669) : column->totalSizeHint().height());
    host.show();
  }
  AppModel& model;
  QWidget host;
  OutputPane* pane = nullptr;
};

using TestSupport::finish;

QByteArray chatAnswer(const QByteArray& content) {
  return "{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"" + content + "\"}}]}";
}

}  // namespace

class TestOutputPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void texts();
  void noteAndDiagramPerSwitches_data();
  void noteAndDiagramPerSwitches();
  void switchesSaveOncePerChange_data();
  void switchesSaveOncePerChange();
  void tilesSaveAndPreviewOnEveryPress();
  void previewButton();
  void previewWhileADictationIsUnderWay_data();
  void previewWhileADictationIsUnderWay();
  void screenshots();
};

void TestOutputPane::texts() {
  Fixture f;
  Pane p(f.fixture.build());
  QStringList shown;
  for (QLabel* label : p.pane->findChildren<QLabel*>())
    if (label->isVisibleTo(p.pane)) shown << label->text();
  for (const char* text :
       {"Output", "Where the text goes, how it gets there, and what you see while talking.", "Insertion",
        "Type into the frontmost app", "Finishing a dictation inserts the cleaned text at the cursor.",
        "Insert without the clipboard",
        "Tries Accessibility, then synthetic typing, then pastes; browsers, Slack, notes and Electron apps get the "
        "paste first.",
        "Accessibility", "Direct write", "Typing", "Synthetic keys", "Paste", "Fallback only", "Overlay", "Style",
        "Shown while listening and just after the text lands.", "Capsule",
        "A single slim line of live text with a level meter and timer.", "Card",
        "A small card that names the app your words will be typed into."})
    QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
  QCOMPARE(p.pane->previewButton()->text(), QStringLiteral("Preview"));
  for (const OverlayStyle style : allOverlayStyles) {
    OutputOverlayTile* tile = p.pane->overlayTile(style);
    QCOMPARE(tile->thumbnail()->style(), style);
    QCOMPARE(tile->thumbnail()->height(), 92);
    // The thumbnail sits 5 in from the tile's edges.
    QCOMPARE(tile->thumbnail()->geometry().topLeft(), QPoint(5, 5));
    QCOMPARE(tile->thumbnail()->width(), tile->width() - 10);
  }
  // The two tiles share the row.
  QCOMPARE(p.pane->overlayTile(OverlayStyle::capsule)->width(), p.pane->overlayTile(OverlayStyle::card)->width());
}

void TestOutputPane::noteAndDiagramPerSwitches_data() {
  QTest::addColumn<bool>("autoInsert");
  QTest::addColumn<bool>("direct");
  QTest::addColumn<QString>("note");
  QTest::addColumn<QList<bool>>("active");  // Accessibility, Typing, Paste
  const QString off = QStringLiteral(
      "Automatic insertion is off. Dictations stay in the overlay and history so you can copy them manually.");
  QTest::newRow("both on (defaults)")
      << true << true
      << "Browsers, Slack, notes and Electron apps get a paste first; elsewhere the clipboard is touched only if both "
         "direct paths fail. Clipboard managers may record pasted dictations."
      << QList<bool>{true, true, false};
  QTest::newRow("direct off")
      << true << false
      << "Every insertion uses the clipboard and a synthesized Ctrl+V. Your previous clipboard is restored, but "
         "clipboard managers may record dictations."
      << QList<bool>{false, false, true};
  QTest::newRow("insertion off, direct on") << false << true << off << QList<bool>{false, false, false};
  QTest::newRow("insertion off, direct off") << false << false << off << QList<bool>{false, false, false};
}

void TestOutputPane::noteAndDiagramPerSwitches() {
  QFETCH(bool, autoInsert);
  QFETCH(bool, direct);
  QFETCH(QString, note);
  QFETCH(QList<bool>, active);
  Fixture f;
  AppModel& model = f.fixture.build();
  // Set before the pane is built, and after it: the pane follows either way.
  for (const bool before : {true, false}) {
    if (before) {
      model.setAutoInsert(autoInsert);
      model.setUseDirectInsertion(direct);
    }
    Pane p(model);
    if (!before) {
      model.setAutoInsert(!autoInsert);
      model.setUseDirectInsertion(!direct);
      model.setAutoInsert(autoInsert);
      model.setUseDirectInsertion(direct);
    }
    QCOMPARE(p.pane->insertionNote(), note);
    QCOMPARE(p.pane->insertionNoteView()->label()->text(), note);
    QCOMPARE(p.pane->insertionNoteView()->symbol()->name(), QStringLiteral("info.circle"));
    const QList<OutputPipelineNode*>& nodes = p.pane->pipelineNodes();
    QCOMPARE(nodes.size(), 3);
    QCOMPARE(nodes[0]->title(), QStringLiteral("Accessibility"));
    QCOMPARE(nodes[2]->title(), QStringLiteral("Paste"));
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(nodes[i]->isActive(), active[i]);
      QCOMPARE(nodes[i]->opacity(), active[i] ? 1.0 : 0.65);
      QCOMPARE(nodes[i]->iconTile()->tint(),
               SettingsTheme::color(active[i] ? SettingsColor::accent : SettingsColor::faintText, false));
    }
    // The second switch stays usable while the first is off.
    QVERIFY(p.pane->directInsertionToggle()->isEnabled());
    QCOMPARE(p.pane->autoInsertToggle()->isOn(), autoInsert);
    QCOMPARE(p.pane->directInsertionToggle()->isOn(), direct);
  }
}

void TestOutputPane::switchesSaveOncePerChange_data() {
  QTest::addColumn<bool>("second");  // which switch is clicked
  QTest::newRow("type into the frontmost app") << false;
  QTest::newRow("insert without the clipboard") << true;
}

void TestOutputPane::switchesSaveOncePerChange() {
  QFETCH(bool, second);
  Fixture f;
  AppModel& model = f.fixture.build();
  Pane p(model);
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));
  const int saves = f.fixture.defaults->saves;
  SettingsToggle* toggle = second ? p.pane->directInsertionToggle() : p.pane->autoInsertToggle();
  const auto value = [&] { return second ? model.useDirectInsertion() : model.autoInsert(); };
  QTest::mouseClick(toggle, Qt::LeftButton);
  QCOMPARE(value(), false);
  QCOMPARE(f.fixture.defaults->saves, saves + 1);
  QCOMPARE(f.fixture.defaults->values.value(second ? "useDirectInsertion" : "autoInsert"), DefaultsValue(false));
  QTest::mouseClick(toggle, Qt::LeftButton);
  QCOMPARE(value(), true);
  QCOMPARE(f.fixture.defaults->saves, saves + 2);
  // The diagram followed the clicks: both on again.
  QCOMPARE(p.pane->pipelineNodes()[0]->isActive(), true);
  QCOMPARE(p.pane->pipelineNodes()[2]->isActive(), false);
}

void TestOutputPane::tilesSaveAndPreviewOnEveryPress() {
  Fixture f;
  AppModel& model = f.fixture.build();
  Pane p(model);
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));
  OutputOverlayTile* capsule = p.pane->overlayTile(OverlayStyle::capsule);
  OutputOverlayTile* card = p.pane->overlayTile(OverlayStyle::card);
  QVERIFY(capsule->isSelected());
  QVERIFY(capsule->checkmark()->isVisibleTo(capsule));
  QVERIFY(!card->isSelected());
  QVERIFY(!card->checkmark()->isVisibleTo(card));
  const int saves = f.fixture.defaults->saves;
  QCOMPARE(f.fixture.hud->shows, 0);

  // A click anywhere on the tile, the thumbnail included.
  QTest::mouseClick(card, Qt::LeftButton, {}, card->thumbnail()->geometry().center());
  QCOMPARE(model.overlayStyle(), OverlayStyle::card);
  QCOMPARE(f.fixture.defaults->saves, saves + 1);
  QCOMPARE(f.fixture.defaults->values.value("overlayStyle"), DefaultsValue(QStringLiteral("card")));
  QCOMPARE(f.fixture.hud->shows, 1);
  QVERIFY(model.previewText().has_value());
  QVERIFY(card->isSelected());
  QVERIFY(card->checkmark()->isVisibleTo(card));
  QVERIFY(!capsule->isSelected());
  QVERIFY(!capsule->checkmark()->isVisibleTo(capsule));

  // The selected tile again: saved and previewed again, nothing else changes.
  f.fixture.scheduler->advance(std::chrono::milliseconds(500));
  QTest::mouseClick(card, Qt::LeftButton);
  QCOMPARE(model.overlayStyle(), OverlayStyle::card);
  QCOMPARE(f.fixture.defaults->saves, saves + 2);
  QCOMPARE(f.fixture.hud->shows, 2);
  // The replayed preview runs its full length from the second press.
  f.fixture.scheduler->advance(std::chrono::milliseconds(90 * 28));
  QCOMPARE(f.fixture.hud->calls, (QStringList{"show", "show", "hide"}));

  // A style chosen elsewhere moves the selection.
  model.setOverlayStyle(OverlayStyle::capsule);
  QVERIFY(capsule->isSelected());
  QVERIFY(!card->isSelected());
}

void TestOutputPane::previewButton() {
  Fixture f;
  AppModel& model = f.fixture.build();
  Pane p(model);
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));
  const int saves = f.fixture.defaults->saves;
  QTest::mouseClick(p.pane->previewButton(), Qt::LeftButton);
  QCOMPARE(f.fixture.hud->shows, 1);
  QCOMPARE(model.previewText(), std::optional<QString>("This is how the overlay looks while you dictate."));
  QCOMPARE(f.fixture.defaults->saves, saves);
  f.fixture.scheduler->advance(std::chrono::milliseconds(90 * 28));
  QCOMPARE(f.fixture.hud->calls, (QStringList{"show", "hide"}));
}

void TestOutputPane::previewWhileADictationIsUnderWay_data() {
  QTest::addColumn<bool>("finishing");  // stopped and waiting for its polish, or still recording
  QTest::newRow("recording") << false;
  QTest::newRow("being finished") << true;
}

void TestOutputPane::previewWhileADictationIsUnderWay() {
  QFETCH(bool, finishing);
  Fixture f;
  AppModel& model = f.fixture.build();
  // A polish by a loopback server that answers late enough for the pane to be used meanwhile.
  RecordingServer server;
  QVERIFY(server.listen());
  model.setAIProvider(AIProvider::custom);
  model.setAIEndpoint(server.base() + QStringLiteral("/v1"));
  model.setAIModel(QStringLiteral("local-model"));
  model.setAIPolishEnabled(true);
  QVERIFY(model.aiConfigured());
  server.script << Answer{200, chatAnswer("Please send the report today."), 3000};
  f.fixture.speechRecognizer->finals = {{"please send the report today", true}};
  Pane p(model);
  QVERIFY(QTest::qWaitForWindowExposed(&p.host));

  QVERIFY(finish(model.start(), *f.fixture.scheduler));
  QVERIFY(model.isRecording());
  bool stopped = false;
  if (finishing) {
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE_WITH_TIMEOUT(model.status(), QStringLiteral("Polishing…"), 20000);
  }
  const qint64 generation = model.sessionGeneration();
  const int shows = f.fixture.hud->shows;
  const int saves = f.fixture.defaults->saves;

  QTest::mouseClick(p.pane->previewButton(), Qt::LeftButton);
  QTest::mouseClick(p.pane->overlayTile(OverlayStyle::card), Qt::LeftButton);
  // No preview: the dictation keeps its generation and the overlay; the tile still saves.
  QCOMPARE(model.sessionGeneration(), generation);
  QCOMPARE(model.previewText(), std::nullopt);
  QCOMPARE(f.fixture.hud->shows, shows);
  QCOMPARE(model.overlayStyle(), OverlayStyle::card);
  QCOMPARE(f.fixture.defaults->saves, saves + 1);

  if (!finishing) QVERIFY(finish(model.stop(), *f.fixture.scheduler));
  QTRY_VERIFY_WITH_TIMEOUT(stopped || !finishing, 20000);
  QTRY_COMPARE_WITH_TIMEOUT(model.status(), QStringLiteral("Idle"), 20000);
  // The dictation was not lost: polished, kept and typed in.
  QCOMPARE(model.history().size(), 1);
  QCOMPARE(model.history().first().text, QStringLiteral("Please send the report today."));
  QCOMPARE(f.field->lastSetText, QStringLiteral("Please send the report today."));
  // Afterwards Preview works again, to its end.
  QTest::mouseClick(p.pane->previewButton(), Qt::LeftButton);
  QVERIFY(model.previewText().has_value());
  f.fixture.scheduler->advance(std::chrono::milliseconds(90 * 28));
  QCOMPARE(model.previewText(), std::nullopt);
}

void TestOutputPane::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
  QVERIFY(QDir().mkpath(dir));
  for (const bool dark : {false, true}) {
    for (const OverlayStyle style : allOverlayStyles) {
      Fixture f;
      AppModel& model = f.fixture.build();
      model.setOverlayStyle(style);
      // The card's page also shows the clipboard-only diagram.
      model.setUseDirectInsertion(style == OverlayStyle::capsule);
      Pane p(model, dark);
      QVERIFY(QTest::qWaitForWindowExposed(&p.host));
      const QString name = QStringLiteral("/output-%1-%2.png")
                               .arg(toRaw(style), dark ? QStringLiteral("dark") : QStringLiteral("light"));
      QVERIFY(p.host.grab().save(dir + name));
    }
    Fixture f;
    AppModel& model = f.fixture.build();
    model.setAutoInsert(false);
    Pane p(model, dark);
    QVERIFY(QTest::qWaitForWindowExposed(&p.host));
    QVERIFY(p.host.grab().save(dir + QStringLiteral("/output-insertion-off-%1.png")
                                         .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
  }
}

QTEST_MAIN(TestOutputPane)
#include "tst_outputpane.moc"
