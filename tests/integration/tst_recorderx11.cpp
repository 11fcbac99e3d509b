// The shortcut recorder against a real X server and the real key tap: keys typed through
// XTest reach the recorder as Qt key events, are named by the tap's keymap, and the binding
// recorded then fires through the tap.
#include <QApplication>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/shortcuts/ShortcutBackend.h"
#include "linux/X11KeyEventTap.h"
#include "support/Bindings.h"
#include "support/TestSupport.h"
#include "support/XTestInjector.h"
#include "ui/kit/ShortcutRecorder.h"

Q_DECLARE_METATYPE(ShortcutBinding)

namespace {

const auto rightOptionHold = &Bindings::rightOptionPreset;

// The X11 tap with a gate in front of its handler: while the gate is shut, the tap thread
// waits before it hands on a key, as a tap thread that a busy machine runs late would, and the
// recorder gets its keys first.
class LateTap final : public KeyEventTap {
 public:
  X11KeyEventTap inner;

  bool start(Handler handler, QString* whyNot) override {
    return inner.start(
        [this, handler = std::move(handler)](const KeyEvent& event) {
          {
            std::unique_lock guard(mutex_);
            // Bounded, so that a test that never opens the gate fails instead of hanging.
            opened_.wait_for(guard, std::chrono::seconds(30), [this] { return !shut_; });
          }
          return handler ? handler(event) : false;
        },
        whyNot);
  }
  void stop() override {
    open();
    inner.stop();
  }
  void setGrabbedKeys(const QList<GrabbedKey>& keys) override { inner.setGrabbedKeys(keys); }
  std::optional<quint16> keyCodeForNativeScanCode(quint32 nativeScanCode) const override {
    return inner.keyCodeForNativeScanCode(nativeScanCode);
  }
  void afterPendingEvents(std::function<void()> done) override { inner.afterPendingEvents(std::move(done)); }

  void shut() {
    std::lock_guard guard(mutex_);
    shut_ = true;
  }
  void open() {
    {
      std::lock_guard guard(mutex_);
      shut_ = false;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool shut_ = false;  // guarded by mutex_
};

}  // namespace

class TestRecorderX11 : public QObject {
  Q_OBJECT

  XTestInjector injector;
  std::shared_ptr<LateTap> tap;
  std::unique_ptr<ShortcutBackend> backend;
  std::unique_ptr<QWidget> window;
  ShortcutRecorder* recorder = nullptr;
  ShortcutConfiguration configuration;
  QList<ShortcutEvent> edges;

 private Q_SLOTS:
  void init();
  void cleanup();
  void records_data();
  void records();
  void keysTheTapReadsLateAreNoShortcut_data();
  void keysTheTapReadsLateAreNoShortcut();
};

void TestRecorderX11::init() {
  QVERIFY2(injector.isOpen(), "needs an X display: run inside scripts/headless-session");
  tap = std::make_shared<LateTap>();
  backend = std::make_unique<ShortcutBackend>(tap);
  backend->onEvent = [this](ShortcutEvent edge) { edges.append(edge); };
  configuration = ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, rightOptionHold());
  backend->update(configuration);
  QVERIFY(backend->ensureTap());
  QVERIFY(TestSupport::waitUntil([&] { return tap->inner.grabSetsApplied() > 0; }));

