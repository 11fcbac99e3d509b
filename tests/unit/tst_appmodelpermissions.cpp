// The model's permission state, the shortcut configuration reaching the tap, the microphone
// request, and relaunching.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <mutex>

#include "core/model/Permissions.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "support/AwaitTask.h"
#include "support/ModelFixture.h"

namespace {
// The lines of the "permissions" category, as they were logged.
std::mutex logLock;
QStringList permissionLines;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArray(context.category) == "dev.tembric.lorvane.permissions") {
    std::lock_guard guard(logLock);
    permissionLines << message;
  }
  if (previousHandler) previousHandler(type, context, message);
}

QStringList takeLines() {
  std::lock_guard guard(logLock);
  return std::exchange(permissionLines, {});
}

ShortcutBinding keyBinding(quint16 keyCode, const QString& display) {
  ShortcutBinding binding;
  binding.keyCode = keyCode;
  binding.keyDisplay = display;
  binding.kind = ShortcutBindingKind::key;
  return binding;
}

// A workspace that notes, at the moment of the relaunch, what the key tap was doing.
class RelaunchWorkspace final : public FakeWorkspace {
 public:
  std::shared_ptr<FakeKeyEventTap> tap;
  std::function<void()> quitCalled;
  int tapStopsAtLaunch = -1;
  bool tapRunningAtLaunch = true;
  bool quitBeforeLaunchReturned = false;
  bool quit = false;

  bool launchNewInstance() override {
    tapStopsAtLaunch = tap->stopCalls;
    tapRunningAtLaunch = tap->isRunning();
    const bool result = FakeWorkspace::launchNewInstance();
    quitBeforeLaunchReturned = quit;
    return result;
  }
};

const QString relaunchFailed = QStringLiteral("Could not relaunch Lorvane. Quit it and open it again.");
}  // namespace

class TestAppModelPermissions : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void flagsFollowMicrophoneAccessibilityAndTap_data();
  void flagsFollowMicrophoneAccessibilityAndTap();
  void aFailingTapSetsOneMessageAndDoesNotRecurse();
  void aRunningTapIsLeftAsItIs();
  void everyBindingDisabledStartsNoTapButStopsNone();
  void applyActivationReachesTheMatcher();
  void theRequestRunsOffTheMainThreadAndStoresNothing_data();
  void theRequestRunsOffTheMainThreadAndStoresNothing();
  void relaunchStopsTheTapThenQuitsFromTheMainQueue();
  void aFailedRelaunchKeepsRunning_data();
  void aFailedRelaunchKeepsRunning();

 private:
  std::unique_ptr<ModelFixture> f_;
  std::shared_ptr<RelaunchWorkspace> workspace_;
  int quits_ = 0;

  AppModel& build() {
    AppModel& m = f_->build();
    m.setQuitHook([this] {
      ++quits_;
      workspace_->quit = true;
    });
    return m;
  }
};

void TestAppModelPermissions::initTestCase() { previousHandler = qInstallMessageHandler(collect); }

void TestAppModelPermissions::init() {
  f_ = std::make_unique<ModelFixture>();
  workspace_ = std::make_shared<RelaunchWorkspace>();
  workspace_->tap = f_->keyEventTap;
  f_->workspace = workspace_;
  quits_ = 0;
  takeLines();
}

void TestAppModelPermissions::flagsFollowMicrophoneAccessibilityAndTap_data() {
  QTest::addColumn<bool>("inputDevice");
  QTest::addColumn<bool>("trusted");
  QTest::addColumn<bool>("tapAvailable");
  QTest::addColumn<bool>("mic");
  QTest::addColumn<bool>("ax");
  QTest::addColumn<bool>("tap");
  QTest::newRow("everything") << true << true << true << true << true << true;
  QTest::newRow("no input source") << false << true << true << false << true << true;
  QTest::newRow("not trusted, the keyboard still watched") << true << false << true << true << false << true;
  QTest::newRow("trusted, the keyboard not watched") << true << true << false << true << true << false;
  QTest::newRow("nothing") << false << false << false << false << false << false;
}

