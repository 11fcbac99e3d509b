#pragma once
// The small controls of the settings panes and onboarding steps: a status pill, a count badge, a
// dot, a tinted icon tile, a switch, a segmented control and a text field. Each holds no value of
// its own: bound controls read and write a model property and follow its changes.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "ui/kit/SettingsBinding.h"
#include "ui/kit/SettingsTheme.h"

class QLabel;

class SettingsStatusPill final : public QWidget {
  Q_OBJECT

 public:
  enum class Tone { green, amber, accent, neutral };

  SettingsStatusPill(QString text, Tone tone, QWidget* parent = nullptr);
  QString text() const;
  Tone tone() const { return tone_; }
  void setText(const QString& text);
  void setTone(Tone tone);
  // The dot's and the text's colour in this widget's palette.
  QColor toneColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The text is a label of its own, so that it is read out like any other text.
  QLabel* label_;
  Tone tone_;
};

class SettingsCountBadge final : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsCountBadge(qint64 count, QWidget* parent = nullptr);
  qint64 count() const { return count_; }
  void setCount(qint64 count);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont digitsFont() const;
  qint64 count_;
};

// A filled circle `side` wide in a colour of the palette, resolved when it paints.
class SettingsDot final : public QWidget {
  Q_OBJECT

 public:
  SettingsDot(SettingsColor tone, int side, QWidget* parent = nullptr);
  SettingsColor tone() const { return tone_; }
  void setTone(SettingsColor tone) {
    tone_ = tone;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingsColor tone_;
};

class SettingsIconTile final : public QWidget {
  Q_OBJECT

 public:
  SettingsIconTile(QString symbol, QColor tint, int size = 28, QWidget* parent = nullptr);
  QColor tint() const { return tint_; }
  void setTint(QColor tint) {
    tint_ = tint;
    update();
  }
  qreal cornerRadius() const { return 0.3 * side_; }
  qreal symbolSize() const { return 0.48 * side_; }
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  QColor tint_;
  int side_;
};

// A painted switch bound to a Boolean property. onChange runs once for each change of the
// property while the switch is shown, after the property was written, whether the click came
// from here or the change from elsewhere; the value first displayed never triggers it.
class SettingsToggle final : public QAbstractButton {
  Q_OBJECT

 public:
  SettingsToggle(SettingsBinding isOn, std::function<void(bool)> onChange = {}, QWidget* parent = nullptr);
  bool isOn() const { return binding_.read().toBool(); }
  QSize sizeHint() const override { return {32, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private Q_SLOTS:
  void propertyChanged();

 private:
  SettingsBinding binding_;
  std::function<void(bool)> onChange_;
  bool shown_ = false;  // the value last displayed, once shown
};

// A row of equal segments, one per option; a click writes that option's value to the bound
// property, also when it is already selected. Its accessible description names the selected
// option, since the segments are painted rather than widgets of their own.
class SettingsSegmentedControl final : public QWidget {
  Q_OBJECT

 public:
  using Options = QList<QPair<QVariant, QString>>;
  SettingsSegmentedControl(Options options, SettingsBinding selection, QWidget* parent = nullptr);

  // The index of the option equal to the property's value; -1 when none is.
  int selectedIndex() const;
  const Options& options() const { return options_; }
  QRect segmentRect(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private Q_SLOTS:
  void propertyChanged();

 private:
  QFont titleFont() const;
  void describeSelection();

  Options options_;
  int pressed_ = -1;
  SettingsBinding selection_;
};

// A line edit draws its text and placeholder from its own palette: this gives it the label
// styles of the palette it inherits over a clear base. Called as it paints, so it follows a
// change of scheme.
void settingsFieldColours(QLineEdit* field);

// A line edit without frame or panel, in the label styles of the palette it inherits, at a
// font size of its own: the text line of a search bar.
class SettingsPlainLine final : public QLineEdit {
  Q_OBJECT

 public:
  SettingsPlainLine(const QString& placeholder, qreal pixels, QFont::Weight weight = QFont::Normal,
                    QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A symbol alone as a plain button, centred in its frame, in a colour resolved each time it
// paints; pressed, in its pressed colour when one is set. With the focus it shows the accent
// ring. `shown` tells whether it is drawn; hidden, it keeps its place and takes clicks.
class SettingsSymbolButton final : public QAbstractButton {
  Q_OBJECT

 public:
  using ColorOf = std::function<QColor(const QWidget*)>;
  // Unless given a fixed size, the button is the symbol's box with 2 points around it.
  SettingsSymbolButton(QString symbol, qreal size, ColorOf color, QWidget* parent = nullptr);
  QString symbol() const { return symbol_; }
  void setSymbol(const QString& symbol);
  void setPressedColor(ColorOf color) { pressedColor_ = std::move(color); }
  QSize sizeHint() const override;

  std::function<bool()> shown;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  qreal size_;
  ColorOf color_;
  ColorOf pressedColor_;
};

// A plain or masked text field bound to a text property; every keystroke writes it.
class SettingsField final : public QLineEdit {
  Q_OBJECT

 public:
  // width 0: as wide as the container offers.
  SettingsField(QString placeholder, SettingsBinding text, bool isSecure, int width = 0, QWidget* parent = nullptr);
  bool isSecure() const { return echoMode() == QLineEdit::Password; }
  void setSecure(bool secure);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private Q_SLOTS:
  void propertyChanged();

 private:
  SettingsBinding binding_;
};

// A pop-up menu of options, each carrying its raw value. The user's choice (`activated`, never
// a programmatic index change) writes the bound property, or goes to `choose` when given, for
// a menu whose choice is an operation; the closed menu follows the property's every change.
// `onChange` runs once per change of the property while the menu is shown, whoever made it,
// never for the value first displayed.
class SettingsMenu final : public QComboBox {
  Q_OBJECT

 public:
  using Options = QList<QPair<QVariant, QString>>;
  // width 0: the menu's ideal size, fixed.
  SettingsMenu(Options options, SettingsBinding selection, int width = 0, std::function<void()> onChange = {},
               std::function<void(const QVariant&)> choose = {}, QWidget* parent = nullptr);
  const Options& options() const { return options_; }
  // Replaces the items; the shown one follows the property, and no choice is made.
  void setOptions(Options options);
  // The option equal to the property's value; -1 when none is.
  int selectedIndex() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private Q_SLOTS:
  void propertyChanged();

 private:
  Options options_;
  SettingsBinding selection_;
  std::function<void()> onChange_;
  std::function<void(const QVariant&)> choose_;
  QVariant shown_;
};
