// The permissions pane over a real model on the in-memory platform: each row and the header
// for every combination of microphone, accessibility and key tap; Grant, Manage, Recheck and
// Relaunch; a Grant that leaves its row missing opens the desktop's settings for it.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include "core/shortcuts/ShortcutBackend.h"
#include "support/ModelFixture.h"
#include "support/SettingsPaneHost.h"
#include "ui/kit/SettingsControls.h"
#include "ui/settings/PermissionsPane.h"

using Tone = SettingsStatusPill::Tone;

Q_DECLARE_METATYPE(SettingsPanel)
Q_DECLARE_METATYPE(ShortcutConfiguration)

namespace {

const AudioFormat usableInput{16000.0, 1, SampleFormat::float32};
const AudioFormat noInput{0.0, 0, SampleFormat::float32};

// Accessibility whose prompt switches it on, as turning on the desktop's bus does.
class SwitchingAccessibility : public FakeAccessibility {
 public:
  void promptForTrust() override {
    ++prompts;
    trusted = true;
  }
};

struct Pane {
  Pane(bool microphone, bool accessibility, bool tap, bool dark = false, bool reportableShortcut = true)
      : host(dark) {
    set(microphone, accessibility, tap);
    if (reportableShortcut) fixture.storeReportableShortcut();
    fixture.build();
    pane = host.show(new PermissionsPane(model()));
  }
  void set(bool microphone, bool accessibility, bool tap) {
    fixture.audioInput->format = microphone ? usableInput : noInput;
    fixture.audioInput->opens = microphone;
    fixture.accessibility->trusted = accessibility;
    fixture.keyEventTap->available = tap;
  }
  AppModel& model() { return *fixture.model; }
  QList<SettingsPanel> opened() const { return fixture.workspace->openedSettings; }

  ModelFixture fixture;
  SettingsPaneHost host;
  QPointer<PermissionsPane> pane;
};

void checkRow(PermissionRow* row, bool granted) {
  QCOMPARE(row->granted(), granted);
  QCOMPARE(row->pill()->text(), granted ? QStringLiteral("Granted") : QStringLiteral("Needed"));
  QCOMPARE(row->pill()->tone(), granted ? Tone::green : Tone::amber);
  QCOMPARE(row->button()->text(), granted ? QStringLiteral("Manage") : QStringLiteral("Grant"));
}

QStringList labels(QWidget* root) {
  QStringList all;
  for (QLabel* label : root->findChildren<QLabel*>()) all << label->text();
  return all;
}

}  // namespace

class TestPermissionsPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void rowsAndHeader_data();
  void rowsAndHeader();
  void texts();
  void manageOpensThatRowsSettings_data();
  void manageOpensThatRowsSettings();
  void microphoneGrant_data();
  void microphoneGrant();
  void microphoneAnswerAfterThePaneHasGone();
  void accessibilityGrant_data();
  void accessibilityGrant();
  void keyboardGrantStartsTheTap_data();
  void keyboardGrantStartsTheTap();
  void keyboardNeedsAShortcutThatFires_data();
  void keyboardNeedsAShortcutThatFires();
  void recheckAndChangesFromElsewhere();
  void relaunch();
  void screenshots();
};

void TestPermissionsPane::rowsAndHeader_data() {
  QTest::addColumn<bool>("microphone");
  QTest::addColumn<bool>("accessibility");
  QTest::addColumn<bool>("tap");
  for (int bits = 0; bits < 8; ++bits) {
    const bool mic = bits & 1, ax = bits & 2, tap = bits & 4;
    QTest::addRow("mic %d, accessibility %d, tap %d", mic, ax, tap) << mic << ax << tap;
  }
}

void TestPermissionsPane::rowsAndHeader() {
  QFETCH(bool, microphone);
  QFETCH(bool, accessibility);
  QFETCH(bool, tap);
  Pane p(microphone, accessibility, tap);
  QCOMPARE(p.model().shortcuts().isTapActive(), tap);
  checkRow(p.pane->microphoneRow(), microphone);
  checkRow(p.pane->accessibilityRow(), accessibility);
  checkRow(p.pane->keyboardRow(), tap);
  const bool all = microphone && accessibility && tap;
  QCOMPARE(p.pane->allGranted(), all);
  QCOMPARE(p.pane->headerPill()->text(), all ? QStringLiteral("All granted") : QStringLiteral("Setup needed"));
  QCOMPARE(p.pane->headerPill()->tone(), all ? Tone::green : Tone::amber);
}

