#pragma once
// A settings pane as the settings window shows it, for widget tests: in a column 669 wide on
// the window background, in the light or the dark scheme, and saved as a screenshot.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include "settings/SettingsTheme.h"

namespace PaneScreens {

inline constexpr int paneWidth = 669;

inline QPalette schemePalette(bool dark) {
  QPalette palette = QApplication::palette();
  if (!dark) {
    palette.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
    palette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Base, Qt::white);
    return palette;
  }
  palette.setColor(QPalette::Window, QColor(30, 30, 32));
  palette.setColor(QPalette::WindowText, QColor(236, 236, 238));
  palette.setColor(QPalette::Text, QColor(236, 236, 238));
  palette.setColor(QPalette::Base, QColor(40, 40, 42));
  return palette;
}

// The window's background behind the pane, painted from the palette like the settings view's.
class Host : public QWidget {
 public:
  explicit Host(bool dark = false) {
    setPalette(schemePalette(dark));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // As in the settings window's scroll area: the pane gets the height its width needs, which
    // for wrapped texts is less than the sum of their unwrapped minimum heights.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    setFixedWidth(paneWidth);
  }
  using QWidget::show;
  // Takes the pane, shows the host at the height the pane needs for its width.
  template <typename Pane>
  Pane* show(Pane* pane) {
    layout_->addWidget(pane);
    QWidget::show();
    fit();
    return pane;
  }
  void fit() {
    layout_->activate();
    resize(paneWidth, std::max(1, layout_->totalHeightForWidth(paneWidth)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), SettingsTheme::color(SettingsColor::window, this));
  }

 private:
  QVBoxLayout* layout_;
};

inline QString screenshotPath(const QString& pane, const QString& state, bool dark) {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
  QDir().mkpath(dir);
  const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
  return QStringLiteral("%1/%2-%3-%4.png").arg(dir, pane, state, scheme);
}

// Lays the host out at its content's height and saves it.
inline bool save(Host& host, const QString& pane, const QString& state, bool dark) {
  host.fit();
  QCoreApplication::processEvents();
  // No focus ring on whichever control took the focus first.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  return host.grab().save(screenshotPath(pane, state, dark));
}

}  // namespace PaneScreens
