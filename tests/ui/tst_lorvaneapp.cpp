// The app shell over a real model on the in-memory platform: the launch rule, the windows by
// id with their content switch, the tray icon and its menu, and the update check.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest>

#include "core/model/AppDelegate.h"
#include "fakes/FakeUpdater.h"
#include "shell/LorvaneApp.h"
#include "shell/LorvaneAppWindows.h"
#include "shell/MenuContent.h"
#include "shell/UpdateWindow.h"
#include "support/ModelFixture.h"
#include "support/WidgetQuery.h"

namespace {

// An onboarding flow that finishes the way the real one does: it completes the onboarding on
// the model, then calls its finish action, and touches itself afterwards, so that a window
// destroying it from inside the finish would be a use after free.
class FinishingOnboardingView : public QWidget {
  Q_OBJECT

 public:
  FinishingOnboardingView(AppModel& model, std::function<void()> onFinish)
      : model_(model), onFinish_(std::move(onFinish)) {
    setObjectName(QStringLiteral("onboardingView"));
    setFixedSize(620, 580);
  }
  void finish() {
    model_.completeOnboarding();
    if (onFinish_) onFinish_();
    ++finishes_;
    setProperty("finished", finishes_);
  }
  bool hasFinishAction() const { return bool(onFinish_); }

 private:
  AppModel& model_;
  std::function<void()> onFinish_;
  int finishes_ = 0;
};

// The text a menu row shows: "&&" is a literal "&", a lone "&" marks the mnemonic.
QString shown(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&');
      ++i;
      if (i < text.size() && text[i] != QLatin1Char('&')) out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

using WidgetQuery::inkOf;

QString screenshotPath(const QString& name) {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

struct Shell {
  explicit Shell(bool trayAvailable = true) {
    Platform platform = fixture.platform();
    platform.updater = updater;
    LorvaneAppOptions options;
    options.views.onboarding = [this](AppModel& model, std::function<void()> onFinish) -> QWidget* {
      auto* view = new FinishingOnboardingView(model, std::move(onFinish));
      onboardingViews << view;
      return view;
    };
    options.views.settings = [this](AppModel&) -> QWidget* {
      auto* view = new QWidget;
      view->setObjectName(QStringLiteral("settingsView"));
      view->setFixedSize(942, 704);
      settingsViews << view;
      return view;
    };
    options.trayAvailable = [trayAvailable] { return trayAvailable; };
    options.quit = [this] { ++quits; };
    app = std::make_unique<LorvaneApp>(platform, std::move(options));
  }
  ~Shell() {
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  MenuContent& menu() { return *app->menu(); }
  FinishingOnboardingView* lastOnboardingView() const {
    return onboardingViews.isEmpty() ? nullptr : static_cast<FinishingOnboardingView*>(onboardingViews.last().data());
  }

  ModelFixture fixture;
  std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
  QList<QPointer<QWidget>> onboardingViews;
  QList<QPointer<QWidget>> settingsViews;
  int quits = 0;
  std::unique_ptr<LorvaneApp> app;
};

void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QList<QWidget*> visibleAppWindows() {
  QList<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<AppWindow*>(w) && w->isVisible()) windows << w;
  return windows;
}

}  // namespace

class TestLorvaneApp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    deleteDeferred();
    QVERIFY(visibleAppWindows().isEmpty());
  }

