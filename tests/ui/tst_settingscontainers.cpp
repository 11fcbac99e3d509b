#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/FlowLayout.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"

namespace {

// A child of a fixed preferred size.
QWidget* block(QWidget* parent, QSize size) {
  auto* widget = new QWidget(parent);
  widget->setFixedSize(size);
  return widget;
}

QPalette schemePalette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf5, 0xf5, 0xf5));
  palette.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  palette.setColor(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
  return palette;
}

}  // namespace

using Sizes = QList<QSize>;
using Rects = QList<QRect>;

class TestSettingsContainers : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void flowLayout_data();
  void flowLayout();
  void flowLayoutHeightFollowsWidthInAColumn();
  void groupAndNote();
  void longSubtitleWraps();
  void screenshots();
};

void TestSettingsContainers::flowLayout_data() {
  QTest::addColumn<Sizes>("sizes");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<Rects>("placed");

  QTest::newRow("empty") << Sizes{} << 100 << 0 << Rects{};
  QTest::newRow("all fit: one row, the tallest's height")
      << Sizes{{30, 10}, {30, 20}, {20, 14}} << 100 << 20
      << Rects{{0, 0, 30, 10}, {36, 0, 30, 20}, {72, 0, 20, 14}};
  QTest::newRow("exactly to the edge stays on the row")
      << Sizes{{47, 10}, {47, 10}} << 100 << 10 << Rects{{0, 0, 47, 10}, {53, 0, 47, 10}};
  QTest::newRow("one past the edge wraps")
      << Sizes{{47, 10}, {48, 12}, {10, 10}} << 100 << 28
      << Rects{{0, 0, 47, 10}, {0, 16, 48, 12}, {54, 16, 10, 10}};
  QTest::newRow("a first item wider than the bounds, then the next below")
      << Sizes{{150, 10}, {20, 10}} << 100 << 26 << Rects{{0, 0, 150, 10}, {0, 16, 20, 10}};
}

void TestSettingsContainers::flowLayout() {
  QFETCH(Sizes, sizes);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(Rects, placed);
  QWidget host;
  auto* flow = new FlowLayout(6, &host);
  QList<QWidget*> children;
  for (const QSize& size : sizes) {
    children.append(block(&host, size));
    flow->addWidget(children.last());
  }
  QVERIFY(flow->hasHeightForWidth());
  QCOMPARE(flow->heightForWidth(width), height);
  flow->setGeometry(QRect(0, 0, width, height));
  Rects actual;
  for (QWidget* child : children) actual.append(child->geometry());
  QCOMPARE(actual, placed);
}

void TestSettingsContainers::flowLayoutHeightFollowsWidthInAColumn() {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSizeConstraint(QLayout::SetMinAndMaxSize);
  auto* chips = new QWidget;
  auto* flow = new FlowLayout(6, chips);
  for (int i = 0; i < 6; ++i) flow->addWidget(block(chips, {44, 20}));
  column->addWidget(chips);
  QCOMPARE(chips->heightForWidth(300), 20);  // six of 44 + 5 × 6 = 294
  QCOMPARE(chips->heightForWidth(200), 46);  // four, then two
  QCOMPARE(chips->heightForWidth(100), 72);
  QCOMPARE(window.heightForWidth(200), 46);
}

void TestSettingsContainers::groupAndNote() {
  SettingsGroup plain(QStringLiteral("Shortcuts"), QStringLiteral("keyboard"));
  QCOMPARE(plain.note(), nullptr);
  QCOMPARE(plain.caption()->text(), QStringLiteral("Shortcuts"));
  QCOMPARE(plain.caption()->textStyle(), SettingsText::Style::secondary);

  SettingsGroup noted(QStringLiteral("Shortcuts"), QStringLiteral("keyboard"), QStringLiteral("Hold to talk."));
  QVERIFY(noted.note());
  QCOMPARE(noted.note()->symbol()->name(), QStringLiteral("info.circle"));
  QCOMPARE(noted.note()->label()->text(), QStringLiteral("Hold to talk."));

  QCOMPARE(SettingsNote(QStringLiteral("x"), QStringLiteral("lock")).symbol()->name(), QStringLiteral("lock"));
  QCOMPARE(SettingsNote(QStringLiteral("x")).symbol()->name(), QStringLiteral("info.circle"));
  // Every symbol the containers name by default is one the app draws.
  for (const QString& name : {QStringLiteral("info.circle"), QStringLiteral("lock"), QStringLiteral("tray")})
    QVERIFY2(SettingsSymbols::contains(name), qPrintable(name));
}

void TestSettingsContainers::longSubtitleWraps() {
  const QString longText = QStringLiteral("A subtitle long enough to need several lines when the row is narrow, "
                                          "and one line when it is wide enough for all of it.");
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* row = new SettingsRow(QStringLiteral("Title"), longText, nullptr, new SettingsToggle({}));
  column->addWidget(row);
  QVERIFY(row->subtitle()->wordWrap());
  QVERIFY(row->heightForWidth(240) > row->heightForWidth(1200));
  SettingsRow bare(QStringLiteral("Title"), std::nullopt, nullptr, nullptr);
  QCOMPARE(bare.subtitle(), nullptr);
}

void TestSettingsContainers::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots");
  QVERIFY(QDir().mkpath(dir));
  for (const bool dark : {false, true}) {
    QWidget sheet;
    sheet.setPalette(schemePalette(dark));
    sheet.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);
    column->addWidget(new SettingsPaneHeader(QStringLiteral("Activation"),
                                             QStringLiteral("Choose how you start and stop dictation."),
                                             new SettingsStatusPill(QStringLiteral("Ready"),
                                                                    SettingsStatusPill::Tone::green)));
    auto* group = new SettingsGroup(QStringLiteral("SHORTCUTS"), QStringLiteral("keyboard"),
                                    QStringLiteral("A note below the card wraps onto as many lines as it needs."));
    group->card()->addWidget(new SettingsRow(QStringLiteral("Hold to dictate"),
                                             QStringLiteral("Speak while the key is held."),
                                             new SettingsIconTile(QStringLiteral("checkmark"),
                                                                  SettingsTheme::color(SettingsColor::accent, dark)),
                                             new SettingsCountBadge(2)));
    group->card()->addWidget(new SettingsDivider);
    group->card()->addWidget(new SettingsRow(QStringLiteral("A row without subtitle"), std::nullopt, nullptr,
                                             new SettingsStatusPill(QStringLiteral("Off"),
                                                                    SettingsStatusPill::Tone::neutral)));
    column->addWidget(group);
    auto* empty = new SettingsCard;
    empty->addWidget(new SettingsEmptyState(QStringLiteral("tray"), QStringLiteral("No dictations yet"),
                                            QStringLiteral("What you dictate appears here.")));
    column->addWidget(empty);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(6, chips);
    for (const char* word : {"Lorvane", "PocketSphinx", "X11", "PulseAudio", "AT-SPI", "libsecret", "Qt"})
      flow->addWidget(new SettingsStatusPill(QString::fromLatin1(word), SettingsStatusPill::Tone::accent));
    column->addWidget(chips);
    column->addWidget(new SettingsNote(QStringLiteral("Keys stay on this computer."), QStringLiteral("lock")));
    column->addStretch();
    sheet.resize(520, 520);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(sheet.grab().save(dir + (dark ? QStringLiteral("/containers-dark.png")
                                          : QStringLiteral("/containers-light.png"))));
  }
}

QTEST_MAIN(TestSettingsContainers)
#include "tst_settingscontainers.moc"