void TestPermissionsPane::keyboardNeedsAShortcutThatFires_data() {
  QTest::addColumn<ShortcutConfiguration>("configuration");
  QTest::addColumn<bool>("granted");
  QTest::addColumn<QString>("detail");
  const ShortcutConfiguration fn = ShortcutConfiguration::defaultConfiguration();
  const ShortcutBinding f5{96, QStringLiteral("F5"), {}, ShortcutBindingKind::key, ShortcutPreset::f5, std::nullopt};
  const QString fnDetail = QStringLiteral("X11 never reports the Fn key: choose another key in Activation.");
  const QString usual = QStringLiteral("Needed for global shortcuts.");
  QTest::newRow("default: Fn only") << fn << false << fnDetail;
  QTest::newRow("Fn toggle only") << ShortcutConfiguration::disabled().replacing(ShortcutRole::toggle, fn.toggle)
                                  << false << fnDetail;
  QTest::newRow("Fn hold, F5 toggle") << fn.replacing(ShortcutRole::toggle, f5) << true << usual;
  QTest::newRow("all off") << ShortcutConfiguration::disabled() << true << usual;
}

// The keyboard row and the header follow the overview's rule: a shortcut that needs Fn cannot
// fire here, though the tap runs, and its Grant leads to Activation, where a key is chosen.
void TestPermissionsPane::keyboardNeedsAShortcutThatFires() {
  QFETCH(ShortcutConfiguration, configuration);
  QFETCH(bool, granted);
  QFETCH(QString, detail);
  Pane p(true, true, true, false, false);
  p.model().setShortcutConfiguration(configuration);
  p.model().applyActivation();
  p.model().refreshPermissions();
  QTRY_COMPARE(p.pane->keyboardRow()->granted(), granted);
  checkRow(p.pane->keyboardRow(), granted);
  QCOMPARE(p.pane->keyboardRow()->detail(), detail);
  QCOMPARE(p.pane->allGranted(), granted);
  QCOMPARE(p.pane->headerPill()->text(), granted ? QStringLiteral("All granted") : QStringLiteral("Setup needed"));
  if (granted) return;
  const qsizetype openedBefore = p.opened().size();
  p.pane->keyboardRow()->button()->click();
  QCOMPARE(p.model().requestedSettingsPane(), std::optional<SettingsPane>(SettingsPane::activation));
  QCOMPARE(p.opened().size(), openedBefore);
}

void TestPermissionsPane::texts() {
  Pane p(true, true, true);
  const QStringList shown = labels(p.pane);
  for (const QString& text :
       {QStringLiteral("Permissions"), QStringLiteral("Lorvane needs the microphone and Accessibility to work."),
        QStringLiteral("Access"),
        QStringLiteral("Apps started before accessibility was turned on need a restart. If you change a permission in "
                       "your desktop\u2019s settings, relaunch Lorvane afterwards."),
        QStringLiteral("Microphone"), QStringLiteral("Listens only while dictation is active."),
        QStringLiteral("Accessibility"), QStringLiteral("Needed for inserting text at the cursor."),
        QStringLiteral("Keyboard"), QStringLiteral("Needed for global shortcuts."), QStringLiteral("After changes"),
        QStringLiteral("Recheck permissions"),
        QStringLiteral("Refresh the status after changing them in your desktop\u2019s settings."),
        QStringLiteral("Restart the app"),
        QStringLiteral("Applies permission changes immediately without touching your settings.")})
    QVERIFY2(shown.contains(text), qPrintable(text));
  QCOMPARE(p.pane->recheckButton()->text(), QStringLiteral("Recheck"));
  QCOMPARE(p.pane->relaunchButton()->text(), QStringLiteral("Relaunch"));
  // The rows come in this order.
  QVERIFY(p.pane->microphoneRow()->y() < p.pane->accessibilityRow()->y());
  QVERIFY(p.pane->accessibilityRow()->y() < p.pane->keyboardRow()->y());
}

