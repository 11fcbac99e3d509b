#pragma once
// The settings window once onboarding is done: a sidebar with the app's identity, a search
// field, the panes by section and a status footer; beside it a scrolling area with the one
// selected pane. The view keeps the selection, the search text and the field's focus; all else
// it shows comes from the model.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>

#include "core/model/SettingsPane.h"
#include "ui/kit/SettingsTheme.h"

class AppModel;
class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QShortcut;
class SettingsDot;
class SettingsText;

namespace SettingsViewParts {
class NavItem;
class SearchBox;
}  // namespace SettingsViewParts

class SettingsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize fixedSize{942, 704};
  static constexpr int sidebarWidth = 216;
  static constexpr int detailWidth = 725;
  // The detail area's padding on either side of the pane.
  static constexpr int detailInset = 28;
  // The pane's column: the detail area less its padding.
  static constexpr int paneWidth = detailWidth - 2 * detailInset;
  static constexpr int iconSide = 34;

  explicit SettingsView(AppModel& model, QWidget* parent = nullptr);
  ~SettingsView() override;

  SettingsPane selectedPane() const { return selectedPane_; }
  // Every route to another pane goes here: a sidebar item and a pane's navigate, animated, and a
  // request, at once. The pane already selected changes nothing.
  void setSelectedPane(SettingsPane pane, bool animated = false);
  QString search() const;
  void setSearch(const QString& search);
  bool searchFocused() const;
  void setSearchFocused(bool focused);
  bool hasSearchResults() const;

  // The window icon, else the "AppIcon" resource, else the brand mark, at 34 × 34.
  QImage appIcon() const;
  QString aiBadgeText() const;
  QString footerText() const;
  SettingsColor footerTone() const;
  // The application's version; "0.1" when it has none.
  static QString version();
  // Selects the requested pane, if any, and clears the request.
  void applyRequestedPane();

  // The parts tests and screenshots look at.
  QWidget* pane() const { return pane_; }
  QLineEdit* searchField() const;
  QAbstractButton* clearButton() const;
  QWidget* searchHint() const;
  QAbstractButton* navItem(SettingsPane pane) const;
  QWidget* section(SettingsPanes::Group group) const;
  SettingsText* emptyResult() const { return emptyResult_; }
  SettingsText* footerLabel() const { return footerLabel_; }
  SettingsText* versionLabel() const { return versionLabel_; }
  QWidget* sidebarList() const;
  QScrollArea* detailArea() const { return detail_; }
  QScrollBar* detailScrollBar() const { return detailBar_; }
  QWidget* topAnchor() const { return anchor_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildSidebar();
  QWidget* buildHeader();
  QWidget* buildList();
  QWidget* buildFooter();
  QWidget* buildDetail();
  void showPane();
  void applySearch();
  void updateStatus();
  void placeDetailBar();

  AppModel& model_;
  SettingsPane selectedPane_ = SettingsPane::overview;

  SettingsViewParts::SearchBox* searchBox_ = nullptr;
  QScrollArea* list_ = nullptr;
  std::array<QWidget*, SettingsPanes::allGroups.size()> sections_{};
  std::array<SettingsViewParts::NavItem*, SettingsPanes::allCases.size()> items_{};
  SettingsText* emptyResult_ = nullptr;
  SettingsDot* footerDot_ = nullptr;
  SettingsText* footerLabel_ = nullptr;
  SettingsText* versionLabel_ = nullptr;
  QScrollArea* detail_ = nullptr;
  QScrollBar* detailBar_ = nullptr;
  QWidget* anchor_ = nullptr;
  QWidget* paneHolder_ = nullptr;
  QPointer<QWidget> pane_;
  QShortcut* focusSearch_ = nullptr;
};
