#include <QAccessible>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "fakes/MemoryUserDefaults.h"
#include "support/ModelFixture.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsTheme.h"

namespace {

// A model object whose properties signal only when their value changes, and count writes.
class Model : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
  Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)

 public:
  bool enabled() const { return enabled_; }
  void setEnabled(bool value) {
    ++enabledWrites;
    if (std::exchange(enabled_, value) != value) Q_EMIT enabledChanged();
  }
  QString mode() const { return mode_; }
  void setMode(const QString& value) {
    modeWrites.append(value);
    if (std::exchange(mode_, value) != value) Q_EMIT modeChanged();
  }
  QString key() const { return key_; }
  void setKey(const QString& value) {
    if (std::exchange(key_, value) != value) Q_EMIT keyChanged();
  }

  int enabledWrites = 0;
  QStringList modeWrites;

 Q_SIGNALS:
  void enabledChanged();
  void modeChanged();
  void keyChanged();

 private:
  bool enabled_ = false;
  QString mode_ = QStringLiteral("hold");
  QString key_;
};

QPalette schemePalette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5));
  palette.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  palette.setColor(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  return palette;
}

const SettingsSegmentedControl::Options modes = {
    {QStringLiteral("hold"), QStringLiteral("Hold")},
    {QStringLiteral("toggle"), QStringLiteral("Toggle")},
    {QStringLiteral("both"), QStringLiteral("Both")},
};

}  // namespace

class TestSettingsControls : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void toggleReportsEachChangeOnce();
  void toggleIgnoresChangesWhileHidden();
  void segmentedControlWritesTheClickedValue_data();
  void segmentedControlWritesTheClickedValue();
  void segmentedControlWithoutMatch();
  void fieldBindingAndEcho();
  void fieldWidth();
  void badgeTileAndPillGeometry();
  void menuWritesTheChosenValueAndReportsEachChangeOnce();
  void menuChoiceCanBeAnOperation();
  void screenshots();
};

void TestSettingsControls::toggleReportsEachChangeOnce() {
  Model model;
  model.setEnabled(true);
  MemoryUserDefaults defaults;
  QList<bool> reported;
  SettingsToggle toggle({&model, "enabled"}, [&](bool on) {
    reported.append(on);
    defaults.setValue(QStringLiteral("enabled"), DefaultsValue(on));
  });
  toggle.show();
  QVERIFY(QTest::qWaitForWindowExposed(&toggle));
  // The first display reports nothing.
  QCOMPARE(defaults.saves, 0);

  QTest::mouseClick(&toggle, Qt::LeftButton);
  QCOMPARE(model.enabled(), false);
  QCOMPARE(defaults.saves, 1);
  QCOMPARE(reported, QList<bool>{false});

  // A change made elsewhere is reported once; a write of the same value is no change.
  model.setEnabled(true);
  model.setEnabled(true);
  QCOMPARE(reported, (QList<bool>{false, true}));
  QCOMPARE(defaults.saves, 2);
  QCOMPARE(toggle.isOn(), true);
}

void TestSettingsControls::toggleIgnoresChangesWhileHidden() {
  Model model;
  int reports = 0;
  QWidget host;
  auto* toggle = new SettingsToggle({&model, "enabled"}, [&](bool) { ++reports; }, &host);
  model.setEnabled(true);  // before it was ever shown
  host.show();
  QCOMPARE(reports, 0);
  host.hide();
  model.setEnabled(false);
  host.show();
  // Showing again displays the current value without reporting it.
  QCOMPARE(reports, 0);
  QCOMPARE(toggle->isOn(), false);
  model.setEnabled(true);
  QCOMPARE(reports, 1);
}

void TestSettingsControls::segmentedControlWritesTheClickedValue_data() {
  QTest::addColumn<int>("segment");
  QTest::addColumn<QString>("point");  // where in the segment: the whole segment takes clicks
  QTest::addColumn<QString>("written");
  QTest::newRow("second, centre") << 1 << "centre" << "toggle";
  QTest::newRow("third, near its left edge") << 2 << "left" << "both";
  QTest::newRow("already selected, written again") << 0 << "centre" << "hold";
}

