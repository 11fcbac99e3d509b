#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "core/model/Readiness.h"
#include "ui/kit/BrandMark.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/SettingsPaneFactory.h"

using SettingsTheme::color;
using SettingsTheme::withOpacity;

namespace {

// The window's measures beside the sizes SettingsView declares, from the top of the sidebar down.
namespace WindowMetrics {
constexpr QMargins brandPadding{14, 26, 14, 12};  // around the app's icon and names
constexpr int brandSpacing = 9;
constexpr QMargins searchPadding{12, 0, 12, 10};  // around the search box
constexpr int searchBoxHeight = 29;
constexpr QMargins listPadding{8, 0, 8, 14};  // around the sections of the sidebar list
constexpr int sectionSpacing = 14;
constexpr int navItemHeight = 30;
constexpr int navItemInset = 9;     // between a sidebar item's edges and its symbol, title or badge
constexpr int navSymbolWidth = 14;  // the column a sidebar item's symbol is centred in
constexpr int footerHeight = 38;
constexpr QMargins footerPadding{14, 0, 14, 0};
constexpr QMargins detailPadding{SettingsView::detailInset, 14, SettingsView::detailInset, 30};
}  // namespace WindowMetrics

// From a at 0 to b at 1, channel by channel.
QColor blend(const QColor& a, const QColor& b, qreal t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

QString badgeName(AIProvider provider) {
  switch (provider) {
    case AIProvider::apple: return QStringLiteral("Apple");
    case AIProvider::openAI: return QStringLiteral("OpenAI");
    case AIProvider::groq: return QStringLiteral("Groq");
    case AIProvider::ollama: return QStringLiteral("Ollama");
    case AIProvider::custom: return QStringLiteral("Custom");
  }
  return {};
}

// A scroll area that shows its content on the surface behind it.
void clearBackground(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  if (area->widget()) area->widget()->setAutoFillBackground(false);
}

// The detail area: its content is exactly as tall as its layout needs at the area's width
// (wrapped texts at that width, not their taller minimums), and at least as tall as the area,
// so that the scroll range is the content's height less the area's and a pane that fits does
// not scroll.
class DetailArea final : public QScrollArea {
 public:
  DetailArea() = default;

  void fitContent() {
    QWidget* content = widget();
    QLayout* layout = content ? content->layout() : nullptr;
    if (!layout) return;
    const int width = viewport()->width();
    const int needed =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const QSize size(width, std::max(needed, viewport()->height()));
    if (content->size() != size) content->resize(size);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) fitContent();
    return QScrollArea::eventFilter(watched, event);
  }
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Resize) fitContent();
    return QScrollArea::viewportEvent(event);
  }
};

// The app's icon in a square; an icon of another shape keeps it, centred.
class AppIconView final : public QWidget {
 public:
  explicit AppIconView(const SettingsView& view, QWidget* parent = nullptr) : QWidget(parent), view_(view) {
    setFixedSize(SettingsView::iconSide, SettingsView::iconSide);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage image = view_.appIcon();
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    BrandMark::paintCentred(painter, QRectF(rect()), image);
  }

 private:
  const SettingsView& view_;
};