void TestPermissionsPane::manageOpensThatRowsSettings_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<SettingsPanel>("panel");
  QTest::addColumn<bool>("found");  // the desktop has such a panel
  QTest::newRow("microphone: sound") << 0 << SettingsPanel::sound << true;
  QTest::newRow("accessibility") << 1 << SettingsPanel::accessibility << true;
  QTest::newRow("keyboard") << 2 << SettingsPanel::keyboard << true;
  QTest::newRow("no settings tool") << 1 << SettingsPanel::accessibility << false;
}

void TestPermissionsPane::manageOpensThatRowsSettings() {
  QFETCH(int, row);
  QFETCH(SettingsPanel, panel);
  QFETCH(bool, found);
  Pane p(true, true, true);
  p.fixture.workspace->settingsResult = found;
  PermissionRow* rows[] = {p.pane->microphoneRow(), p.pane->accessibilityRow(), p.pane->keyboardRow()};
  const int prompts = p.fixture.accessibility->prompts;
  QTest::mouseClick(rows[row]->button(), Qt::LeftButton);
  QCOMPARE(p.opened(), QList<SettingsPanel>{panel});
  // Manage asks for nothing and changes nothing.
  QCOMPARE(p.fixture.accessibility->prompts, prompts);
  QCOMPARE(p.fixture.audioInput->probes.load(), 0);
  QCOMPARE(p.model().errorMessage(), std::nullopt);
  checkRow(rows[row], true);
}

void TestPermissionsPane::microphoneGrant_data() {
  QTest::addColumn<bool>("inputAppears");  // a microphone is there when the probe runs
  QTest::newRow("refused: the sound settings open") << false;
  QTest::newRow("granted: nothing opens") << true;
}

void TestPermissionsPane::microphoneGrant() {
  QFETCH(bool, inputAppears);
  Pane p(false, true, true);
  checkRow(p.pane->microphoneRow(), false);
  if (inputAppears) p.set(true, true, true);
  const int refreshes = p.fixture.audioInput->inputFormatQueries;
  QTest::mouseClick(p.pane->microphoneRow()->button(), Qt::LeftButton);
  // The probe runs off the main thread; the refresh follows on it.
  QTRY_VERIFY_WITH_TIMEOUT(p.fixture.audioInput->inputFormatQueries > refreshes, 10000);
  QCOMPARE(p.fixture.audioInput->probes.load(), 1);
  QVERIFY(p.fixture.audioInput->probeThread() != std::this_thread::get_id());
  checkRow(p.pane->microphoneRow(), inputAppears);
  QCOMPARE(p.opened(), inputAppears ? QList<SettingsPanel>{} : QList<SettingsPanel>{SettingsPanel::sound});
  QCOMPARE(p.pane->headerPill()->text(), inputAppears ? QStringLiteral("All granted") : QStringLiteral("Setup needed"));
}

void TestPermissionsPane::microphoneAnswerAfterThePaneHasGone() {
  Pane p(false, true, true);
  const int refreshes = p.fixture.audioInput->inputFormatQueries;
  // The probe answers only once the pane is gone, however fast the machine.
  p.fixture.audioInput->holdProbes(true);
  QTest::mouseClick(p.pane->microphoneRow()->button(), Qt::LeftButton);
  delete p.pane;
  p.fixture.audioInput->holdProbes(false);
  QTRY_VERIFY_WITH_TIMEOUT(p.fixture.audioInput->inputFormatQueries > refreshes, 10000);
  QVERIFY(!p.model().microphoneGranted());
  QCOMPARE(p.opened(), QList<SettingsPanel>{});
}

void TestPermissionsPane::accessibilityGrant_data() {
  QTest::addColumn<bool>("switchesOn");  // the prompt switches accessibility on
  QTest::newRow("still off: the accessibility settings open") << false;
  QTest::newRow("switched on: nothing opens") << true;
}

