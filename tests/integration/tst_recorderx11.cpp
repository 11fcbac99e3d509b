// The shortcut recorder against a real X server and the real key tap: keys typed through
// XTest reach the recorder as Qt key events, are named by the tap's keymap, and the binding
// recorded then fires through the tap.
#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "core/shortcuts/ShortcutBackend.h"
#include "linux/X11KeyEventTap.h"
#include "support/TestSupport.h"
#include "support/XTestInjector.h"
#include "ui/kit/ShortcutRecorder.h"

Q_DECLARE_METATYPE(ShortcutBinding)

namespace {

ShortcutBinding rightOptionHold() {
  return {61, QStringLiteral("Right Option ⌥"), {}, ShortcutBindingKind::modifierKey, ShortcutPreset::rightOption,
          std::nullopt};
}

}  // namespace

class TestRecorderX11 : public QObject {
  Q_OBJECT

  XTestInjector injector;
  std::shared_ptr<X11KeyEventTap> tap;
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
};

void TestRecorderX11::init() {
  QVERIFY2(injector.isOpen(), "needs an X display: run inside scripts/headless-session");
  tap = std::make_shared<X11KeyEventTap>();
  backend = std::make_unique<ShortcutBackend>(tap);
  backend->onEvent = [this](ShortcutEvent edge) { edges.append(edge); };
  configuration = ShortcutConfiguration::disabled().replacing(ShortcutRole::hold, rightOptionHold());
  backend->update(configuration);
  QVERIFY(backend->ensureTap());
  QVERIFY(TestSupport::waitUntil([&] { return tap->grabSetsApplied() > 0; }));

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

QTEST_MAIN(TestRecorderX11)
#include "tst_recorderx11.moc"