void TestSettingsControls::segmentedControlWritesTheClickedValue() {
  QFETCH(int, segment);
  QFETCH(QString, point);
  QFETCH(QString, written);
  Model model;
  model.modeWrites.clear();
  SettingsSegmentedControl control(modes, {&model, "mode"});
  control.resize(303, 28);
  control.show();
  QCOMPARE(control.selectedIndex(), 0);
  // Equal shares of the track: (303 - 4 - 2) / 3.
  QCOMPARE(control.segmentRect(segment).width(), 99);
  QCOMPARE(control.segmentRect(segment).height(), 24);
  const QRect rect = control.segmentRect(segment);
  const QPoint at = point == "left" ? QPoint(rect.left() + 1, rect.bottom() - 1) : rect.center();
  QTest::mouseClick(&control, Qt::LeftButton, {}, at);
  QCOMPARE(model.modeWrites, QStringList{written});
  QCOMPARE(control.selectedIndex(), segment);
  // A screen reader hears which segment is selected.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
  QVERIFY(accessible);
  QCOMPARE(accessible->text(QAccessible::Description), modes[segment].second + QStringLiteral(" selected"));
}

void TestSettingsControls::segmentedControlWithoutMatch() {
  Model model;
  model.setMode(QStringLiteral("none of them"));
  SettingsSegmentedControl control(modes, {&model, "mode"});
  control.resize(303, 28);
  control.show();
  QCOMPARE(control.selectedIndex(), -1);
  QCOMPARE(control.accessibleDescription(), QString());
  QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(2).center());
  QCOMPARE(model.mode(), QStringLiteral("both"));
  QCOMPARE(control.selectedIndex(), 2);
  QCOMPARE(control.accessibleDescription(), QStringLiteral("Both selected"));
}

void TestSettingsControls::fieldBindingAndEcho() {
  Model model;
  model.setKey(QStringLiteral("ab"));
  SettingsField field(QStringLiteral("API key"), {&model, "key"}, true);
  field.show();
  QCOMPARE(field.text(), QStringLiteral("ab"));
  QCOMPARE(field.echoMode(), QLineEdit::Password);
  QCOMPARE(field.placeholderText(), QStringLiteral("API key"));
  field.setFocus();
  field.end(false);
  QTest::keyClicks(&field, QStringLiteral("cd"));
  QCOMPARE(model.key(), QStringLiteral("abcd"));
  // Switching the kind keeps the text.
  field.setSecure(false);
  QCOMPARE(field.echoMode(), QLineEdit::Normal);
  QCOMPARE(field.text(), QStringLiteral("abcd"));
  model.setKey(QStringLiteral("from elsewhere"));
  QCOMPARE(field.text(), QStringLiteral("from elsewhere"));
}

void TestSettingsControls::fieldWidth() {
  Model model;
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  column->setContentsMargins(0, 0, 0, 0);
  auto* fixed = new SettingsField(QStringLiteral("Fixed"), {&model, "key"}, false, 240);
  auto* stretched = new SettingsField(QStringLiteral("Stretched"), {&model, "key"}, false);
  column->addWidget(fixed, 0, Qt::AlignLeft);
  column->addWidget(stretched);
  host.resize(400, 100);
  host.show();
  QCOMPARE(fixed->width(), 240);
  QCOMPARE(fixed->height(), 27);
  QCOMPARE(stretched->width(), 400);
}

// Over the real model: its properties are enumerations, compared as QVariants.
void TestSettingsControls::menuWritesTheChosenValueAndReportsEachChangeOnce() {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  const int savesBefore = fixture.defaults->saves;
  SettingsMenu menu({{QVariant::fromValue(OverlayStyle::capsule), QStringLiteral("Capsule")},
                     {QVariant::fromValue(OverlayStyle::card), QStringLiteral("Card")}},
                    {&model, "overlayStyle"}, 0, [&] { model.persistPreferences(); });
  menu.show();
  QVERIFY(QTest::qWaitForWindowExposed(&menu));
  QCOMPARE(menu.currentText(), QStringLiteral("Capsule"));
  QCOMPARE(fixture.defaults->saves, savesBefore);

  // A programmatic index change is no choice.
  menu.setCurrentIndex(1);
  QCOMPARE(model.overlayStyle(), OverlayStyle::capsule);
  Q_EMIT menu.activated(1);
  QCOMPARE(model.overlayStyle(), OverlayStyle::card);
  QCOMPARE(fixture.defaults->saves, savesBefore + 1);
  // Choosing the shown value again is no change.
  Q_EMIT menu.activated(1);
  QCOMPARE(fixture.defaults->saves, savesBefore + 1);

  // A change made elsewhere shows in the closed menu and is reported once.
  model.setOverlayStyle(OverlayStyle::capsule);
  model.setOverlayStyle(OverlayStyle::capsule);
  QCOMPARE(menu.currentText(), QStringLiteral("Capsule"));
  QCOMPARE(fixture.defaults->saves, savesBefore + 2);

  // While hidden it follows without reporting.
  menu.hide();
  model.setOverlayStyle(OverlayStyle::card);
  QCOMPARE(menu.currentIndex(), 1);
  QCOMPARE(fixture.defaults->saves, savesBefore + 2);
}

