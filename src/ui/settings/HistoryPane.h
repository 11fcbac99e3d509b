#pragma once
// The settings pane of the dictation history: the switch that keeps it, a search over text and
// application names, the newest eight entries (or all of them), copy and delete per entry, and
// deleting everything after an inline confirmation. It only reads the model's history and calls
// its history operations.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

#include "core/model/DictationRecord.h"

class AppModel;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QVariantAnimation;
class SettingsButton;
class SettingsDivider;
class SettingsEmptyState;
class SettingsText;

// One entry of the list: the application's monogram, the text (two lines at most), the
// application and how long ago, and copy and delete buttons that show while the pointer is
// over the row. They keep their place while hidden, so the row never moves.
class HistoryRow final : public QWidget {
  Q_OBJECT

 public:
  HistoryRow(DictationRecord record, std::function<void()> onCopy, std::function<void()> onDelete,
             QWidget* parent = nullptr);

  const DictationRecord& record() const { return record_; }
  bool hovering() const { return hovering_; }
  QAbstractButton* copyButton() const { return copy_; }
  QAbstractButton* deleteButton() const { return delete_; }
  QLabel* textLabel() const { return text_; }
  QLabel* caption() const { return caption_; }
  QString monogram() const;
  // The application, " · " and the record's date said relative to now.
  void updateCaption(const QDateTime& now);

  // The first user-perceived character of the trimmed name, upper-cased; "?" when nothing is left.
  static QString initial(const QString& appName);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);

  DictationRecord record_;
  bool hovering_ = false;
  QWidget* monogram_;
  QLabel* text_;
  QLabel* caption_;
  QAbstractButton* copy_;
  QAbstractButton* delete_;
};

class HistoryPane final : public QWidget {
  Q_OBJECT

 public:
  // The list shows this many entries until it is expanded.
  static constexpr int collapsedCount = 8;

  explicit HistoryPane(AppModel& model, QWidget* parent = nullptr);

  QString search() const { return search_; }
  void setSearch(const QString& search);
  bool showAll() const { return showAll_; }
  void setShowAll(bool showAll);
  bool confirmClear() const { return confirmClear_; }
  void setConfirmClear(bool confirmClear);

  // The entries listed now, in the history's order (newest first).
  QList<DictationRecord> filtered() const;
  QString historySummary() const;
  // Both rules over given values: an untrimmed query, the expansion and the history switch.
  static QList<DictationRecord> filtered(const QList<DictationRecord>& history, const QString& search, bool showAll);
  static QString historySummary(const QList<DictationRecord>& history, bool historyEnabled);

  // What the pane shows, for its tests.
  QList<HistoryRow*> rows() const;
  QLineEdit* searchField() const { return searchField_; }
  QAbstractButton* clearSearchButton() const;
  SettingsEmptyState* emptyState() const { return empty_; }
  QAbstractButton* expandButton() const;
  QAbstractButton* clearButton() const;
  QAbstractButton* cancelButton() const;
  QAbstractButton* deleteAllButton() const;
  QLabel* summaryLabel() const;
  QLabel* confirmationLabel() const;
  QWidget* footer() const { return footer_; }
  QWidget* confirmationBar() const { return confirmationBar_; }

 private:
  QWidget* buildSearchBar();
  QWidget* buildFooter();
  QWidget* buildConfirmationBar();
  void refreshList();
  void refreshBottomBar();
  void showEmptyState(const QString& icon, const QString& title, const QString& message);
  void copy(const DictationRecord& record);
  void deleteAll();
  void animateListHeight(int from);

  AppModel& model_;
  QString search_;
  bool showAll_ = false;
  bool confirmClear_ = false;

  QLineEdit* searchField_ = nullptr;
  QAbstractButton* clearSearch_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  SettingsEmptyState* empty_ = nullptr;
  QString emptyKey_;
  // Rows of records still in the history, kept across searches; shown ones are in shown_.
  QHash<QUuid, HistoryRow*> rowCache_;
  QList<HistoryRow*> shown_;
  QList<SettingsDivider*> dividers_;
  QWidget* footer_ = nullptr;
  SettingsText* summary_ = nullptr;
  SettingsButton* expand_ = nullptr;
  SettingsButton* clear_ = nullptr;
  QWidget* confirmationBar_ = nullptr;
  SettingsText* confirmation_ = nullptr;
  SettingsButton* cancel_ = nullptr;
  SettingsButton* deleteAll_ = nullptr;
  QPointer<QVariantAnimation> listAnimation_;
};