void TestAppModelPermissions::flagsFollowMicrophoneAccessibilityAndTap() {
  QFETCH(bool, inputDevice);
  QFETCH(bool, trusted);
  QFETCH(bool, tapAvailable);
  QFETCH(bool, mic);
  QFETCH(bool, ax);
  QFETCH(bool, tap);
  if (!inputDevice) f_->audioInput->format = AudioFormat{};
  f_->accessibility->trusted = trusted;
  f_->keyEventTap->available = tapAvailable;
  AppModel& m = build();
  QCOMPARE(m.microphoneGranted(), mic);
  QCOMPARE(m.accessibilityGranted(), ax);
  QCOMPARE(m.shortcuts().isTapActive(), tap);
  QCOMPARE(m.errorMessage(), tap ? std::nullopt : std::optional<QString>(ShortcutBackend::tapUnavailableMessage()));
  // Asking opens nothing.
  QCOMPARE(f_->audioInput->probes.load(), 0);
  QCOMPARE(f_->audioInput->starts.load(), 0);

  const QString expected = QStringLiteral("perms mic=%1 ax=%2 tap=%3 bindings=%4 axTrustedRaw=trusted=%2")
                               .arg(mic ? "true" : "false", ax ? "true" : "false", tap ? "true" : "false",
                                    ShortcutConfiguration::defaultConfiguration().summary());
  // A tap that fails at start-up refreshes once more from its handler: every line is the same.
  const QStringList lines = takeLines();
  QVERIFY(!lines.isEmpty());
  for (const QString& line : lines) QCOMPARE(line, expected);

  // The flags follow a change on the next refresh.
  f_->audioInput->format = inputDevice ? AudioFormat{} : AudioFormat{48000, 2, SampleFormat::float32};
  f_->accessibility->trusted = !trusted;
  m.refreshPermissions();
  QCOMPARE(m.microphoneGranted(), !mic);
  QCOMPARE(m.accessibilityGranted(), !ax);
  QCOMPARE(takeLines().size(), 1);
}

void TestAppModelPermissions::aFailingTapSetsOneMessageAndDoesNotRecurse() {
  f_->keyEventTap->available = false;
  AppModel& m = build();
  const int starts = f_->keyEventTap->startCalls;
  takeLines();
  m.setErrorMessage(std::nullopt);
  QSignalSpy errors(&m, &AppModel::errorMessageChanged);
  QSignalSpy refreshing(&m, &AppModel::isRefreshingPermissionsChanged);
  m.refreshPermissions();
  QCOMPARE(f_->keyEventTap->startCalls, starts + 1);
  QCOMPARE(errors.count(), 1);
  QCOMPARE(m.errorMessage(), std::optional<QString>(ShortcutBackend::tapUnavailableMessage()));
  const QStringList lines = takeLines();
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines[0].contains(QStringLiteral(" tap=false ")), qPrintable(lines[0]));
  QCOMPARE(refreshing.count(), 2);  // on, then off: the inner call changed nothing
  QVERIFY(!m.isRefreshingPermissions());
}

void TestAppModelPermissions::aRunningTapIsLeftAsItIs() {
  AppModel& m = build();
  QVERIFY(m.shortcuts().isTapActive());
  const int starts = f_->keyEventTap->startCalls;
  takeLines();
  f_->accessibility->trusted = false;
  m.refreshPermissions();
  QCOMPARE(f_->keyEventTap->startCalls, starts);
  QCOMPARE(f_->keyEventTap->stopCalls, 0);
  QVERIFY(!m.accessibilityGranted());
  const QStringList lines = takeLines();
  QCOMPARE(lines.size(), 1);
  QVERIFY(lines[0].contains(QStringLiteral(" ax=false tap=true ")));
  QVERIFY(lines[0].endsWith(QStringLiteral("axTrustedRaw=trusted=false")));
}

void TestAppModelPermissions::everyBindingDisabledStartsNoTapButStopsNone() {
  f_->defaults->values.insert(QStringLiteral("shortcutConfiguration"),
                              ShortcutConfiguration::disabled().toJsonData());
  AppModel& m = build();
  QCOMPARE(f_->keyEventTap->startCalls, 0);
  QVERIFY(!m.shortcuts().isTapActive());
  QCOMPARE(takeLines(), QStringList{QStringLiteral(
                            "perms mic=true ax=true tap=false bindings=Disabled axTrustedRaw=trusted=true")});

  // A tap started while a binding was on keeps running once every binding is off.
  m.setShortcutConfiguration(ShortcutConfiguration::defaultConfiguration());
  m.applyActivation();
  QVERIFY(m.shortcuts().isTapActive());
  m.setShortcutConfiguration(ShortcutConfiguration::disabled());
  m.refreshPermissions();
  QVERIFY(m.shortcuts().isTapActive());
  QCOMPARE(f_->keyEventTap->stopCalls, 0);
  QVERIFY(takeLines().last().contains(QStringLiteral(" tap=true bindings=Disabled ")));
}

