#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "core/model/CaptureFile.h"
#include "support/ModelFixture.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/settings/SettingsView.h"

namespace {

using Group = SettingsPanes::Group;

QPalette schemePalette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5));
  palette.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  palette.setColor(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  return palette;
}

// How the AI settings stand; each but `off` makes the model AI-ready.
enum class AISetup { off, ollamaLocal, openAIKey, apple, customRemoteWithoutFeatures };

void configure(ModelFixture& fixture, AISetup setup) {
  AppModel& model = *fixture.model;
  switch (setup) {
    case AISetup::off:
      model.setAIProvider(AIProvider::groq);
      model.setAIEndpoint(QStringLiteral("https://api.groq.com/openai/v1"));
      model.setAIModel(QStringLiteral("llama-3.1-8b-instant"));
      model.setAIKeyConfigured(true);
      break;
    case AISetup::ollamaLocal:
      model.setAIProvider(AIProvider::ollama);
      model.setAIEndpoint(QStringLiteral("http://localhost:11434/v1"));
      model.setAIModel(QStringLiteral("llama3.2"));
      model.setAIEnabled(true);
      break;
    case AISetup::openAIKey:
      model.setAIProvider(AIProvider::openAI);
      model.setAIEndpoint(QStringLiteral("https://api.openai.com/v1"));
      model.setAIModel(QStringLiteral("gpt-4o-mini"));
      model.setAIKeyConfigured(true);
      model.setAIPolishEnabled(true);
      break;
    case AISetup::apple:
      fixture.languageModel->state = LanguageModel::Availability::available;
      model.setAIProvider(AIProvider::apple);
      model.setAIGenerateEnabled(true);
      break;
    case AISetup::customRemoteWithoutFeatures:
      model.setAIProvider(AIProvider::custom);
      model.setAIEndpoint(QStringLiteral("https://llm.example.com/v1"));
      model.setAIModel(QStringLiteral("m"));
      model.setAIKeyConfigured(true);
      break;
  }
}

}  // namespace
Q_DECLARE_METATYPE(AISetup)
namespace {

// A view over a fresh model in its own window, the way the settings window hosts it.
struct Shell {
  explicit Shell(bool show = true, bool reportableShortcut = true) {
    if (reportableShortcut) fixture.storeReportableShortcut();
    fixture.build();
    view = std::make_unique<SettingsView>(*fixture.model);
    if (show) this->show();
  }
  void show() {
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
  }
  void activate() {
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
  }
  // Gives the pane a height that scrolls and scrolls the detail area down.
  void scrollDown() {
    view->pane()->setMinimumHeight(3000);
    QTRY_VERIFY(view->detailArea()->verticalScrollBar()->maximum() >= 2000);
    view->detailArea()->verticalScrollBar()->setValue(400);
    QCOMPARE(view->detailArea()->verticalScrollBar()->value(), 400);
  }
  int scroll() const { return view->detailArea()->verticalScrollBar()->value(); }
  void type(const QString& text) { QTest::keyClicks(view->searchField(), text); }
  QList<SettingsPane> shownPanes() const {
    QList<SettingsPane> shown;
    for (const SettingsPane pane : SettingsPanes::allCases)
      if (view->navItem(pane)->isVisibleTo(view.get())) shown << pane;
    return shown;
  }
  QList<Group> shownSections() const {
    QList<Group> shown;
    for (const Group group : SettingsPanes::allGroups)
      if (view->section(group)->isVisibleTo(view.get())) shown << group;
    return shown;
  }
  QString paneTitle() const {
    auto* header = view->pane() ? view->pane()->findChild<SettingsPaneHeader*>() : nullptr;
    return header ? header->title()->text() : QString();
  }

