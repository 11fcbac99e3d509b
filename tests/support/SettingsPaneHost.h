#pragma once
// A settings pane as the window shows it: in a column 669 wide on the window's background, in
// a light or a dark scheme, shown, and saved as a screenshot on request.
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "settings/SettingsTheme.h"

struct SettingsPaneHost {
  static constexpr int paneWidth = 669;

  explicit SettingsPaneHost(bool dark = false) {
    window.setPalette(palette(dark));
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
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

  // Takes the pane, shows it at the column's width and its own height.
  template <typename Pane>
  Pane* show(Pane* pane) {
    window.layout()->addWidget(pane);
    window.setFixedWidth(paneWidth);
    window.show();
    fit();
    return pane;
  }

  // The height the pane needs now at the column's width.
  void fit() {
    window.layout()->activate();
    const int height = window.layout()->hasHeightForWidth() ? window.layout()->heightForWidth(paneWidth)
                                                            : window.sizeHint().height();
    window.resize(paneWidth, height);
    window.layout()->activate();
  }

  // Saves build/default/screenshots/settings/<name>.png.
  bool screenshot(const QString& name) {
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
    QDir().mkpath(dir);
    fit();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    return window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  QWidget window;
};