  window = std::make_unique<QWidget>();
  auto* column = new QVBoxLayout(window.get());
  recorder = new ShortcutRecorder(*backend);
  column->addWidget(recorder);
  recorder->setBinding(configuration.hold);
  recorder->onCaptureStateChanged = [this](bool on) { backend->setCaptureMode(on); };
  recorder->onBindingChanged = [this](const ShortcutBinding& binding) {
    configuration = configuration.replacing(ShortcutRole::hold, binding);
    recorder->setBinding(binding);
  };
  recorder->onCapture = [this] { backend->update(configuration); };
  window->show();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  recorder->setFocus();
  edges.clear();
}

void TestRecorderX11::cleanup() {
  window.reset();
  backend.reset();
  tap.reset();
  edges.clear();
}

void TestRecorderX11::records_data() {
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<ShortcutBinding>("recorded");
  QTest::newRow("Super_L+K") << QStringList{"+Super_L", "+k", "-k", "-Super_L"}
                             << ShortcutBinding{40, QStringLiteral("K"), ShortcutModifiers::command,
                                                ShortcutBindingKind::key, std::nullopt, KeyCodeSet{55}};
  QTest::newRow("lone Right Ctrl") << QStringList{"+Control_R", "-Control_R"}
                                   << ShortcutBinding{62, QStringLiteral("Right Ctrl"), {},
                                                      ShortcutBindingKind::modifierKey, std::nullopt, KeyCodeSet{62}};
  // The hold key is grabbed by the tap; while recording it gives no edge and is recorded.
  QTest::newRow("the grabbed hold key") << QStringList{"+Alt_R", "-Alt_R"}
                                        << ShortcutBinding{61, QStringLiteral("Right Alt"), {},
                                                           ShortcutBindingKind::modifierKey,
                                                           ShortcutPreset::rightOption, KeyCodeSet{61}};
}

void TestRecorderX11::records() {
  QFETCH(QStringList, steps);
  QFETCH(ShortcutBinding, recorded);
  recorder->start();
  QVERIFY(injector.run(steps));
  QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 10000);
  QCOMPARE(recorder->binding(), recorded);
  QCOMPARE(configuration.hold, recorded);
  QCOMPARE(recorder->labelText(), recorded.displayName());
  QCoreApplication::processEvents();
  QCOMPARE(edges, QList<ShortcutEvent>{});

  // The same keys, typed again, fire the new binding through the tap (which watches raw
  // events, so it sees them whether or not the new grabs are in place yet).
  QVERIFY(injector.run(steps));
  QTRY_VERIFY_WITH_TIMEOUT(edges.contains(ShortcutEvent::holdActivated), 10000);
  QTRY_VERIFY_WITH_TIMEOUT(edges.contains(ShortcutEvent::holdDeactivated), 10000);
}

void TestRecorderX11::keysTheTapReadsLateAreNoShortcut_data() {
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<ShortcutBinding>("recorded");
  QTest::newRow("Super_L+K") << QStringList{"+Super_L", "+k", "-k", "-Super_L"}
                             << ShortcutBinding{40, QStringLiteral("K"), ShortcutModifiers::command,
                                                ShortcutBindingKind::key, std::nullopt, KeyCodeSet{55}};
  QTest::newRow("lone Right Ctrl") << QStringList{"+Control_R", "-Control_R"}
                                   << ShortcutBinding{62, QStringLiteral("Right Ctrl"), {},
                                                      ShortcutBindingKind::modifierKey, std::nullopt, KeyCodeSet{62}};
}

void TestRecorderX11::keysTheTapReadsLateAreNoShortcut() {
  // The recorder has its keys and the binding is in place before the tap has read those same
  // keys: they were the recording, and must not start the shortcut they have just bound.
  // (The grabbed hold key cannot be late this way: its grab holds the keyboard until the tap
  // has decided.)
  QFETCH(QStringList, steps);
  QFETCH(ShortcutBinding, recorded);
  tap->shut();
  auto openOnFailure = qScopeGuard([&] { tap->open(); });
  recorder->start();
  QVERIFY(injector.run(steps));
  QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording(), 10000);
  QCOMPARE(configuration.hold, recorded);
  tap->open();
  // Typed again, the keys fire the binding; the edges of the recording, had there been any,
  // would have come first.
  QVERIFY(injector.run(steps));
  QTRY_VERIFY_WITH_TIMEOUT(edges.contains(ShortcutEvent::holdDeactivated), 10000);
  QCOMPARE(edges, (QList<ShortcutEvent>{ShortcutEvent::holdActivated, ShortcutEvent::holdDeactivated}));
}

QTEST_MAIN(TestRecorderX11)
#include "tst_recorderx11.moc"
