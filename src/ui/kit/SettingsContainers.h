#pragma once
// The blocks settings panes and onboarding steps are built from: a framed card, a captioned
// group, a pane header, a card row, a divider, a note and an empty-list message. They hold no
// value of their own; every colour is resolved when they paint.
#include <QLabel>
#include <QMargins>
#include <QWidget>

#include <initializer_list>
#include <optional>

#include "ui/kit/SettingsTheme.h"

class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class SettingsStatusPill;

// The measures the settings panes and onboarding steps share, in device-independent pixels.
namespace SettingsMetrics {
// A card's border line, and the corner radius of the line's centre, half a line inside the
// card's edge. What fills the card inside the line is clipped a half line tighter still.
inline constexpr qreal cardBorder = 1;
inline constexpr qreal cardRadius = 9.5;
// At the sides of a card's content that is not a row: a section, a bar, a list entry.
inline constexpr int blockInset = 14;
// Around a card section that stacks a heading over its own controls, and between its parts.
inline constexpr QMargins sectionPadding{blockInset, 14, blockInset, 14};
inline constexpr int sectionSpacing = 10;

// Around a card row's content; between its parts (leading, texts, trailing), and at least this
// between its texts and its trailing control.
inline constexpr QMargins rowPadding{13, 10, 13, 10};
inline constexpr int rowSpacing = 11;
inline constexpr int rowControlGap = 10;
// Between a title and the detail line under it.
inline constexpr int titleDetailSpacing = 2;
// Between controls side by side: a field and its buttons, a pill and its button.
inline constexpr int controlSpacing = 7;

// Between a group's caption and its card, and the caption's indent from the card's edge.
inline constexpr int captionSpacing = 7;
inline constexpr int captionIndent = 2;

// Between the groups of a pane, and of a pane with many short groups.
inline constexpr int paneSpacing = 17;
inline constexpr int compactPaneSpacing = 14;
// What a pane with compact spacing adds below its header and above its closing note, which
// stand apart from the groups between them.
inline constexpr int compactSetOff = 2;
}  // namespace SettingsMetrics

// A plain-text label in one of the desktop's label styles.
class SettingsText final : public QLabel {
  Q_OBJECT

 public:
  enum class Style { primary, secondary, tertiary };
  SettingsText(const QString& text, qreal size, QFont::Weight weight, Style style, QWidget* parent = nullptr);
  // A text that wraps, at the full height its width needs: never cut.
  static SettingsText* wrapping(const QString& text, qreal size, QFont::Weight weight, Style style,
                                QWidget* parent = nullptr);
  Style textStyle() const { return style_; }
  QColor textColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style style_;
};

// A label style's colour in a palette.
QColor styleColor(SettingsText::Style style, const QPalette& palette);

// The title of a card row.
SettingsText* settingsRowTitle(const QString& title, QWidget* parent);

// A column or a row of widgets set on owner (none: a layout to nest), with its spacing and
// margins.
QVBoxLayout* settingsColumn(QWidget* owner, int spacing = 0, QMargins margins = {});
QHBoxLayout* settingsRow(QWidget* owner, int spacing = 0, QMargins margins = {});

class SettingsPaneHeader;
// A pane's column, its header on top, held at the top of the pane; the pane adds its groups.
QVBoxLayout* settingsPaneColumn(QWidget* pane, SettingsPaneHeader* header,
                                int spacing = SettingsMetrics::paneSpacing);

// A caption over a smaller secondary line: the heading of a card section.
QLayout* settingsSectionHeading(const QString& title, const QString& subtitle, QWidget* parent);

// A title over its detail line (none: the title alone), as a column to nest in a row.
QVBoxLayout* settingsTitleColumn(QWidget* title, QWidget* detail = nullptr);

// Controls side by side, centred on one line, as one widget: the trailing end of a row.
QWidget* settingsControls(std::initializer_list<QWidget*> controls);

// A monochrome symbol as a widget of a font size, in a label style or a palette colour.
class SettingsSymbol final : public QWidget {
  Q_OBJECT

 public:
  SettingsSymbol(QString name, qreal size, SettingsText::Style style, QWidget* parent = nullptr);
  SettingsSymbol(QString name, qreal size, SettingsColor tint, QWidget* parent = nullptr);
  QString name() const { return name_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  qreal size_;
  SettingsText::Style style_ = SettingsText::Style::primary;
  std::optional<SettingsColor> tint_;
};

class SettingsCard final : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsCard(QWidget* parent = nullptr);
  // Content stacks top to bottom, at the leading edge, without padding of the card's own.
  void addWidget(QWidget* widget);
  QVBoxLayout* contentLayout() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
};

class SettingsNote final : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsNote(const QString& text, const QString& icon = QStringLiteral("info.circle"),
                        QWidget* parent = nullptr);
  SettingsSymbol* symbol() const { return symbol_; }
  SettingsText* label() const { return label_; }

 private:
  SettingsSymbol* symbol_;
  SettingsText* label_;
};

class SettingsGroup final : public QWidget {
  Q_OBJECT

 public:
  // icon names the group's symbol; the caption shows the label alone.
  SettingsGroup(const QString& label, QString icon, std::optional<QString> note = std::nullopt,
                QWidget* parent = nullptr);
  SettingsCard* card() const { return card_; }
  SettingsText* caption() const { return caption_; }
  SettingsNote* note() const { return note_; }
  QString icon() const { return icon_; }

 private:
  QString icon_;
  SettingsText* caption_;
  SettingsCard* card_;
  SettingsNote* note_ = nullptr;
};

class SettingsPaneHeader final : public QWidget {
  Q_OBJECT

 public:
  // The header takes ownership of the pill.
  SettingsPaneHeader(const QString& title, const QString& subtitle, SettingsStatusPill* pill = nullptr,
                     QWidget* parent = nullptr);
  SettingsText* title() const { return title_; }
  SettingsText* subtitle() const { return subtitle_; }
  SettingsStatusPill* pill() const { return pill_; }

 private:
  SettingsText* title_;
  SettingsText* subtitle_;
  SettingsStatusPill* pill_;
};

class SettingsRow final : public QWidget {
  Q_OBJECT

 public:
  // The row takes ownership of leading and trailing; either may be null.
  SettingsRow(const QString& title, std::optional<QString> subtitle, QWidget* leading, QWidget* trailing,
              QWidget* parent = nullptr);
  SettingsText* title() const { return title_; }
  SettingsText* subtitle() const { return subtitle_; }

 private:
  SettingsText* title_;
  SettingsText* subtitle_ = nullptr;
};

class SettingsDivider final : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsDivider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class SettingsEmptyState final : public QWidget {
  Q_OBJECT

 public:
  SettingsEmptyState(const QString& icon, const QString& title, const QString& message, QWidget* parent = nullptr);
};