void TestSettingsControls::menuChoiceCanBeAnOperation() {
  Model model;
  QList<QVariant> chosen;
  SettingsMenu menu(modes, {&model, "mode"}, 185, {}, [&](const QVariant& value) { chosen.append(value); });
  QCOMPARE(menu.width(), 185);
  Q_EMIT menu.activated(2);
  QCOMPARE(chosen, QList<QVariant>{QStringLiteral("both")});
  // The operation kept the value: the menu shows the stored one again.
  QCOMPARE(model.modeWrites, QStringList());
  QCOMPARE(menu.currentIndex(), 0);
  // A value no option carries shows no item.
  model.setMode(QStringLiteral("other"));
  QCOMPARE(menu.selectedIndex(), -1);
  QCOMPARE(menu.currentIndex(), -1);
}

void TestSettingsControls::badgeTileAndPillGeometry() {
  SettingsCountBadge zero(0), many(123);
  QCOMPARE(zero.sizeHint().height(), 16);
  QCOMPARE(many.sizeHint().height(), 16);
  QVERIFY(many.sizeHint().width() > zero.sizeHint().width());
  SettingsIconTile tile(QStringLiteral("checkmark"), Qt::red, 28);
  QCOMPARE(tile.size(), QSize(28, 28));
  QCOMPARE(tile.cornerRadius(), 8.4);
  QCOMPARE(tile.symbolSize(), 13.44);

  SettingsStatusPill pill(QStringLiteral("Ready"), SettingsStatusPill::Tone::neutral);
  for (const bool dark : {false, true}) {
    pill.setPalette(schemePalette(dark));
    QCOMPARE(pill.toneColor(), SettingsTheme::secondary(pill.palette()));
    pill.setTone(SettingsStatusPill::Tone::green);
    QCOMPARE(pill.toneColor(), SettingsTheme::color(SettingsColor::green, dark));
    pill.setTone(SettingsStatusPill::Tone::neutral);
  }
  QCOMPARE(pill.focusPolicy(), Qt::NoFocus);
}

void TestSettingsControls::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  for (const bool dark : {false, true}) {
    Model model;
    model.setEnabled(true);
    model.setKey(QStringLiteral("secret"));
    QWidget sheet;
    sheet.setPalette(schemePalette(dark));
    sheet.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->addWidget(new SettingsStatusPill(QStringLiteral("Ready"), SettingsStatusPill::Tone::green));
    row->addWidget(new SettingsStatusPill(QStringLiteral("Needs access"), SettingsStatusPill::Tone::amber));
    row->addWidget(new SettingsStatusPill(QStringLiteral("On"), SettingsStatusPill::Tone::accent));
    row->addWidget(new SettingsStatusPill(QStringLiteral("Off"), SettingsStatusPill::Tone::neutral));
    row->addWidget(new SettingsCountBadge(3));
    row->addWidget(new SettingsCountBadge(128));
    row->addStretch();
    column->addLayout(row);
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(new SettingsIconTile(QStringLiteral("checkmark"), SettingsTheme::color(SettingsColor::green, dark)));
    tiles->addWidget(
        new SettingsIconTile(QStringLiteral("magnifyingglass"), SettingsTheme::color(SettingsColor::blue, dark)));
    tiles->addWidget(
        new SettingsIconTile(QStringLiteral("xmark.circle.fill"), SettingsTheme::color(SettingsColor::red, dark)));
    auto* on = new SettingsToggle({&model, "enabled"});
    tiles->addWidget(on);
    Model off;
    tiles->addWidget(new SettingsToggle({&off, "enabled"}));
    tiles->addStretch();
    column->addLayout(tiles);
    column->addWidget(new SettingsSegmentedControl(modes, {&model, "mode"}));
    column->addWidget(new SettingsField(QStringLiteral("API key"), {&model, "key"}, true, 240));
    Model empty;
    column->addWidget(new SettingsField(QStringLiteral("Placeholder"), {&empty, "key"}, false));
    sheet.resize(360, 200);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const QString file = dir + (dark ? QStringLiteral("/controls-dark.png") : QStringLiteral("/controls-light.png"));
    QVERIFY(sheet.grab().save(file));
  }
}

QTEST_MAIN(TestSettingsControls)
#include "tst_settingscontrols.moc"
