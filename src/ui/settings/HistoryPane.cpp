#include "ui/settings/HistoryPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/model/AppModel.h"
#include "core/platform/Pasteboard.h"
#include "core/platform/Text.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/RelativeTime.h"
#include "ui/settings/SettingsAppMonogram.h"

namespace {

using SettingsMetrics::blockInset;
using SettingsTheme::color;

// Between the texts and buttons of the footer, and of the confirmation bar that takes its place.
constexpr int bottomBarSpacing = 8;

// Plain text wrapped onto at most `maxLines` lines; what does not fit ends in an ellipsis on
// the last line. It asks for the height of the lines it shows and never for more width than
// it is given, so a long text or name cannot widen the pane.
class ClampedLabel final : public QLabel {
 public:
  ClampedLabel(const QString& text, qreal size, QFont::Weight weight, SettingsText::Style style, int maxLines,
               QWidget* parent)
      : QLabel(text, parent), style_(style), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(maxLines > 1);
    setFont(SettingsTheme::font(size, weight, this));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return int(std::ceil(lines(width).size() * lineHeight())); }
  QSize sizeHint() const override {
    const int width = int(std::ceil(naturalWidth())) + 1;
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {1, int(std::ceil(lineHeight()))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(styleColor(style_, palette()));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const QStringList shown = lines(width());
    for (int i = 0; i < shown.size(); ++i) painter.drawText(QPointF(0, i * lineHeight() + metrics.ascent()), shown[i]);
  }

 private:
  qreal lineHeight() const { return QFontMetricsF(font()).lineSpacing(); }

  // Every measurement below depends on the text and the font only; a change of either starts over.
  void validate() const {
    if (cachedText_ == text() && cachedFont_ == font()) return;
    cachedText_ = text();
    cachedFont_ = font();
    natural_ = -1;
    cachedLines_.clear();
  }

  // The width of the text on one line.
  qreal naturalWidth() const {
    validate();
    if (natural_ < 0) natural_ = QFontMetricsF(font()).horizontalAdvance(cachedText_);
    return natural_;
  }

  // The lines as drawn at this width: wrapped at word boundaries, the last one elided. A layout
  // pass asks for a few widths many times over; each answer is kept until the text changes.
  QStringList lines(int width) const {
    validate();
    if (const auto it = cachedLines_.constFind(width); it != cachedLines_.constEnd()) return *it;
    QStringList result = layoutLines(width);
    cachedLines_.insert(width, result);
    return result;
  }

  QStringList layoutLines(int width) const {
    const QString& content = cachedText_;
    const bool oneLine = !content.contains(QLatin1Char('\n'));
    if (width <= 0 || (oneLine && naturalWidth() <= width)) return {content};
    const QFontMetricsF metrics(font());
    if (maxLines_ == 1)
      return {metrics.elidedText(QString(content).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width)};
    QTextLayout layout(content, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (result.size() == maxLines_ - 1) {
        // The last line shown takes the rest of the text, elided at its end.
        QString rest = content.mid(line.textStart());
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        result << metrics.elidedText(rest, Qt::ElideRight, width);
        break;
      }
      result << content.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (result.isEmpty()) result << QString();
    return result;
  }

  SettingsText::Style style_;
  int maxLines_;
  mutable QString cachedText_;
  mutable QFont cachedFont_;
  mutable qreal natural_ = -1;
  mutable QHash<int, QStringList> cachedLines_;
};

// The application's initial in white on a 21-point disc of its tint.
class Monogram final : public QWidget {
 public:
  Monogram(const QString& appName, QWidget* parent)
      : QWidget(parent), tint_(SettingsAppMonogram::tint(appName)), initial_(HistoryRow::initial(appName)) {
    setFixedSize(21, 21);
  }
  QString initial() const { return initial_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint_.color(this));
    painter.drawEllipse(QRectF(0, 0, 21, 21));
    painter.setPen(Qt::white);
    painter.setFont(SettingsTheme::font(9.5, QFont::Bold, this));
    painter.drawText(QRectF(0, 0, 21, 21), Qt::AlignCenter, initial_);
  }

 private:
  SettingsAppMonogram::Tint tint_;
  QString initial_;
};

// A symbol alone whose whole square takes the pointer; pressed, it fades.
SettingsSymbolButton* iconButton(const QString& symbol, SettingsText::Style style, int side, QWidget* parent) {
  auto* button = new SettingsSymbolButton(
      symbol, 10, [style](const QWidget* w) { return styleColor(style, w->palette()); }, parent);
  button->setPressedColor(
      [style](const QWidget* w) { return SettingsTheme::withOpacity(styleColor(style, w->palette()), 0.6); });
  button->setFixedSize(side, side);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// A band across a card filled with the muted card colour. It stays inside the card's border
// and rounded corners, which it would otherwise cover where it meets the card's edge.
class MutedBand final : public QWidget {
 public:
  explicit MutedBand(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QWidget* card = parentWidget();
    while (card && !qobject_cast<SettingsCard*>(card)) card = card->parentWidget();
    if (card) {
      using SettingsMetrics::cardBorder;
      const QRectF cardBox(mapFrom(card, QPoint(0, 0)), QSizeF(card->size()));
      const qreal radius = SettingsMetrics::cardRadius - cardBorder / 2;
      QPainterPath inside;
      inside.addRoundedRect(cardBox.adjusted(cardBorder, cardBorder, -cardBorder, -cardBorder), radius, radius);
      painter.setClipPath(inside);
    }
    painter.fillRect(rect(), color(SettingsColor::cardMuted, this));
  }
};

// The rounded field of the search bar, around the magnifier, the text and the clear button.
class SearchFrame final : public QWidget {
 public:
  explicit SearchFrame(QWidget* parent) : QWidget(parent) { setFixedHeight(26); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color(SettingsColor::borderStrong, this), 1));
    painter.setBrush(color(SettingsColor::field, this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
  }
};

const QString middleDot = QStringLiteral(" \u00B7 ");

}  // namespace

// --- HistoryRow

HistoryRow::HistoryRow(DictationRecord record, std::function<void()> onCopy, std::function<void()> onDelete,
                       QWidget* parent)
    : QWidget(parent), record_(std::move(record)) {
  auto* layout = settingsRow(this, 9, QMargins(blockInset, 9, blockInset, 9));
  monogram_ = new Monogram(record_.appName, this);
  layout->addWidget(monogram_, 0, Qt::AlignTop);

  text_ = new ClampedLabel(record_.text, 11.5, QFont::Normal, SettingsText::Style::primary, 2, this);
  caption_ = new ClampedLabel(record_.appName, 9.5, QFont::Normal, SettingsText::Style::secondary, 1, this);
  auto* texts = settingsTitleColumn(text_, caption_);
  texts->addStretch(1);
  layout->addLayout(texts, 1);
  layout->addSpacing(6);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(2);
  auto makeButton = [this, actions](const QString& symbol, const QString& help, std::function<void()> action) {
    auto* button = iconButton(symbol, SettingsText::Style::secondary, 21, this);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Drawn while the pointer is over the row, or while the keyboard is on the button.
    button->shown = [this, button] { return hovering_ || button->hasFocus(); };
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
      if (action) action();
    });
    actions->addWidget(button);
    return button;
  };
  copy_ = makeButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy this dictation"), std::move(onCopy));
  delete_ = makeButton(QStringLiteral("trash"), QStringLiteral("Delete this dictation"), std::move(onDelete));
  layout->addLayout(actions);
  layout->setAlignment(actions, Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString HistoryRow::monogram() const { return static_cast<Monogram*>(monogram_)->initial(); }

void HistoryRow::updateCaption(const QDateTime& now) {
  const QString caption = record_.appName + middleDot + RelativeTime::describe(record_.date, now);
  if (caption_->text() != caption) caption_->setText(caption);
}

QString HistoryRow::initial(const QString& appName) {
  const QString first = Text::leftGraphemes(Text::trimmed(appName), 1);
  return first.isEmpty() ? QStringLiteral("?") : Text::toUpper(first);
}

void HistoryRow::enterEvent(QEnterEvent* event) {
  setHovering(true);
  QWidget::enterEvent(event);
}

void HistoryRow::leaveEvent(QEvent* event) {
  setHovering(false);
  QWidget::leaveEvent(event);
}

void HistoryRow::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  copy_->update();
  delete_->update();
}