  ModelFixture fixture;
  std::unique_ptr<SettingsView> view;
};

void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs the layouts a change asked for, as the event loop would before painting.
void settleLayouts() {
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace

class TestSettingsView : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { QCoreApplication::setApplicationVersion(QString()); }

  // Footer and badge over the permissions and the AI state, refreshed from the platform on show.
  void footerAndBadge_data() {
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("accessibility");
    QTest::addColumn<AISetup>("ai");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<SettingsColor>("tone");
    QTest::addColumn<QString>("badge");
    QTest::newRow("accessibility missing, AI ready")
        << true << false << AISetup::ollamaLocal << "Setup needed" << SettingsColor::amber << "Ollama";
    QTest::newRow("microphone missing, AI off")
        << false << true << AISetup::off << "Setup needed" << SettingsColor::amber << "Off";
    QTest::newRow("both missing") << false << false << AISetup::openAIKey << "Setup needed" << SettingsColor::amber
                                  << "OpenAI";
    QTest::newRow("ollama local") << true << true << AISetup::ollamaLocal << "Ollama on-device"
                                  << SettingsColor::green << "Ollama";
    QTest::newRow("openai with key") << true << true << AISetup::openAIKey << "OpenAI connected"
                                     << SettingsColor::green << "OpenAI";
    QTest::newRow("on-device model") << true << true << AISetup::apple << "Apple Intelligence on-device"
                                     << SettingsColor::green << "Apple";
    QTest::newRow("configured, no feature on") << true << true << AISetup::customRemoteWithoutFeatures
                                               << "On-device only" << SettingsColor::faintText << "Off";
    QTest::newRow("AI not ready") << true << true << AISetup::off << "On-device only" << SettingsColor::faintText
                                  << "Off";
  }
  void footerAndBadge() {
    QFETCH(bool, microphone);
    QFETCH(bool, accessibility);
    QFETCH(AISetup, ai);
    QFETCH(QString, footer);
    QFETCH(SettingsColor, tone);
    QFETCH(QString, badge);
    Shell shell(false);
    shell.fixture.accessibility->trusted = accessibility;
    if (!microphone) shell.fixture.audioInput->format = AudioFormat{0, 0, SampleFormat::float32};
    configure(shell.fixture, ai);
    shell.show();
    QCOMPARE(shell.view->footerText(), footer);
    QCOMPARE(shell.view->footerLabel()->text(), footer);
    QCOMPARE(shell.view->footerTone(), tone);
    QCOMPARE(shell.view->aiBadgeText(), badge);
  }

  // The footer follows the overview's rule: a shortcut that needs Fn, which X11 never
  // reports, needs setup like a missing permission; a key that fires, or every dictation
  // shortcut off, does not.
  void footerNeedsAShortcutThatFires() {
    Shell shell(true, false);
    configure(shell.fixture, AISetup::ollamaLocal);
    QCOMPARE(shell.view->footerLabel()->text(), QStringLiteral("Setup needed"));
    QCOMPARE(shell.view->footerTone(), SettingsColor::amber);

    AppModel& model = *shell.fixture.model;
    const auto use = [&](const ShortcutConfiguration& configuration) {
      model.setShortcutConfiguration(configuration);
      model.applyActivation();
    };
    use(ShortcutConfiguration::disabled());
    QTRY_COMPARE(shell.view->footerLabel()->text(), QStringLiteral("Ollama on-device"));
    QCOMPARE(shell.view->footerTone(), SettingsColor::green);
    use(ShortcutConfiguration::defaultConfiguration());
    QTRY_COMPARE(shell.view->footerLabel()->text(), QStringLiteral("Setup needed"));
    ShortcutConfiguration rightOption = ShortcutConfiguration::defaultConfiguration();
    rightOption.hold = Bindings::rightOptionPreset();
    use(rightOption);
    QTRY_COMPARE(shell.view->footerLabel()->text(), QStringLiteral("Ollama on-device"));
    QCOMPARE(shell.view->footerTone(), SettingsColor::green);
  }

  // The footer and badge follow the model while the window is open.
  void statusFollowsTheModel() {
    Shell shell;
    QCOMPARE(shell.view->footerLabel()->text(), QStringLiteral("On-device only"));
    configure(shell.fixture, AISetup::ollamaLocal);
    QCOMPARE(shell.view->footerLabel()->text(), QStringLiteral("Ollama on-device"));
    QCOMPARE(shell.view->aiBadgeText(), QStringLiteral("Ollama"));
    shell.fixture.model->setAccessibilityGranted(false);
    QCOMPARE(shell.view->footerLabel()->text(), QStringLiteral("Setup needed"));
    QCOMPARE(shell.view->footerTone(), SettingsColor::amber);
    shell.fixture.model->setAIEnabled(false);
    QCOMPARE(shell.view->aiBadgeText(), QStringLiteral("Off"));
  }

  // Every show reads the permissions and the capture file afresh.
  void showRefreshesPermissionsAndCapture() {
    Shell shell(false);
    AppModel& model = *shell.fixture.model;
    model.setCaptureStatus(QStringLiteral("stale"));
    shell.fixture.accessibility->trusted = false;
    shell.show();
    QVERIFY(!model.accessibilityGranted());
    QCOMPARE(model.captureStatus(), CaptureFile::status(model.captureFileURL()));
    QCOMPARE(shell.view->footerLabel()->text(), QStringLiteral("Setup needed"));
    shell.view->hide();
    shell.fixture.accessibility->trusted = true;
    model.setCaptureStatus(QStringLiteral("stale"));
    shell.show();
    QVERIFY(model.accessibilityGranted());
    QCOMPARE(model.captureStatus(), CaptureFile::status(model.captureFileURL()));
    QCOMPARE(shell.view->footerLabel()->text(), QStringLiteral("On-device only"));
  }

  void search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SettingsPane>>("panes");
    QTest::addColumn<QList<Group>>("sections");
    QTest::addColumn<bool>("clearShown");
    QTest::newRow("empty") << "" << QList<SettingsPane>(SettingsPanes::allCases.begin(), SettingsPanes::allCases.end())
                           << QList<Group>(SettingsPanes::allGroups.begin(), SettingsPanes::allGroups.end()) << false;
    QTest::newRow("blanks only") << "   "
                                 << QList<SettingsPane>(SettingsPanes::allCases.begin(), SettingsPanes::allCases.end())
                                 << QList<Group>(SettingsPanes::allGroups.begin(), SettingsPanes::allGroups.end())
                                 << true;
    QTest::newRow("ai") << "ai"
                        << QList<SettingsPane>{SettingsPane::activation, SettingsPane::transcription, SettingsPane::ai,
                                               SettingsPane::privacy}
                        << QList<Group>{Group::dictation, Group::intelligence, Group::system} << true;
    QTest::newRow("dictation") << "dictation" << QList<SettingsPane>{SettingsPane::history}
                               << QList<Group>{Group::output} << true;
    QTest::newRow("general") << "general" << QList<SettingsPane>{} << QList<Group>{} << true;
  }
  // Typed into the field: the sidebar shows the matching panes under their sections, the clear
  // button or the hint, and the empty-result text only when nothing matches; the pane stays.
  void search() {
    QFETCH(QString, text);
    QFETCH(QList<SettingsPane>, panes);
    QFETCH(QList<Group>, sections);
    QFETCH(bool, clearShown);
    Shell shell;
    QPointer<QWidget> pane = shell.view->pane();
    shell.type(text);
    QCOMPARE(shell.view->search(), text);
    QCOMPARE(shell.shownPanes(), panes);
    QCOMPARE(shell.shownSections(), sections);
    QCOMPARE(shell.view->hasSearchResults(), !panes.isEmpty());
    QCOMPARE(shell.view->emptyResult()->isVisibleTo(shell.view.get()), panes.isEmpty());
    QCOMPARE(shell.view->emptyResult()->text(), QStringLiteral("No settings found"));
    QCOMPARE(shell.view->clearButton()->isVisibleTo(shell.view.get()), clearShown);
    QCOMPARE(shell.view->searchHint()->isVisibleTo(shell.view.get()), !clearShown);
    QCOMPARE(shell.view->pane(), pane.data());
    QVERIFY(pane->isVisible());
    QCOMPARE(shell.paneTitle(), QStringLiteral("Overview"));
  }

