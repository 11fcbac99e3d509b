// Building the model: the order of its start-up steps as far as each later step relies on an
// earlier one, the shortcut handlers it installs, and cleanup by mode.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include "core/insertion/AXInsertService.h"
#include "core/pipeline/AIKeychain.h"
#include "core/pipeline/Cleanup.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "support/ModelFixture.h"

Q_DECLARE_METATYPE(CleanMode)

namespace {
const QString service = QString::fromUtf16(AIKeychain::service);
const QString unverified = QStringLiteral("Text may not have reached the app — it's in the transcript above if you need Copy.");
}  // namespace

class TestAppModelConstruction : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { f_ = std::make_unique<ModelFixture>(); }
  void cleanup() {
    f_.reset();
    AXInsertService::onUnverifiedInsert = nullptr;
  }

  void freshStart() {
    AppModel& m = f_->build();
    QVERIFY(m.history().isEmpty());
    QCOMPARE(m.errorMessage(), std::nullopt);
    QVERIFY(f_->hud->calls.isEmpty());  // no overlay before the first dictation
    QCOMPARE(f_->keyEventTap->startCalls, 1);
    QVERIFY(m.shortcuts().isTapActive());
  }

  void unreadableHistoryIsLeftAlone() {
    const QString folder = Paths::under(f_->folder.path()).applicationSupport;
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/history.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[{\"id\": broken");
    file.close();
    AppModel& m = f_->build();
    QVERIFY(m.history().isEmpty());
    QCOMPARE(m.errorMessage(), std::nullopt);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[{\"id\": broken"));
  }

  void legacyKeyMovesToTheInferredProvider() {
    f_->defaults->setString("aiProvider", "apple");
    f_->secrets->put(service, "api-key", "sk-legacy");
    AppModel& m = f_->build();
    QCOMPARE(f_->secrets->item(service, "api-key.openAI"), std::optional(QByteArray("sk-legacy")));
    QVERIFY(!f_->secrets->item(service, "api-key"));
    QCOMPARE(m.aiProvider(), AIProvider::apple);
    QCOMPARE(m.aiKeyConfigured(), false);
  }

  void legacyKeyNeverReplacesAProvidersKey() {
    f_->secrets->put(service, "api-key", "sk-legacy");
    f_->secrets->put(service, "api-key.openAI", "sk-current");
    f_->build();
    QCOMPARE(f_->secrets->item(service, "api-key.openAI"), std::optional(QByteArray("sk-current")));
    QVERIFY(!f_->secrets->item(service, "api-key"));
  }

  void keyStateFollowsTheMigration() {
    // The loaded provider is the target, and the key state is read after the move.
    f_->defaults->setString("aiProvider", "groq");
    f_->secrets->put(service, "api-key", "gsk-legacy");
    AppModel& m = f_->build();
    QCOMPARE(f_->secrets->item(service, "api-key.groq"), std::optional(QByteArray("gsk-legacy")));
    QCOMPARE(m.aiKeyConfigured(), true);
    QVERIFY(m.aiConfigured());
  }

  void tapStartsWithTheLoadedConfiguration() {
    ShortcutConfiguration c = ShortcutConfiguration::disabled();
    c.toggle = ShortcutBinding{96, ShortcutKeyNames::name(96), {}, ShortcutBindingKind::key, std::nullopt, std::nullopt};
    f_->defaults->setData("shortcutConfiguration", c.toJsonData());
    f_->build();
    QCOMPARE(f_->keyEventTap->startCalls, 1);
    QCOMPARE(f_->keyEventTap->grabbed, ShortcutBackend::grabbedKeys(c));
  }

  void everyShortcutDisabledStartsNoTap() {
    f_->defaults->setData("shortcutConfiguration", ShortcutConfiguration::disabled().toJsonData());
    AppModel& m = f_->build();
    QCOMPARE(f_->keyEventTap->startCalls, 0);
    QVERIFY(!m.shortcuts().isTapActive());
  }

  void tapThatCannotStartReachesTheHandlers() {
    f_->keyEventTap->available = false;
    f_->accessibility->trusted = true;
    AppModel& m = f_->build();
    QCOMPARE(m.errorMessage(), std::optional(ShortcutBackend::tapUnavailableMessage()));
    // The tap-status handler read the trust.
    QCOMPARE(m.accessibilityGranted(), true);
  }

  void tapStatusHandler() {
    AppModel& m = f_->build();
    f_->accessibility->trusted = false;
    m.setErrorMessage(QStringLiteral("Microphone access denied."));
    m.shortcuts().onTapStatusChanged(false);
    QCOMPARE(m.accessibilityGranted(), false);
    QCOMPARE(m.errorMessage(), std::optional<QString>("Microphone access denied."));
    f_->accessibility->trusted = true;
    m.shortcuts().onTapStatusChanged(true);
    QCOMPARE(m.accessibilityGranted(), true);
    QCOMPARE(m.errorMessage(), std::nullopt);
  }

  void unverifiedInsertHandlerHoldsTheModelWeakly() {
    AppModel& m = f_->build();
    QVERIFY(AXInsertService::onUnverifiedInsert);
    AXInsertService::onUnverifiedInsert();
    QCOMPARE(m.errorMessage(), std::optional(unverified));
    f_->model.reset();
    AXInsertService::onUnverifiedInsert();  // the model is gone: nothing happens
  }

  void cleanupByMode_data() {
    QTest::addColumn<CleanMode>("mode");
    QTest::addColumn<QString>("finalized");
    QTest::addColumn<QString>("volatileText");
    QTest::addColumn<QString>("expected");
    // A layout command capitalises the lines; fillers and the self-correction stay.
    QTest::newRow("off: replacements and layout only")
        << CleanMode::off << "um so ask gpt" << " new line then um I mean go" << "Um so ask GPT\nThen um I mean go";
    QTest::newRow("off: nothing to change") << CleanMode::off << "hel" << "lo world" << "hello world";
    QTest::newRow("off: empty") << CleanMode::off << "" << "" << "";
    QTest::newRow("rules: empty") << CleanMode::rules << "" << "" << "";
  }

  void cleanupByMode() {
    QFETCH(CleanMode, mode);
    QFETCH(QString, finalized);
    QFETCH(QString, volatileText);
    QFETCH(QString, expected);
    AppModel& m = f_->build();
    m.setWordReplacements({WordReplacement::make("gpt", "GPT")});
    m.setCleanMode(mode);
    m.setFinalizedText(finalized);
    m.setVolatileText(volatileText);
    QCOMPARE(m.cleanedTextForCurrentMode(), expected);
    QCOMPARE(m.cleanedText(), QString());  // not stored
    m.refreshCleaned();
    QCOMPARE(m.cleanedText(), expected);
  }

  void rulesRunTheWholePipelineOnTheJoinedTranscript() {
    AppModel& m = f_->build();
    m.setActiveProfile(ContextProfile::email);
    m.setWordReplacements({WordReplacement::make("gpt", "GPT")});
    m.setFinalizedText("um so ask gpt");
    m.setVolatileText(" about it");
    m.refreshCleaned();
    QCOMPARE(m.cleanedText(), RuleCleaner::clean("um so ask gpt about it", m.wordReplacements(), ContextProfile::email));
    QVERIFY(!m.cleanedText().contains("um"));
    // The same transcript again under the other mode.
    QSignalSpy spy(&m, &AppModel::cleanedTextChanged);
    m.setCleanMode(CleanMode::off);
    m.refreshCleaned();
    QCOMPARE(m.cleanedText(), QStringLiteral("um so ask GPT about it"));
    QCOMPARE(spy.count(), 1);
    m.refreshCleaned();
    QCOMPARE(spy.count(), 1);
  }

 private:
  std::unique_ptr<ModelFixture> f_;
};

QTEST_GUILESS_MAIN(TestAppModelConstruction)
#include "tst_appmodelconstruction.moc"