// --- HistoryPane

HistoryPane::HistoryPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(
      QStringLiteral("History"),
      QStringLiteral("Dictations saved on this computer so you can recover them after the overlay fades."), nullptr,
      this));

  auto* group =
      new SettingsGroup(QStringLiteral("Recent"), QStringLiteral("clock.arrow.circlepath"), std::nullopt, this);
  SettingsCard* card = group->card();
  card->addWidget(new SettingsRow(QStringLiteral("Keep a local history"),
                                  QStringLiteral("History keeps text only. Audio is never stored in it."), nullptr,
                                  new SettingsToggle({&model_, &AppModel::historyEnabled, &AppModel::setHistoryEnabled,
                                                      &AppModel::historyEnabledChanged},
                                                     [this](bool) { model_.persistPreferences(); })));
  card->addWidget(new SettingsDivider);
  card->addWidget(buildSearchBar());
  list_ = new QWidget(card);
  listLayout_ = settingsColumn(list_);
  card->addWidget(list_);
  card->addWidget(new SettingsDivider);
  card->addWidget(buildFooter());
  card->addWidget(buildConfirmationBar());
  column->addWidget(group);

  connect(&model_, &AppModel::historyChanged, this, [this] {
    refreshList();
    refreshBottomBar();
  });
  connect(&model_, &AppModel::historyEnabledChanged, this, &HistoryPane::refreshBottomBar);
  refreshList();
  refreshBottomBar();
}