// "Ctrl+K" on a small muted plate, shown while the field is empty.
class ShortcutHint final : public QWidget {
 public:
  explicit ShortcutHint(QWidget* parent = nullptr) : QWidget(parent) {
    setFont(SettingsTheme::font(9, QFont::Medium, this));
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    setFixedSize(textWidth + 8, 16);
  }
  static QString text() { return QStringLiteral("Ctrl+K"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(SettingsColor::cardMuted, this));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setPen(SettingsTheme::tertiary(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

namespace SettingsViewParts {

// The search row on its rounded field; its outline shows whether the field has the focus.
class SearchBox final : public QWidget {
 public:
  explicit SearchBox(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedHeight(WindowMetrics::searchBoxHeight);
    auto* row = settingsRow(this, 6, QMargins(8, 0, 8, 0));
    row->addWidget(new SettingsSymbol(QStringLiteral("magnifyingglass"), 10.5, SettingsText::Style::tertiary), 0,
                   Qt::AlignVCenter);
    field = new SettingsPlainLine(QStringLiteral("Search settings"), 12);
    row->addWidget(field, 1, Qt::AlignVCenter);
    // The clear button never takes the focus, so the field keeps it.
    clear = new SettingsSymbolButton(QStringLiteral("xmark.circle.fill"), 10,
                                     [](const QWidget* w) { return SettingsTheme::tertiary(w->palette()); });
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setCursor(Qt::ArrowCursor);
    clear->setFixedSize(12, 16);
    clear->setAccessibleName(QStringLiteral("Clear"));
    row->addWidget(clear, 0, Qt::AlignVCenter);
    hint = new ShortcutHint;
    row->addWidget(hint, 0, Qt::AlignVCenter);
  }

  SettingsPlainLine* field;
  SettingsSymbolButton* clear;
  ShortcutHint* hint;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline =
        field->hasFocus() ? withOpacity(color(SettingsColor::accent, this), 0.65) : color(SettingsColor::border, this);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(color(SettingsColor::field, this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
  }
};

// One pane of the sidebar: its symbol, its title and, for the AI pane, the provider badge, on
// the selection's rounded fill. Checked while selected, so assistive tools tell the selection;
// a click never toggles it.
class NavItem final : public QAbstractButton {
 public:
  NavItem(SettingsPane pane, QWidget* parent = nullptr) : QAbstractButton(parent), pane_(pane) {
    setCheckable(true);
    // Reachable by Tab; a click leaves the focus where it was, in the search field too.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(WindowMetrics::navItemHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(SettingsPanes::title(pane));
    setAccessibleName(SettingsPanes::title(pane));
  }

  SettingsPane pane() const { return pane_; }
  // The selection's look eases out over 0.12 s when animated, else it changes at once.
  void setSelected(bool selected, bool animated) {
    setChecked(selected);
    const qreal target = selected ? 1 : 0;
    if (!animated) {
      if (fade_) fade_->stop();
      selection_ = target;
      update();
      return;
    }
    if (!fade_) {
      fade_ = new QVariantAnimation(this);
      fade_->setDuration(120);
      fade_->setEasingCurve(QEasingCurve::OutCubic);
      connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selection_ = value.toReal();
        update();
      });
    }
    fade_->stop();
    fade_->setStartValue(selection_);
    fade_->setEndValue(target);
    fade_->start();
  }
  QString badge() const { return badge_; }
  void setBadge(const QString& badge) {
    if (badge == badge_) return;
    badge_ = badge;
    update();
  }
  QRectF badgeRect() const {
    if (pane_ != SettingsPane::ai) return {};
    const qreal textWidth = QFontMetricsF(badgeFont()).horizontalAdvance(badge_);
    const qreal w = textWidth + 10;
    return {width() - WindowMetrics::navItemInset - w, (height() - 15) / 2.0, w, 15};
  }
  QSize sizeHint() const override { return {200, 30}; }

 protected:
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    const bool selected = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selection_ > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(color(SettingsColor::sidebarSelected, this), selection_));
      painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    const QColor foreground = blend(withOpacity(SettingsTheme::primary(palette()), 0.84),
                                    color(SettingsColor::sidebarSelectedText, this), selection_);
    using WindowMetrics::navItemInset;
    using WindowMetrics::navSymbolWidth;
    const qreal symbol = 11 * 1.2;
    const qreal symbolLeft = navItemInset + (navSymbolWidth - symbol) / 2;
    SettingsSymbols::paint(painter, SettingsPanes::icon(pane_),
                           QRectF(symbolLeft, (height() - symbol) / 2, symbol, symbol), foreground);
    const QRectF badge = badgeRect();
    const qreal titleLeft = navItemInset + navSymbolWidth + 8;
    const qreal titleRight = badge.isNull() ? width() - navItemInset : badge.left() - 4;
    painter.setFont(SettingsTheme::font(13, selected ? QFont::Medium : QFont::Normal, this));
    painter.setPen(foreground);
    painter.drawText(QRectF(titleLeft, 0, titleRight - titleLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (badge.isNull()) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(blend(color(SettingsColor::cardMuted, this),
                           withOpacity(color(SettingsColor::sidebarSelectedText, this), 0.16), selection_));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setFont(badgeFont());
    painter.setPen(
        blend(SettingsTheme::secondary(palette()), color(SettingsColor::sidebarSelectedText, this), selection_));
    painter.drawText(badge, Qt::AlignCenter, badge_);
  }

 private:
  QFont badgeFont() const { return SettingsTheme::font(9, QFont::DemiBold, this); }

  SettingsPane pane_;
  QString badge_;
  qreal selection_ = 0;  // 0 unselected, 1 selected; between while fading
  QVariantAnimation* fade_ = nullptr;
};

}  // namespace SettingsViewParts

using SettingsViewParts::NavItem;

SettingsView::SettingsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedSize(fixedSize);
  auto* row = settingsRow(this);
  row->addWidget(buildSidebar());
  row->addSpacing(1);
  row->addWidget(buildDetail());

  // The shortcut of Ctrl+K, wherever the focus is in this window.
  focusSearch_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
  focusSearch_->setContext(Qt::WindowShortcut);
  connect(focusSearch_, &QShortcut::activated, this, [this] { setSearchFocused(true); });

  connect(&model_, &AppModel::requestedSettingsPaneChanged, this, [this] {
    // A request made while the view is not on screen waits for the next show.
    if (isVisible()) applyRequestedPane();
  });
  connect(&model_, &AppModel::aiStateChanged, this, &SettingsView::updateStatus);
  connect(&model_, &AppModel::aiProviderChanged, this, &SettingsView::updateStatus);
  Readiness::follow(model_, this, [this] { updateStatus(); });

  items_[std::size_t(selectedPane_)]->setSelected(true, false);
  showPane();
  applySearch();
  updateStatus();
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::buildSidebar() {
  auto* sidebar = new QWidget;
  sidebar->setFixedWidth(sidebarWidth);
  auto* layout = settingsColumn(sidebar);
  layout->addWidget(buildHeader());
  auto* search = new QWidget;
  auto* searchRow = settingsRow(search, 0, WindowMetrics::searchPadding);
  searchBox_ = new SettingsViewParts::SearchBox;
  searchRow->addWidget(searchBox_);
  layout->addWidget(search);
  layout->addWidget(buildList(), 1);
  layout->addWidget(buildFooter());

  QLineEdit* field = searchBox_->field;
  field->installEventFilter(this);
  connect(field, &QLineEdit::textChanged, this, &SettingsView::applySearch);
  connect(searchBox_->clear, &QAbstractButton::clicked, this, [this] { setSearch({}); });
  return sidebar;
}

QWidget* SettingsView::buildHeader() {
  auto* header = new QWidget;
  auto* row = settingsRow(header, WindowMetrics::brandSpacing, WindowMetrics::brandPadding);
  row->addWidget(new AppIconView(*this), 0, Qt::AlignVCenter);
  auto* names = settingsColumn(nullptr, 1);
  names->addWidget(new SettingsText(QStringLiteral("Lorvane"), 12.5, QFont::DemiBold, SettingsText::Style::primary));
  names->addWidget(new SettingsText(QStringLiteral("Settings"), 10, QFont::Normal, SettingsText::Style::secondary));
  row->addLayout(names);
  row->setAlignment(names, Qt::AlignVCenter);
  row->addStretch(1);
  return header;
}

QWidget* SettingsView::buildList() {
  auto* content = new QWidget;
  auto* layout = settingsColumn(content, WindowMetrics::sectionSpacing, WindowMetrics::listPadding);
  for (const SettingsPanes::Group group : SettingsPanes::allGroups) {
    auto* section = new QWidget;
    section->setObjectName(SettingsPanes::toRaw(group));
    auto* sectionLayout = settingsColumn(section, 1);
    auto* heading =
        new SettingsText(SettingsPanes::toRaw(group).toUpper(), 9.5, QFont::DemiBold, SettingsText::Style::tertiary);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    heading->setFont(font);
    heading->setContentsMargins(10, 0, 0, 4);
    sectionLayout->addWidget(heading);
    for (const SettingsPane pane : SettingsPanes::panes(group)) {
      auto* item = new NavItem(pane);
      item->setObjectName(SettingsPanes::toRaw(pane));
      connect(item, &QAbstractButton::clicked, this, [this, pane] { setSelectedPane(pane, true); });
      items_[std::size_t(pane)] = item;
      sectionLayout->addWidget(item);
    }
    sections_[std::size_t(group)] = section;
    layout->addWidget(section);
  }
  emptyResult_ =
      new SettingsText(QStringLiteral("No settings found"), 11, QFont::Normal, SettingsText::Style::tertiary);
  emptyResult_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyResult_->setContentsMargins(0, 16, 0, 0);
  layout->addWidget(emptyResult_);
  layout->addStretch(1);

  list_ = new QScrollArea;
  list_->setWidget(content);
  clearBackground(list_);
  // The list scrolls by wheel and keyboard but never shows a scroll bar.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list_;
}

QWidget* SettingsView::buildFooter() {
  auto* footer = new QWidget;
  auto* layout = settingsColumn(footer);
  layout->addWidget(new SettingsDivider);
  auto* status = new QWidget;
  status->setFixedHeight(WindowMetrics::footerHeight);
  auto* row = settingsRow(status, 6, WindowMetrics::footerPadding);
  footerDot_ = new SettingsDot(SettingsColor::faintText, 5);
  row->addWidget(footerDot_, 0, Qt::AlignVCenter);
  footerLabel_ = new SettingsText(QString(), 10, QFont::Normal, SettingsText::Style::secondary);
  // One line, cut at the sidebar's edge rather than widening it.
  footerLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(footerLabel_, 1, Qt::AlignVCenter);
  row->addSpacing(4);
  versionLabel_ = new SettingsText(QStringLiteral("v") + version(), 9.5, QFont::Normal, SettingsText::Style::tertiary);
  row->addWidget(versionLabel_, 0, Qt::AlignVCenter);
  layout->addWidget(status);
  return footer;
}

QWidget* SettingsView::buildDetail() {
  auto* content = new QWidget;
  auto* layout = settingsColumn(content);
  anchor_ = new QWidget;
  anchor_->setObjectName(QStringLiteral("top"));
  anchor_->setFixedHeight(1);
  layout->addWidget(anchor_);
  paneHolder_ = new QWidget;
  auto* holder = settingsColumn(paneHolder_);
  holder->setContentsMargins(WindowMetrics::detailPadding);
  layout->addWidget(paneHolder_);
  layout->addStretch(1);

  auto* detail = new DetailArea;
  detail_ = detail;
  detail_->setFixedWidth(detailWidth);
  detail_->setWidget(content);
  clearBackground(detail_);
  detail_->setWidgetResizable(false);
  detail->fitContent();
  // The area's own bar would narrow the pane's column whenever it shows; this one floats over
  // the right padding instead and shows only while there is something to scroll.
  detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detailBar_ = new QScrollBar(Qt::Vertical, detail_);
  QScrollBar* inner = detail_->verticalScrollBar();
  const auto followRange = [this, inner] {
    detailBar_->setRange(inner->minimum(), inner->maximum());
    detailBar_->setPageStep(inner->pageStep());
    detailBar_->setSingleStep(inner->singleStep());
    detailBar_->setVisible(inner->maximum() > inner->minimum());
  };
  connect(inner, &QScrollBar::rangeChanged, this, followRange);
  connect(inner, &QScrollBar::valueChanged, detailBar_, &QScrollBar::setValue);
  connect(detailBar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
  followRange();
  detail_->installEventFilter(this);
  placeDetailBar();
  return detail_;
}

void SettingsView::placeDetailBar() {
  const int extent = std::min(12, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, detailBar_));
  detailBar_->setGeometry(detail_->width() - extent - 2, 2, extent, detail_->height() - 4);
}

QString SettingsView::search() const { return searchBox_->field->text(); }

void SettingsView::setSearch(const QString& search) {
  if (searchBox_->field->text() != search) searchBox_->field->setText(search);
}

bool SettingsView::searchFocused() const { return searchBox_->field->hasFocus(); }

void SettingsView::setSearchFocused(bool focused) {
  QLineEdit* field = searchBox_->field;
  if (focused) {
    field->setFocus(Qt::ShortcutFocusReason);
  } else if (field->hasFocus() || !window()->focusWidget() || window()->focusWidget() == field) {
    // The view holds the focus itself (it takes none by click or Tab): without a focus widget
    // the window would hand the focus to the field again when it becomes active.
    setFocus(Qt::OtherFocusReason);
  }
  searchBox_->update();
}

bool SettingsView::hasSearchResults() const { return SettingsPanes::hasSearchResults(search()); }

QImage SettingsView::appIcon() const { return BrandMark::applicationImage(this, iconSide); }

QString SettingsView::aiBadgeText() const {
  return model_.aiReady() ? badgeName(model_.aiProvider()) : QStringLiteral("Off");
}

QString SettingsView::footerText() const {
  if (!Readiness::of(model_).ready()) return QStringLiteral("Setup needed");
  if (model_.aiReady())
    return AIProviders::displayName(model_.aiProvider()) +
           (model_.aiRunsOnDevice() ? QStringLiteral(" on-device") : QStringLiteral(" connected"));
  return QStringLiteral("On-device only");
}

SettingsColor SettingsView::footerTone() const {
  if (!Readiness::of(model_).ready()) return SettingsColor::amber;
  return model_.aiReady() ? SettingsColor::green : SettingsColor::faintText;
}

QString SettingsView::version() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("0.1") : version;
}

void SettingsView::applyRequestedPane() {
  const std::optional<SettingsPane> requested = model_.requestedSettingsPane();
  if (!requested) return;
  setSelectedPane(*requested);
  model_.setRequestedSettingsPane(std::nullopt);
}

void SettingsView::setSelectedPane(SettingsPane pane, bool animated) {
  if (pane == selectedPane_) return;
  items_[std::size_t(selectedPane_)]->setSelected(false, animated);
  selectedPane_ = pane;
  items_[std::size_t(selectedPane_)]->setSelected(true, animated);
  showPane();
  detail_->verticalScrollBar()->setValue(0);
  setSearch({});
}

void SettingsView::showPane() {
  if (pane_) {
    // The switch may come from a button of the leaving pane, still on the stack: it goes once
    // control is back in the event loop.
    paneHolder_->layout()->removeWidget(pane_);
    pane_->hide();
    pane_->deleteLater();
  }
  QPointer<SettingsView> self(this);
  pane_ = SettingsPaneFactory::make(selectedPane_, model_, [self](SettingsPane pane) {
    if (self) self->setSelectedPane(pane, true);
  });
  pane_->setParent(paneHolder_);
  paneHolder_->layout()->addWidget(pane_);
  pane_->show();
}

void SettingsView::applySearch() {
  const QString text = search();
  for (const SettingsPanes::Group group : SettingsPanes::allGroups) {
    bool any = false;
    for (const SettingsPane pane : SettingsPanes::panes(group)) {
      const bool shown = SettingsPanes::matches(pane, text);
      items_[std::size_t(pane)]->setVisible(shown);
      any = any || shown;
    }
    sections_[std::size_t(group)]->setVisible(any);
  }
  emptyResult_->setVisible(!SettingsPanes::hasSearchResults(text));
  // Blanks count: the search is not empty, so it can be cleared.
  searchBox_->clear->setVisible(!text.isEmpty());
  searchBox_->hint->setVisible(text.isEmpty());
}

void SettingsView::updateStatus() {
  items_[std::size_t(SettingsPane::ai)]->setBadge(aiBadgeText());
  footerLabel_->setText(footerText());
  footerDot_->setTone(footerTone());
}

QLineEdit* SettingsView::searchField() const { return searchBox_->field; }
QAbstractButton* SettingsView::clearButton() const { return searchBox_->clear; }
QWidget* SettingsView::searchHint() const { return searchBox_->hint; }
QAbstractButton* SettingsView::navItem(SettingsPane pane) const { return items_[std::size_t(pane)]; }
QWidget* SettingsView::section(SettingsPanes::Group group) const { return sections_[std::size_t(group)]; }
QWidget* SettingsView::sidebarList() const { return list_->widget(); }

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  model_.refreshPermissions();
  model_.refreshCaptureStatus();
  applyRequestedPane();
  QTimer::singleShot(0, this, [this] { setSearchFocused(false); });
}

void SettingsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, sidebarWidth, height()), color(SettingsColor::sidebar, this));
  painter.fillRect(QRect(sidebarWidth, 0, 1, height()), color(SettingsColor::border, this));
  painter.fillRect(QRect(sidebarWidth + 1, 0, width() - sidebarWidth - 1, height()),
                   color(SettingsColor::window, this));
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == searchBox_->field) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      setSearch({});
      setSearchFocused(false);
      return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) searchBox_->update();
  } else if (watched == detail_ && event->type() == QEvent::Resize) {
    placeDetailBar();
  }
  return QWidget::eventFilter(watched, event);
}