  // A click on another item while searching selects it, scrolls to the top and empties the
  // search; a click on the selected item changes nothing.
  void clickWhileSearching_data() {
    QTest::addColumn<bool>("onSelected");
    QTest::newRow("another item") << false;
    QTest::newRow("the selected item") << true;
  }
  void clickWhileSearching() {
    QFETCH(bool, onSelected);
    Shell shell;
    shell.view->setSelectedPane(SettingsPane::ai);
    shell.scrollDown();
    QPointer<QWidget> pane = shell.view->pane();
    shell.type(QStringLiteral("ai"));
    const SettingsPane target = onSelected ? SettingsPane::ai : SettingsPane::privacy;
    QTest::mouseClick(shell.view->navItem(target), Qt::LeftButton);
    QCOMPARE(shell.view->selectedPane(), target);
    QVERIFY(shell.view->navItem(target)->isChecked());
    QCOMPARE(shell.view->navItem(SettingsPane::ai)->isChecked(), onSelected);
    if (onSelected) {
      QCOMPARE(shell.view->pane(), pane.data());
      QCOMPARE(shell.scroll(), 400);
      QCOMPARE(shell.view->search(), QStringLiteral("ai"));
    } else {
      QVERIFY(shell.view->pane() != pane.data());
      QCOMPARE(shell.paneTitle(), QStringLiteral("Privacy"));
      QCOMPARE(shell.scroll(), 0);
      QCOMPARE(shell.view->search(), QString());
      QCOMPARE(shell.shownPanes().size(), qsizetype(SettingsPanes::allCases.size()));
    }
  }