QWidget* HistoryPane::buildSearchBar() {
  auto* band = new MutedBand(this);
  auto* outer = settingsRow(band, 0, QMargins(12, 8, 12, 8));
  auto* frame = new SearchFrame(band);
  auto* inner = settingsRow(frame, 7, QMargins(9, 0, 9, 0));
  inner->addWidget(new SettingsSymbol(QStringLiteral("magnifyingglass"), 10.5, SettingsText::Style::tertiary, frame), 0,
                   Qt::AlignVCenter);
  searchField_ = new SettingsPlainLine(QStringLiteral("Search dictations"), 11.5, QFont::Normal, frame);
  inner->addWidget(searchField_, 1, Qt::AlignVCenter);
  auto* clear = iconButton(QStringLiteral("xmark.circle.fill"), SettingsText::Style::tertiary, 16, frame);
  clear->setAccessibleName(QStringLiteral("Clear search"));
  clearSearch_ = clear;
  connect(clearSearch_, &QAbstractButton::clicked, this, [this] { setSearch(QString()); });
  inner->addWidget(clearSearch_, 0, Qt::AlignVCenter);
  outer->addWidget(frame);
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text == search_) return;
    search_ = text;
    refreshList();
    refreshBottomBar();
  });
  return band;
}

QWidget* HistoryPane::buildFooter() {
  footer_ = new QWidget(this);
  auto* layout = settingsRow(footer_, bottomBarSpacing, QMargins(blockInset, 8, blockInset, 8));
  summary_ = new SettingsText(QString(), 10, QFont::Normal, SettingsText::Style::secondary, footer_);
  layout->addWidget(summary_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  expand_ = new SettingsButton(QString(), SettingsButton::Kind::plain, SettingsColor::accent, footer_);
  expand_->setFont(SettingsTheme::font(10, QFont::Medium, expand_));
  connect(expand_, &QAbstractButton::clicked, this, [this] { setShowAll(!showAll_); });
  layout->addWidget(expand_, 0, Qt::AlignVCenter);
  clear_ = new SettingsButton(QStringLiteral("Clear"), SettingsButton::Kind::bordered, std::nullopt, footer_);
  connect(clear_, &QAbstractButton::clicked, this, [this] { setConfirmClear(true); });
  layout->addWidget(clear_, 0, Qt::AlignVCenter);
  return footer_;
}

QWidget* HistoryPane::buildConfirmationBar() {
  confirmationBar_ = new MutedBand(this);
  auto* layout = settingsRow(confirmationBar_, bottomBarSpacing, QMargins(blockInset, 9, blockInset, 9));
  confirmation_ = new SettingsText(QString(), 10.5, QFont::Normal, SettingsText::Style::secondary, confirmationBar_);
  layout->addWidget(confirmation_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  cancel_ =
      new SettingsButton(QStringLiteral("Cancel"), SettingsButton::Kind::bordered, std::nullopt, confirmationBar_);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { setConfirmClear(false); });
  layout->addWidget(cancel_, 0, Qt::AlignVCenter);
  deleteAll_ = new SettingsButton(QStringLiteral("Delete all"), SettingsButton::Kind::prominent, SettingsColor::red,
                                  confirmationBar_);
  connect(deleteAll_, &QAbstractButton::clicked, this, &HistoryPane::deleteAll);
  layout->addWidget(deleteAll_, 0, Qt::AlignVCenter);
  return confirmationBar_;
}

void HistoryPane::setSearch(const QString& search) {
  // The field reports the change back, which refreshes the pane.
  if (searchField_->text() != search) searchField_->setText(search);
}

void HistoryPane::setShowAll(bool showAll) {
  if (showAll_ == showAll) return;
  const int before = list_->height();
  showAll_ = showAll;
  refreshList();
  refreshBottomBar();
  if (isVisible()) animateListHeight(before);
}

void HistoryPane::setConfirmClear(bool confirmClear) {
  if (confirmClear_ == confirmClear) return;
  confirmClear_ = confirmClear;
  refreshBottomBar();
}

QList<DictationRecord> HistoryPane::filtered() const { return filtered(model_.history(), search_, showAll_); }

QString HistoryPane::historySummary() const { return historySummary(model_.history(), model_.historyEnabled()); }

QList<DictationRecord> HistoryPane::filtered(const QList<DictationRecord>& history, const QString& search,
                                             bool showAll) {
  const QString query = Text::trimmed(search);
  if (query.isEmpty()) {
    if (showAll || history.size() <= collapsedCount) return history;
    return history.mid(0, collapsedCount);
  }
  const QString needle = Text::toLower(query);
  QList<DictationRecord> matches;
  for (const DictationRecord& record : history)
    if (Text::toLower(record.text).contains(needle) || Text::toLower(record.appName).contains(needle))
      matches.append(record);
  return matches;
}

QString HistoryPane::historySummary(const QList<DictationRecord>& history, bool historyEnabled) {
  if (history.isEmpty()) return QStringLiteral("Nothing saved");
  const qsizetype count = history.size();
  return QString::number(count) + (count == 1 ? QStringLiteral(" dictation") : QStringLiteral(" dictations")) +
         (historyEnabled ? QStringLiteral(" saved on this computer")
                         : QStringLiteral(" saved \u00B7 recording paused"));
}

QList<HistoryRow*> HistoryPane::rows() const { return shown_; }
QAbstractButton* HistoryPane::clearSearchButton() const { return clearSearch_; }
QAbstractButton* HistoryPane::expandButton() const { return expand_; }
QAbstractButton* HistoryPane::clearButton() const { return clear_; }
QAbstractButton* HistoryPane::cancelButton() const { return cancel_; }
QAbstractButton* HistoryPane::deleteAllButton() const { return deleteAll_; }
QLabel* HistoryPane::summaryLabel() const { return summary_; }
QLabel* HistoryPane::confirmationLabel() const { return confirmation_; }

void HistoryPane::showEmptyState(const QString& icon, const QString& title, const QString& message) {
  const QString key = icon + QChar(0) + title + QChar(0) + message;
  if (empty_ && key == emptyKey_) return;
  if (empty_) {
    empty_->hide();
    empty_->deleteLater();
  }
  emptyKey_ = key;
  empty_ = new SettingsEmptyState(icon, title, message, list_);
  listLayout_->addWidget(empty_);
  empty_->show();
}

void HistoryPane::refreshList() {
  clearSearch_->setVisible(!search_.isEmpty());
  const QList<DictationRecord>& history = model_.history();

  // Rows of records that left the history go; their buttons may be the ones being clicked now.
  QSet<QUuid> kept;
  for (const DictationRecord& record : history) kept.insert(record.id);
  for (auto it = rowCache_.begin(); it != rowCache_.end();) {
    if (!kept.contains(it.key())) {
      it.value()->hide();
      it.value()->deleteLater();
      it = rowCache_.erase(it);
    } else {
      ++it;
    }
  }

  // Showing a widget inside a shown window lays out every ancestor at once: the list is hidden
  // while its rows are put back, so that the window is laid out once, not once per row.
  QPointer<QWidget> focused = list_->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
  const bool listShown = !list_->isHidden();
  list_->hide();
  const auto showList = qScopeGuard([this, listShown, focused] {
    if (!listShown) return;
    list_->show();
    if (focused && focused->isVisible()) focused->setFocus();
  });
  while (QLayoutItem* item = listLayout_->takeAt(0)) delete item;
  for (HistoryRow* row : std::as_const(shown_)) row->hide();
  for (SettingsDivider* divider : std::as_const(dividers_)) divider->hide();
  shown_.clear();

  if (history.isEmpty()) {
    showEmptyState(QStringLiteral("clock"), QStringLiteral("No dictations yet"),
                   QStringLiteral("Finished dictations will appear here."));
    return;
  }
  const QList<DictationRecord> records = filtered();
  if (records.isEmpty()) {
    showEmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("No matches"),
                   QStringLiteral("Nothing matches \u201C") + Text::trimmed(search_) + QStringLiteral("\u201D."));
    return;
  }
  if (empty_) {
    empty_->hide();
    empty_->deleteLater();
    empty_ = nullptr;
  }

  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (qsizetype i = 0; i < records.size(); ++i) {
    const DictationRecord& record = records[i];
    HistoryRow* row = rowCache_.value(record.id);
    if (row && row->record() != record) {
      row->hide();
      row->deleteLater();
      row = nullptr;
    }
    const bool fresh = !row;
    if (fresh) {
      row = new HistoryRow(
          record, [this, record] { copy(record); }, [this, record] { model_.deleteHistory(record); }, list_);
      rowCache_.insert(record.id, row);
    }
    if (i > 0) {
      if (dividers_.size() < i) dividers_.append(new SettingsDivider(list_));
      SettingsDivider* divider = dividers_[i - 1];
      listLayout_->addWidget(divider);
      divider->show();
    }
    row->updateCaption(now);
    listLayout_->addWidget(row);
    // Showing a row lays it out at once, at whatever width it has; a new row of a list that is
    // shown again below is shown with the list instead, laid out once at the list's width.
    if (!fresh || !listShown) row->show();
    shown_.append(row);
  }
}