void TestAppModelPermissions::applyActivationReachesTheMatcher() {
  AppModel& m = build();
  const ShortcutConfiguration f5 = ShortcutConfiguration::disabled().replacing(
      ShortcutRole::hold, keyBinding(96, QStringLiteral("F5")));
  m.setShortcutConfiguration(f5);
  m.applyActivation();
  QCOMPARE(f_->keyEventTap->grabbed, ShortcutBackend::grabbedKeys(f5));
  QVERIFY(!f_->keyEventTap->grabbed.isEmpty());
  QVERIFY(m.shortcuts().isTapActive());

  // Every binding off: the matcher gets it, the tap stays as it was.
  m.setShortcutConfiguration(ShortcutConfiguration::disabled());
  m.applyActivation();
  QVERIFY(f_->keyEventTap->grabbed.isEmpty());
  QVERIFY(m.shortcuts().isTapActive());
  QCOMPARE(f_->keyEventTap->stopCalls, 0);
  // Nothing is saved by it.
  QVERIFY(!ModelEquality::same(*ShortcutConfiguration::fromJsonData(std::get<QByteArray>(
                                   f_->defaults->values.value(QStringLiteral("shortcutConfiguration")))),
                               ShortcutConfiguration::disabled()));

  // A tap that is not running starts when a binding is on again.
  f_->keyEventTap->available = false;
  m.shortcuts().stopTap();
  m.setShortcutConfiguration(f5);
  m.applyActivation();
  QVERIFY(!m.shortcuts().isTapActive());
  f_->keyEventTap->available = true;
  m.applyActivation();
  QVERIFY(m.shortcuts().isTapActive());
}

void TestAppModelPermissions::theRequestRunsOffTheMainThreadAndStoresNothing_data() {
  QTest::addColumn<bool>("opens");
  QTest::newRow("granted") << true;
  QTest::newRow("refused") << false;
}

void TestAppModelPermissions::theRequestRunsOffTheMainThreadAndStoresNothing() {
  QFETCH(bool, opens);
  AppModel& m = build();
  f_->audioInput->opens = opens;
  QSignalSpy mic(&m, &AppModel::microphoneGrantedChanged);
  QCOMPARE(TestSupport::awaitTask(Permissions::requestMicrophone(m.platform().audioInput)), opens);
  QCOMPARE(f_->audioInput->probes.load(), 1);
  QVERIFY(f_->audioInput->probeThread() != std::this_thread::get_id());
  QCOMPARE(mic.count(), 0);
  QVERIFY(m.microphoneGranted());
}

void TestAppModelPermissions::relaunchStopsTheTapThenQuitsFromTheMainQueue() {
  AppModel& m = build();
  QVERIFY(f_->keyEventTap->isRunning());
  m.relaunch();
  QCOMPARE(workspace_->relaunches, 1);
  QCOMPARE(workspace_->tapStopsAtLaunch, 1);
  QVERIFY(!workspace_->tapRunningAtLaunch);
  QVERIFY(!workspace_->quitBeforeLaunchReturned);
  QCOMPARE(quits_, 0);  // not from inside the call
  f_->scheduler->advance(std::chrono::milliseconds(0));
  QCOMPARE(quits_, 1);
  QCOMPARE(m.errorMessage(), std::nullopt);
  QVERIFY(!m.shortcuts().isTapActive());
}

void TestAppModelPermissions::aFailedRelaunchKeepsRunning_data() {
  QTest::addColumn<bool>("disabled");
  QTest::newRow("shortcuts on") << false;
  QTest::newRow("every binding off") << true;
}

void TestAppModelPermissions::aFailedRelaunchKeepsRunning() {
  QFETCH(bool, disabled);
  workspace_->relaunchResult = false;
  AppModel& m = build();
  if (disabled) m.setShortcutConfiguration(ShortcutConfiguration::disabled());
  const int starts = f_->keyEventTap->startCalls;
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("new instance did not start")));
  m.relaunch();
  QCOMPARE(workspace_->relaunches, 1);
  QVERIFY(!workspace_->tapRunningAtLaunch);
  QCOMPARE(m.errorMessage(), std::optional<QString>(relaunchFailed));
  QCOMPARE(m.shortcuts().isTapActive(), !disabled);
  QCOMPARE(f_->keyEventTap->isRunning(), !disabled);
  QCOMPARE(f_->keyEventTap->startCalls, starts + (disabled ? 0 : 1));
  // No quit arrives later either.
  f_->scheduler->advance(std::chrono::seconds(5));
  QCOMPARE(quits_, 0);
}

QTEST_GUILESS_MAIN(TestAppModelPermissions)
#include "tst_appmodelpermissions.moc"