  // Esc empties the field and takes the focus away; the clear button empties it and keeps it.
  void escapeAndClear_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("clear button") << false;
  }
  void escapeAndClear() {
    QFETCH(bool, escape);
    Shell shell;
    shell.activate();
    shell.view->setSearchFocused(true);
    QTRY_VERIFY(shell.view->searchFocused());
    shell.type(QStringLiteral("key"));
    if (escape)
      QTest::keyClick(shell.view->searchField(), Qt::Key_Escape);
    else
      QTest::mouseClick(shell.view->clearButton(), Qt::LeftButton);
    QCOMPARE(shell.view->search(), QString());
    QCOMPARE(shell.view->searchFocused(), !escape);
    QVERIFY(shell.view->searchHint()->isVisibleTo(shell.view.get()));
  }

  // The field is unfocused once the view has settled, and Ctrl+K focuses it from anywhere in
  // the window.
  void ctrlKFocusesTheSearch() {
    Shell shell;
    shell.activate();
    QTRY_VERIFY(!shell.view->searchFocused());
    QAbstractButton* item = shell.view->navItem(SettingsPane::history);
    item->setFocus(Qt::TabFocusReason);
    QVERIFY(item->hasFocus());
    QTest::keyClick(item, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(shell.view->searchFocused());
    QTest::keyClick(shell.view->searchField(), Qt::Key_Escape);
    QVERIFY(!shell.view->searchFocused());
    QTest::keyClick(shell.view.get(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(shell.view->searchFocused());
  }

  void version_data() {
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << "" << "v0.1";
    QTest::newRow("set") << "1.4.2" << "v1.4.2";
  }
  void version() {
    QFETCH(QString, application);
    QFETCH(QString, shown);
    QCoreApplication::setApplicationVersion(application);
    Shell shell;
    QCOMPARE(shell.view->versionLabel()->text(), shown);
  }

  // A pane request: before the first show it waits and is applied by the show; while open it
  // switches at once, scrolls to the top and empties the search; for the selected pane it
  // changes nothing; each is cleared.
  void paneRequest_data() {
    QTest::addColumn<bool>("beforeShow");
    QTest::addColumn<SettingsPane>("requested");
    QTest::newRow("before show") << true << SettingsPane::history;
    QTest::newRow("while open") << false << SettingsPane::permissions;
    QTest::newRow("the selected pane") << false << SettingsPane::overview;
  }
  void paneRequest() {
    QFETCH(bool, beforeShow);
    QFETCH(SettingsPane, requested);
    Shell shell(false);
    AppModel& model = *shell.fixture.model;
    if (beforeShow) {
      model.setRequestedSettingsPane(requested);
      QCOMPARE(model.requestedSettingsPane(), std::optional<SettingsPane>(requested));
      shell.show();
      QCOMPARE(shell.view->selectedPane(), requested);
      QCOMPARE(shell.paneTitle(), SettingsPanes::title(requested));
      QCOMPARE(model.requestedSettingsPane(), std::nullopt);
      return;
    }
    shell.show();
    shell.scrollDown();
    QPointer<QWidget> pane = shell.view->pane();
    shell.type(QStringLiteral("p"));
    model.setRequestedSettingsPane(requested);
    QCOMPARE(model.requestedSettingsPane(), std::nullopt);
    QCOMPARE(shell.view->selectedPane(), requested);
    const bool same = requested == SettingsPane::overview;
    QCOMPARE(shell.view->pane() == pane.data(), same);
    QCOMPARE(shell.scroll(), same ? 400 : 0);
    QCOMPARE(shell.view->search(), same ? QStringLiteral("p") : QString());
  }

  // 942 × 704: the sidebar 216, a rule 1, the detail area 725; the pane's column 669 with or
  // without something to scroll; sidebar items 30 high, the search field 29.
  void geometry() {
    Shell shell;
    SettingsView& view = *shell.view;
    QCOMPARE(view.size(), QSize(942, 704));
    QCOMPARE(view.detailArea()->geometry(), QRect(217, 0, 725, 704));
    QCOMPARE(view.searchField()->parentWidget()->geometry().width(), 216 - 24);
    QCOMPARE(view.searchField()->parentWidget()->height(), 29);
    for (const SettingsPane pane : SettingsPanes::allCases) {
      QCOMPARE(view.navItem(pane)->height(), 30);
      QCOMPARE(view.navItem(pane)->width(), 216 - 16);
    }
    QCOMPARE(view.pane()->width(), 669);
    QCOMPARE(view.pane()->mapTo(view.detailArea()->widget(), QPoint(0, 0)), QPoint(28, 15));
    QCOMPARE(view.topAnchor()->objectName(), QStringLiteral("top"));
    // History fits: nothing to scroll, no bar.
    view.setSelectedPane(SettingsPane::history);
    settleLayouts();
    QCOMPARE(view.pane()->width(), 669);
    QVERIFY(!view.detailScrollBar()->isVisible());
    shell.scrollDown();
    QTRY_COMPARE(view.pane()->width(), 669);
    QVERIFY(view.detailScrollBar()->isVisible());
    QCOMPARE(view.detailScrollBar()->value(), 400);
  }

  // Each pane opens with its header: its own title and subtitle.
  void paneHeaders_data() {
    QTest::addColumn<SettingsPane>("pane");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("overview") << SettingsPane::overview << "Choose how Lorvane listens, cleans up, and types.";
    QTest::newRow("history") << SettingsPane::history
                             << "Dictations saved on this computer so you can recover them after the overlay fades.";
    QTest::newRow("privacy") << SettingsPane::privacy << "What is stored locally, and what leaves your computer.";
  }
  void paneHeaders() {
    QFETCH(SettingsPane, pane);
    QFETCH(QString, subtitle);
    Shell shell;
    shell.view->setSelectedPane(pane);
    auto* header = shell.view->pane()->findChild<SettingsPaneHeader*>();
    QVERIFY(header);
    QCOMPARE(header->title()->text(), SettingsPanes::title(pane));
    QCOMPARE(header->subtitle()->text(), subtitle);
  }

  // The leaving pane is hidden at once and deleted once control is back in the event loop; a
  // switch from a button of the pane itself finishes that click on a live widget.
  void paneSwitchDeletesTheOldPaneLater_data() {
    QTest::addColumn<bool>("fromPaneButton");
    QTest::newRow("sidebar item") << false;
    QTest::newRow("the pane's own button") << true;
  }
  void paneSwitchDeletesTheOldPaneLater() {
    QFETCH(bool, fromPaneButton);
    Shell shell;
    QPointer<QWidget> old = shell.view->pane();
    if (fromPaneButton) {
      auto* button = new QPushButton(QStringLiteral("Open History"), old);
      old->layout()->addWidget(button);
      connect(button, &QPushButton::clicked, shell.view.get(),
              [&] { shell.view->setSelectedPane(SettingsPane::history); });
      button->show();
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      QTest::mouseClick(shell.view->navItem(SettingsPane::history), Qt::LeftButton);
    }
    QCOMPARE(shell.view->selectedPane(), SettingsPane::history);
    QVERIFY(old);
    QVERIFY(old->isHidden());
    QVERIFY(shell.view->pane() != old.data());
    QVERIFY(shell.view->pane()->isVisible());
    deleteDeferred();
    QVERIFY(!old);
    QCOMPARE(shell.paneTitle(), QStringLiteral("History"));
  }

  // The detail area scrolls by exactly what the pane's content has beyond the area: the
  // content runs to the pane's last control and the padding below it, and a pane that fits
  // does not scroll at all. Each pane is saved scrolled to its end.
  void scrollRange_data() {
    QTest::addColumn<SettingsPane>("pane");
    QTest::addColumn<AISetup>("ai");
    for (const SettingsPane pane : SettingsPanes::allCases)
      QTest::newRow(qPrintable(SettingsPanes::toRaw(pane))) << pane << AISetup::off;
    QTest::newRow("ai-openai") << SettingsPane::ai << AISetup::openAIKey;
    QTest::newRow("ai-ollama") << SettingsPane::ai << AISetup::ollamaLocal;
  }

  void scrollRange() {
    QFETCH(SettingsPane, pane);
    QFETCH(AISetup, ai);
    Shell shell(false);
    configure(shell.fixture, ai);
    shell.fixture.model->setRequestedSettingsPane(pane);
    shell.show();
    settleLayouts();
    QScrollArea* area = shell.view->detailArea();
    QWidget* content = area->widget();
    QWidget* shown = shell.view->pane();
    QCOMPARE(shell.view->selectedPane(), pane);

    // Where the pane's content ends: its lowest visible part, and the pane around it.
    int lowest = 0;
    for (QWidget* part : shown->findChildren<QWidget*>())
      if (part->isVisibleTo(shown)) lowest = std::max(lowest, part->mapTo(content, QPoint(0, part->height())).y());
    const int paneBottom = shown->mapTo(content, QPoint(0, shown->height())).y();
    QVERIFY2(paneBottom - lowest <= 30, qPrintable(QStringLiteral("%1 blank in the pane").arg(paneBottom - lowest)));
    constexpr int bottomPadding = 30;
    const int viewport = area->viewport()->height();
    const int range = std::max(0, paneBottom + bottomPadding - viewport);
    QScrollBar* bar = area->verticalScrollBar();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), range);
    QCOMPARE(shell.view->detailScrollBar()->isVisible(), range > 0);

    bar->setValue(bar->maximum());
    QCOMPARE(shown->mapTo(area->viewport(), QPoint(0, shown->height())).y(), std::min(viewport, paneBottom + bottomPadding) - bottomPadding);
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(shell.view->grab().save(QStringLiteral("%1/scrolled-to-end-%2.png").arg(dir, QLatin1String(QTest::currentDataTag()))));
  }

  void screenshots() {
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
    QVERIFY(QDir().mkpath(dir));
    struct State {
      const char* name;
      AISetup ai;
      bool accessibility;
      QString search;
      std::optional<SettingsPane> pane;
    };
    const QList<State> states = {
        {"default", AISetup::off, true, {}, {}},
        {"search-ai", AISetup::off, true, QStringLiteral("ai"), {}},
        {"search-general", AISetup::off, true, QStringLiteral("general"), {}},
        {"ai-selected", AISetup::openAIKey, true, {}, SettingsPane::ai},
        {"footer-setup-needed", AISetup::ollamaLocal, false, {}, SettingsPane::permissions},
        {"footer-on-device", AISetup::ollamaLocal, true, {}, SettingsPane::history},
    };
    for (const State& state : states) {
      for (const bool dark : {false, true}) {
        Shell shell(false);
        shell.view->setPalette(schemePalette(dark));
        shell.fixture.accessibility->trusted = state.accessibility;
        configure(shell.fixture, state.ai);
        if (state.pane) shell.fixture.model->setRequestedSettingsPane(*state.pane);
        shell.show();
        if (!state.search.isEmpty()) {
          // Typed as a person would: the field has the focus and shows it.
          shell.activate();
          QTRY_VERIFY(!shell.view->searchFocused());
          shell.view->setSearchFocused(true);
          QVERIFY(shell.view->searchFocused());
          shell.type(state.search);
        }
        settleLayouts();
        const QString file = QStringLiteral("%1/shell-%2-%3.png")
                                 .arg(dir, QLatin1String(state.name), dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QVERIFY(shell.view->grab().save(file));
      }
    }
  }
};

QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
