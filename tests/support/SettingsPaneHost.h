#pragma once
// A settings pane as the window shows it, for widget tests: in a column 669 wide on the window's
// background, in a light or a dark scheme, shown, and saved as a screenshot on request.
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/kit/SettingsTheme.h"

struct SettingsPaneHost {
  static constexpr int paneWidth = 669;

  explicit SettingsPaneHost(bool dark = false) {
    window.setPalette(palette(dark));
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // As in the settings window's scroll area: the pane gets the height its width needs, which
    // for wrapped texts is less than the sum of their unwrapped minimum heights.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    window.setFixedWidth(paneWidth);
  }

  static QPalette palette(bool dark) {
    QPalette p = QApplication::palette();
    const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10);
    p.setColor(QPalette::Window, SettingsTheme::color(SettingsColor::window, dark));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Button, dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xfd, 0xfd, 0xfd));
    p.setColor(QPalette::Base, dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xff, 0xff, 0xff));
    return p;
  }

  static QString scheme(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

  // Takes the pane, shows it at the column's width and the height it needs.
  template <typename Pane>
  Pane* show(Pane* pane) {
    window.layout()->addWidget(pane);
    window.show();
    fit();
    return pane;
  }

  // The height the pane needs now at the column's width.
  void fit() {
    QLayout* column = window.layout();
    column->activate();
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(paneWidth) : window.sizeHint().height();
    window.resize(paneWidth, std::max(1, height));
    column->activate();
  }

  // Saves build/default/screenshots/settings/<name>.png, with no focus ring on whichever control
  // took the focus first.
  bool screenshot(const QString& name) {
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
    QDir().mkpath(dir);
    fit();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    QCoreApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    return window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  QWidget window;
};
