#pragma once
// The stand-in of a pane that has no content yet: only its header, with the pane's own title and
// subtitle, so the window lists, searches and selects it like any other.
#include <QString>
#include <QWidget>

#include "app/SettingsPane.h"

class SettingsPaneHeader;

class SettingsPanePlaceholder final : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsPanePlaceholder(SettingsPane pane, QWidget* parent = nullptr);
  SettingsPane pane() const { return pane_; }
  SettingsPaneHeader* header() const { return header_; }

  // The subtitle of the pane's header.
  static QString subtitle(SettingsPane pane);

 private:
  SettingsPane pane_;
  SettingsPaneHeader* header_;
};