void TestPermissionsPane::accessibilityGrant() {
  QFETCH(bool, switchesOn);
  SettingsPaneHost host;
  ModelFixture fixture;
  if (switchesOn) fixture.accessibility = std::make_shared<SwitchingAccessibility>();
  fixture.accessibility->trusted = false;
  fixture.build();
  auto* pane = host.show(new PermissionsPane(*fixture.model));
  checkRow(pane->accessibilityRow(), false);
  QTest::mouseClick(pane->accessibilityRow()->button(), Qt::LeftButton);
  QCOMPARE(fixture.accessibility->prompts.load(), 1);
  checkRow(pane->accessibilityRow(), switchesOn);
  QCOMPARE(fixture.workspace->openedSettings,
           switchesOn ? QList<SettingsPanel>{} : QList<SettingsPanel>{SettingsPanel::accessibility});
}

void TestPermissionsPane::keyboardGrantStartsTheTap_data() {
  QTest::addColumn<bool>("tapStarts");
  QTest::newRow("the tap starts") << true;
  QTest::newRow("the tap still fails") << false;
}

void TestPermissionsPane::keyboardGrantStartsTheTap() {
  QFETCH(bool, tapStarts);
  Pane p(true, true, false);
  checkRow(p.pane->keyboardRow(), false);
  p.fixture.keyEventTap->available = tapStarts;
  QTest::mouseClick(p.pane->keyboardRow()->button(), Qt::LeftButton);
  QCOMPARE(p.model().shortcuts().isTapActive(), tapStarts);
  checkRow(p.pane->keyboardRow(), tapStarts);
  QCOMPARE(p.pane->headerPill()->text(), tapStarts ? QStringLiteral("All granted") : QStringLiteral("Setup needed"));
  QCOMPARE(p.opened(), QList<SettingsPanel>{});
}

void TestPermissionsPane::recheckAndChangesFromElsewhere() {
  Pane p(true, false, true);
  checkRow(p.pane->accessibilityRow(), false);
  // Nothing changed: nothing changes.
  QTest::mouseClick(p.pane->recheckButton(), Qt::LeftButton);
  checkRow(p.pane->microphoneRow(), true);
  checkRow(p.pane->accessibilityRow(), false);
  // Accessibility turned on and the microphone unplugged: one recheck shows both.
  p.set(false, true, true);
  QTest::mouseClick(p.pane->recheckButton(), Qt::LeftButton);
  checkRow(p.pane->microphoneRow(), false);
  checkRow(p.pane->accessibilityRow(), true);
  // Another part of the app refreshes: the pane follows.
  p.set(true, true, true);
  p.model().refreshPermissions();
  checkRow(p.pane->microphoneRow(), true);
  QCOMPARE(p.pane->headerPill()->text(), QStringLiteral("All granted"));
  QCOMPARE(p.opened(), QList<SettingsPanel>{});
}

void TestPermissionsPane::relaunch() {
  Pane p(true, true, true);
  int quits = 0;
  p.model().setQuitHook([&quits] { ++quits; });
  const int saves = p.fixture.defaults->saves;
  QTest::mouseClick(p.pane->relaunchButton(), Qt::LeftButton);
  QCOMPARE(p.fixture.workspace->relaunches, 1);
  QCOMPARE(quits, 0);
  p.fixture.scheduler->advance(std::chrono::milliseconds(0));
  QCOMPARE(quits, 1);
  QCOMPARE(p.fixture.defaults->saves, saves);
}

void TestPermissionsPane::screenshots() {
  for (const bool dark : {false, true}) {
    {
      Pane p(false, false, true, dark);
      QVERIFY(p.host.screenshot(QStringLiteral("permissions-missing-") + SettingsPaneHost::scheme(dark)));
    }
    {
      Pane p(true, true, true, dark);
      QVERIFY(p.host.screenshot(QStringLiteral("permissions-granted-") + SettingsPaneHost::scheme(dark)));
    }
    {
      // Everything granted, and the shortcut still on Fn.
      Pane p(true, true, true, dark, false);
      QVERIFY(p.host.screenshot(QStringLiteral("permissions-fn-only-") + SettingsPaneHost::scheme(dark)));
    }
  }
}

QTEST_MAIN(TestPermissionsPane)
#include "tst_permissionspane.moc"