void HistoryPane::refreshBottomBar() {
  const QList<DictationRecord>& history = model_.history();
  footer_->setVisible(!confirmClear_);
  confirmationBar_->setVisible(confirmClear_);
  summary_->setText(historySummary());
  const bool expandable = history.size() > collapsedCount && Text::trimmed(search_).isEmpty();
  expand_->setVisible(expandable);
  if (expandable) {
    expand_->setText(showAll_ ? QStringLiteral("Show less")
                              : QStringLiteral("Show %1 older").arg(history.size() - collapsedCount));
    expand_->updateGeometry();
  }
  clear_->setVisible(!history.isEmpty());
  confirmation_->setText(QStringLiteral("Delete all %1 dictations? This can\u2019t be undone.").arg(history.size()));
}

void HistoryPane::copy(const DictationRecord& record) {
  const auto& pasteboard = model_.platform().pasteboard;
  if (!pasteboard) return;
  pasteboard->clearContents();
  // A failed write is not reported.
  pasteboard->writeItems({PasteboardItem{{{Pasteboard::stringType(), record.text.toUtf8()}}}});
}

void HistoryPane::deleteAll() {
  model_.clearHistory();
  setConfirmClear(false);
  setShowAll(false);
}

void HistoryPane::animateListHeight(int from) {
  // The list grows or shrinks to its new height with a short ease-out; the rows are already
  // there, the list's clip follows.
  auto release = [list = list_] {
    list->setMinimumHeight(0);
    list->setMaximumHeight(QWIDGETSIZE_MAX);
  };
  if (listAnimation_) {
    listAnimation_->stop();
    release();
  }
  const int to = list_->layout()->totalHeightForWidth(list_->width());
  if (from <= 0 || to == from) return;
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(150);
  animation->setEasingCurve(QEasingCurve::OutQuad);
  animation->setStartValue(from);
  animation->setEndValue(to);
  connect(animation, &QVariantAnimation::valueChanged, list_,
          [list = list_](const QVariant& value) { list->setFixedHeight(value.toInt()); });
  connect(animation, &QVariantAnimation::finished, list_, release);
  listAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}