  // Only a stored Boolean true counts as "onboarding done" for the launch; everything else
  // brings the app forward. The model reads the same key more leniently, so a stored text
  // that reads as true presents no window, and the activation then finds nothing to raise.
  void launchRule_data() {
    QTest::addColumn<QVariant>("stored");  // none: absent
    QTest::addColumn<bool>("activates");
    QTest::addColumn<bool>("presentsSettings");
    QTest::newRow("absent") << QVariant() << true << true;
    QTest::newRow("false") << QVariant(false) << true << true;
    QTest::newRow("text false") << QVariant(QStringLiteral("no")) << true << true;
    QTest::newRow("text true") << QVariant(QStringLiteral("YES")) << true << false;
    QTest::newRow("true") << QVariant(true) << false << false;
  }
  void launchRule() {
    QFETCH(QVariant, stored);
    const auto store = [&stored](UserDefaults& defaults) {
      if (stored.typeId() == QMetaType::Bool) defaults.setBool(QStringLiteral("onboardingCompleted"), stored.toBool());
      if (stored.typeId() == QMetaType::QString)
        defaults.setString(QStringLiteral("onboardingCompleted"), stored.toString());
    };
    QFETCH(bool, activates);
    QFETCH(bool, presentsSettings);

    MemoryUserDefaults defaults;
    store(defaults);
    int activations = 0;
    AppDelegate delegate([&activations] { ++activations; });
    delegate.applicationDidFinishLaunching(defaults);
    QCOMPARE(activations, activates ? 1 : 0);
    QVERIFY(!AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    Shell shell;
    store(*shell.fixture.defaults);
    shell.app->launch();
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QWidget* settings = shell.app->window(QStringLiteral("settings"));
    QCOMPARE(settings != nullptr, presentsSettings);
    QCOMPARE(visibleAppWindows().size(), presentsSettings ? 1 : 0);
    QVERIFY(!shell.app->window(QStringLiteral("onboarding")));
    if (presentsSettings) {
      QVERIFY(settings->isVisible());
      QTRY_COMPARE(QApplication::activeWindow(), settings);
      // The first-run window shows the onboarding flow, without a finish action, and the menu
      // offers no second way into it.
      QCOMPARE(shell.onboardingViews.size(), 1);
      QVERIFY(!shell.lastOnboardingView()->hasFinishAction());
      QVERIFY(!shell.menu().onboardingAction()->isVisible());
    }
  }

  void windowsById_data() {
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QSize>("size");
    QTest::newRow("settings, first run") << false << "settings" << "Lorvane" << "onboardingView" << QSize(620, 580);
    QTest::newRow("settings") << true << "settings" << "Lorvane" << "settingsView" << QSize(942, 704);
    QTest::newRow("onboarding") << true << "onboarding" << "Welcome to Lorvane" << "onboardingView" << QSize(620, 580);
  }
  // One window per id, as large as its view; opening it again raises the same window;
  // closing destroys it and the next open builds a fresh one. Closing the last window
  // never quits.
  void windowsById() {
    QFETCH(bool, onboarded);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, view);
    QFETCH(QSize, size);

    Shell shell;
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), onboarded);
    shell.app->launch();
    shell.app->dismissWindow(QStringLiteral("settings"));
    deleteDeferred();

    QPointer<QWidget> window = shell.app->openWindow(id);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(window->findChild<QWidget*>(view));
    QTRY_COMPARE(window->size(), size);
    QCOMPARE(window->minimumSize(), size);
    QCOMPARE(window->maximumSize(), size);
    QTRY_COMPARE(QApplication::activeWindow(), window.data());

    // Another window comes to the front; opening the id again brings the same window back.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    QCOMPARE(shell.app->openWindow(id), window.data());
    QTRY_COMPARE(QApplication::activeWindow(), window.data());
    other.close();
    QCOMPARE(visibleAppWindows().size(), 1);

    window->close();
    deleteDeferred();
    QVERIFY(!window);
    QVERIFY(!shell.app->window(id));
    QCOMPARE(shell.quits, 0);

    QWidget* fresh = shell.app->openWindow(id);
    QVERIFY(fresh);
    QVERIFY(fresh->findChild<QWidget*>(view));
    QCOMPARE(visibleAppWindows().size(), 1);
    QVERIFY(!shell.app->openWindow(QStringLiteral("history")));
  }

  // Finishing the first-run flow inside "settings" turns that same window into the settings
  // view; the flow that asked for it is destroyed only once it has returned.
  void settingsSwitchesInPlace() {
    Shell shell;
    shell.app->launch();
    QPointer<QWidget> window = shell.app->window(QStringLiteral("settings"));
    QVERIFY(window);
    QPointer<FinishingOnboardingView> flow = shell.lastOnboardingView();
    QVERIFY(flow);

    flow->finish();
    QCOMPARE(flow->property("finished").toInt(), 1);
    QCOMPARE(shell.fixture.defaults->boolValue(QStringLiteral("onboardingCompleted")), std::optional<bool>(true));
    QCOMPARE(shell.app->window(QStringLiteral("settings")), window.data());
    QCOMPARE(shell.settingsViews.size(), 1);
    QVERIFY(flow->isHidden());

    deleteDeferred();
    QVERIFY(!flow);
    QVERIFY(window);
    QCOMPARE(window->findChildren<FinishingOnboardingView*>().size(), 0);
    QCOMPARE(window->findChild<QWidget*>(QStringLiteral("settingsView")), shell.settingsViews.first().data());
    QTRY_COMPARE(window->size(), QSize(942, 704));
    QVERIFY(window->isVisible());
    // The menu now offers the onboarding again, in its own window.
    QVERIFY(shell.menu().onboardingAction()->isVisible());
    QCOMPARE(shell.onboardingViews.size(), 1);
  }

  // Finishing the flow in the "onboarding" window closes that window and no other.
  void onboardingWindowClosesOnFinish() {
    Shell shell;
    shell.app->launch();
    QPointer<QWidget> settings = shell.app->window(QStringLiteral("settings"));
    shell.app->model().setOnboardingCompleted(true);
    deleteDeferred();

    shell.menu().onboardingAction()->trigger();
    QPointer<QWidget> onboarding = shell.app->window(QStringLiteral("onboarding"));
    QVERIFY(onboarding);
    QVERIFY(onboarding->isVisible());
    // A second "Show Onboarding…" brings the same window forward.
    shell.menu().onboardingAction()->trigger();
    QCOMPARE(shell.app->window(QStringLiteral("onboarding")), onboarding.data());
    QCOMPARE(shell.onboardingViews.size(), 2);  // the first-run flow in "settings", then this one

    QPointer<FinishingOnboardingView> flow = shell.lastOnboardingView();
    QVERIFY(flow->hasFinishAction());
    flow->finish();
    QCOMPARE(flow->property("finished").toInt(), 1);
    deleteDeferred();
    QVERIFY(!onboarding);
    QVERIFY(!flow);
    QVERIFY(!shell.app->window(QStringLiteral("onboarding")));
    QVERIFY(settings);
    QVERIFY(settings->isVisible());
    QCOMPARE(shell.quits, 0);
  }

  void menuRows_data() {
    QTest::addColumn<std::function<void(AppModel&)>>("change");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("generateShown");
    QTest::addColumn<bool>("onboardingShown");
    QTest::addColumn<bool>("errorShown");
    using Change = std::function<void(AppModel&)>;
    const QString generate = QStringLiteral("Generate: say “generate” then an instruction");
    const auto rows = [](const QString& primary, const QString& activation, const QString& context,
                         const QString& generateLine, const QString& error = QString()) {
      return QStringList{primary, activation, context, error, generateLine,
                         "Settings…", "Show Onboarding…", "Check for Updates…", "Quit Lorvane"};
    };
    const QString activation = QStringLiteral("Activation: ") + ShortcutConfiguration::defaultConfiguration().summary();
    const auto localAI = [](AppModel& m) {
      m.setAIProvider(AIProvider::ollama);
      m.setAIEndpoint(QStringLiteral("http://127.0.0.1:11434/v1"));
      m.setAIModel(QStringLiteral("llama3.2"));
    };

    QTest::newRow("first launch") << Change([](AppModel&) {})
                                  << rows("Start dictation", activation, "Context: Auto", generate) << false << false << false;
    QTest::newRow("recording") << Change([](AppModel& m) { m.setIsRecording(true); })
                               << rows("Stop dictation", activation, "Context: Auto", generate) << false << false << false;
    QTest::newRow("auto after a dictation") << Change([](AppModel& m) {
      m.setActiveProfile(ContextProfile::code);
      m.setHasContext(true);
    }) << rows("Start dictation", activation, "Context: Auto · Code", generate) << false << false << false;
    QTest::newRow("fixed mode") << Change([](AppModel& m) {
      m.setActiveProfile(ContextProfile::code);
      m.setHasContext(true);
      m.setContextMode(ContextMode::email);
    }) << rows("Start dictation", activation, "Context: Email", generate) << false << false << false;
    QTest::newRow("fixed mode before any context")
        << Change([](AppModel& m) { m.setContextMode(ContextMode::terminal); })
        << rows("Start dictation", activation, "Context: Terminal", generate) << false << false << false;
    QTest::newRow("shortcuts off") << Change([](AppModel& m) {
      m.setShortcutConfiguration(ShortcutConfiguration::disabled());
    }) << rows("Start dictation", "Activation: Disabled", "Context: Auto", generate) << false << false << false;
    // A fresh profile's local server counts as configured: Apple Intelligence, which cannot run
    // here, is what leaves AI unconfigured.
    QTest::newRow("generate without AI") << Change([](AppModel& m) {
      m.setAIProvider(AIProvider::apple);
      m.setAIGenerateEnabled(true);
    })
                                         << rows("Start dictation", activation, "Context: Auto", generate) << false
                                         << false << false;
    QTest::newRow("AI without generate") << Change(localAI)
                                         << rows("Start dictation", activation, "Context: Auto", generate) << false << false << false;
    QTest::newRow("generate with AI") << Change([localAI](AppModel& m) {
      localAI(m);
      m.setAIGenerateEnabled(true);
      m.setAIGenerateTrigger(QStringLiteral("  R&D please"));
    }) << rows("Start dictation", activation, "Context: Auto", "Generate: say “R&D” then an instruction") << true << false << false;
    QTest::newRow("a failure") << Change([](AppModel& m) {
      m.setErrorMessage(QStringLiteral("Could not insert text. R&D did not come to the front."));
    }) << rows("Start dictation", activation, "Context: Auto", generate,
               "Could not insert text. R&D did not come to the front.")
       << false << false << true;
    QTest::newRow("onboarding done") << Change([](AppModel& m) { m.setOnboardingCompleted(true); })
                                     << rows("Start dictation", activation, "Context: Auto", generate) << false << true << false;
  }
  // The rows in order, each following the model as it changes after the menu was built. The
  // error line stands after the context line, only while the model holds a message.
  void menuRows() {
    QFETCH(std::function<void(AppModel&)>, change);
    QFETCH(QStringList, rows);
    QFETCH(bool, generateShown);
    QFETCH(bool, onboardingShown);
    QFETCH(bool, errorShown);

    Shell shell;
    shell.app->launch();
    change(shell.app->model());

    const QList<QAction*> actions = shell.menu().menu()->actions();
    QCOMPARE(actions.size(), 11);
    QVERIFY(actions[1]->isSeparator());
    QVERIFY(actions[6]->isSeparator());
    QStringList texts;
    for (int i : {0, 2, 3, 4, 5, 7, 8, 9, 10}) texts << shown(actions[i]->text());
    QCOMPARE(texts, rows);
    QCOMPARE(actions[0]->text(), MenuContent::primaryActionTitle(shell.app->model()));
    QCOMPARE(actions[3]->text(), MenuContent::contextSummary(shell.app->model()));
    QCOMPARE(actions[4], shell.menu().errorLine());

    // The plain lines cannot be chosen; the buttons can.
    for (int i : {2, 3, 4, 5}) QVERIFY(!actions[i]->isEnabled());
    for (int i : {0, 7, 9, 10}) QVERIFY(actions[i]->isEnabled());
    QCOMPARE(actions[8]->isEnabled(), onboardingShown);  // a hidden action is disabled too
    QCOMPARE(actions[4]->isVisible(), errorShown);
    QCOMPARE(actions[5]->isVisible(), generateShown);
    QCOMPARE(actions[8]->isVisible(), onboardingShown);
    for (int i : {0, 1, 2, 3, 6, 7, 9, 10}) QVERIFY(actions[i]->isVisible());
    // Only Quit has a key.
    for (int i : {0, 2, 3, 4, 5, 7, 8, 9}) QVERIFY(actions[i]->shortcut().isEmpty());
    QCOMPARE(actions[10]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
  }

  // A failure shows in the menu and in the tooltip while the model holds it, whatever else
  // changes meanwhile (a recording, a new palette), and goes from both once it is cleared.
  void failureShowsInMenuAndTooltip() {
    Shell shell;
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), true);
    shell.app->launch();
    AppModel& model = shell.app->model();
    QSystemTrayIcon* tray = shell.app->trayIcon();
    QAction* line = shell.menu().errorLine();
    QVERIFY(!line->isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("Lorvane"));

    const QString failure =
        QStringLiteral("No microphone is available. Choose an input in your desktop’s sound settings, then dictate "
                       "again.");
    model.setErrorMessage(failure);
    QVERIFY(line->isVisible());
    QVERIFY(!line->isEnabled());
    QCOMPARE(line->text(), failure);
    QCOMPARE(tray->toolTip(), QStringLiteral("Lorvane\n") + failure);
    QCOMPARE(LorvaneApp::toolTip(false, failure), tray->toolTip());

    model.setIsRecording(true);
    QCOMPARE(tray->toolTip(), QStringLiteral("Lorvane, recording\n") + failure);
    model.setIsRecording(false);
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xF0));
    QApplication::setPalette(dark);
    QTRY_COMPARE(inkOf(tray->icon()).rgb(), QColor(0xEE, 0xEE, 0xF0).rgb());
    QCOMPARE(tray->toolTip(), QStringLiteral("Lorvane\n") + failure);
    QApplication::setPalette(before);

    // The menu as a person sees it with the failure line.
    QMenu* menu = shell.menu().menu();
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(menu->grab().save(screenshotPath(QStringLiteral("tray-menu-error.png"))));
    menu->hide();

    model.setErrorMessage(std::nullopt);
    QVERIFY(!line->isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("Lorvane"));
  }

  // What the buttons do; the update controller is made and started with the menu.
  void menuActions() {
    Shell shell;
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), true);
    QCOMPARE(shell.updater->starts, 0);
    shell.app->launch();
    QCOMPARE(shell.updater->starts, 1);
    QVERIFY(visibleAppWindows().isEmpty());

    shell.menu().settingsAction()->trigger();
    QWidget* settings = shell.app->window(QStringLiteral("settings"));
    QVERIFY(settings);
    QTRY_COMPARE(QApplication::activeWindow(), settings);

    shell.menu().updatesAction()->trigger();
    QCOMPARE(shell.updater->checks, 1);
    QCOMPARE(shell.updater->starts, 1);

    QCOMPARE(shell.quits, 0);
    shell.menu().quitAction()->trigger();
    QCOMPARE(shell.quits, 1);
    settings->close();
  }

  void trayIcon_data() {
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("label");
    QTest::newRow("idle") << false << "Lorvane";
    QTest::newRow("recording") << true << "Lorvane, recording";
  }
  // Red while recording, the palette's text colour otherwise; the tooltip carries the label.
  void trayIcon() {
    QFETCH(bool, recording);
    QFETCH(QString, label);
    Shell shell;
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), true);
    shell.app->launch();
    QSystemTrayIcon* tray = shell.app->trayIcon();
    QVERIFY(tray);
    QVERIFY(tray->isVisible());
    QCOMPARE(tray->contextMenu(), shell.menu().menu());

    shell.app->model().setIsRecording(recording);
    const QColor expected = recording ? QColor(0xFF, 0x3B, 0x30) : QApplication::palette().color(QPalette::WindowText);
    QCOMPARE(inkOf(tray->icon()).rgb(), expected.rgb());
    QCOMPARE(tray->toolTip(), label);
    QCOMPARE(LorvaneApp::accessibilityLabel(recording), label);

    // The icon goes back to the idle colour when the dictation ends.
    shell.app->model().setIsRecording(false);
    QCOMPARE(inkOf(tray->icon()).rgb(), QApplication::palette().color(QPalette::WindowText).rgb());
    QCOMPARE(tray->toolTip(), QStringLiteral("Lorvane"));
  }

  // The idle icon follows a new palette (a dark theme).
  void trayIconFollowsThePalette() {
    Shell shell;
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), true);
    shell.app->launch();
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xF0));
    QApplication::setPalette(dark);
    QTRY_COMPARE(inkOf(shell.app->trayIcon()->icon()).rgb(), QColor(0xEE, 0xEE, 0xF0).rgb());
    QApplication::setPalette(before);
  }

  // A left click on the icon ("trigger") opens the menu as well.
  void leftClickOpensTheMenu() {
    Shell shell;
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), true);
    shell.app->launch();
    QMenu* menu = shell.menu().menu();
    QVERIFY(!menu->isVisible());
    Q_EMIT shell.app->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!menu->isVisible());
    Q_EMIT shell.app->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(menu->isVisible());
    menu->grab().save(screenshotPath(QStringLiteral("tray-menu.png")));
    menu->hide();
  }

  // Without a tray host the app would be out of reach: "settings" opens, and the log says why.
  void noTray_data() {
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<QString>("view");
    QTest::newRow("first run") << false << "onboardingView";
    QTest::newRow("onboarded") << true << "settingsView";
  }
  void noTray() {
    QFETCH(bool, onboarded);
    QFETCH(QString, view);
    Shell shell(false);
    shell.fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), onboarded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no system tray")));
    shell.app->launch();
    QWidget* settings = shell.app->window(QStringLiteral("settings"));
    QVERIFY(settings);
    QVERIFY(settings->isVisible());
    QVERIFY(settings->findChild<QWidget*>(view));
    QCOMPARE(visibleAppWindows().size(), 1);
    settings->close();
  }

  // The update window of a build without a feed: the version that runs, and how to update.
  void updateWindow() {
    NoFeedUpdater updater(QStringLiteral("0.1.0"));
    updater.start();
    QVERIFY(updater.canCheckForUpdates());
    QVERIFY(!updater.window());
    updater.checkForUpdates();
    QPointer<UpdateWindow> window = updater.window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Check for Updates"));
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("Lorvane 0.1.0")), qPrintable(texts.join(u'|')));
    QVERIFY(texts.join(u' ').contains(QStringLiteral("make run")));
    // Small, and fixed by its content.
    QTRY_VERIFY(window->width() > 0 && window->width() <= 400 && window->height() <= 240);
    QCOMPARE(window->minimumSize(), window->maximumSize());
    window->grab().save(screenshotPath(QStringLiteral("update-window.png")));

    // A second check brings the same window forward; closing destroys it.
    updater.checkForUpdates();
    QCOMPARE(updater.window(), window.data());
    window->close();
    deleteDeferred();
    QVERIFY(!window);
    updater.checkForUpdates();
    QVERIFY(updater.window());
  }
};

QTEST_MAIN(TestLorvaneApp)
#include "tst_lorvaneapp.moc"
