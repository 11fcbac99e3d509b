#pragma once
// The Personalization settings pane: the vocabulary as removable chips with a field to add a
// word, and the word replacements as rows edited in place with a row to add one. New words and
// pairs are typed into entry fields first and committed with Add (a word also with Return);
// an edit of an existing row goes straight into the model and is saved at every keystroke.
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QWidget>

#include "core/pipeline/Personalization.h"

class AppModel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class SettingsCountBadge;
class SettingsField;
class SettingsText;

// Reads and writes the entry at one position of the model's word replacements, looking the
// list up afresh each time. Outside the list it reads a blank entry with a new id and writes
// nothing. Like the views, it relies on the model outliving it.
class ReplacementBinding {
 public:
  ReplacementBinding(AppModel& model, qsizetype position) : model_(&model), position_(position) {}
  qsizetype position() const { return position_; }
  WordReplacement read() const;
  void write(const WordReplacement& entry) const;

 private:
  AppModel* model_;
  qsizetype position_;
};

// One vocabulary word with its remove button; a word too long for the row is shortened in
// its middle.
class VocabularyChip final : public QWidget {
  Q_OBJECT

 public:
  VocabularyChip(const QString& word, QWidget* parent = nullptr);
  QString word() const { return word_; }
  QAbstractButton* removeButton() const { return remove_; }
  // The word as it fits the chip's current width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString word_;
  QWidget* label_;
  QAbstractButton* remove_;
};

// One word replacement, edited in place: the heard side, the written side and a remove button.
class ReplacementRow final : public QWidget {
  Q_OBJECT

 public:
  ReplacementRow(AppModel& model, ReplacementBinding binding, QWidget* parent = nullptr);
  QString id() const { return shown_.id; }
  const WordReplacement& shownEntry() const { return shown_; }
  ReplacementBinding binding() const { return binding_; }
  void setBinding(ReplacementBinding binding) { binding_ = binding; }
  // Shows the entry; a field already holding its text is left alone, so its cursor and focus
  // stay where they are.
  void display(const WordReplacement& entry);

  QLineEdit* heardField() const { return heard_; }
  QLineEdit* writtenField() const { return written_; }
  QAbstractButton* removeButton() const { return remove_; }

 private:
  AppModel& model_;
  ReplacementBinding binding_;
  WordReplacement shown_;
  QLineEdit* heard_;
  QLineEdit* written_;
  QAbstractButton* remove_;
};

class PersonalizationPane final : public QWidget {
  Q_OBJECT
  // The entries being typed: view state only, never saved.
  Q_PROPERTY(QString newVocabulary READ newVocabulary WRITE setNewVocabulary NOTIFY newVocabularyChanged)
  Q_PROPERTY(QString draftHeard READ draftHeard WRITE setDraftHeard NOTIFY draftHeardChanged)
  Q_PROPERTY(QString draftWritten READ draftWritten WRITE setDraftWritten NOTIFY draftWrittenChanged)

 public:
  explicit PersonalizationPane(AppModel& model, QWidget* parent = nullptr);

  QString newVocabulary() const { return newVocabulary_; }
  void setNewVocabulary(const QString& value);
  QString draftHeard() const { return draftHeard_; }
  void setDraftHeard(const QString& value);
  QString draftWritten() const { return draftWritten_; }
  void setDraftWritten(const QString& value);

  // Both sides of the pair being typed hold more than blanks.
  bool draftUsable() const;
  // Adds the typed word, trimmed, and empties the field; a blank field is left as it is.
  void submitVocabulary();
  // Adds the typed pair as typed; the fields empty only when the model took it.
  void submitReplacement();
  ReplacementBinding replacementBinding(qsizetype position) const { return {model_, position}; }

  SettingsCountBadge* vocabularyBadge() const { return badge_; }
  const QList<VocabularyChip*>& vocabularyChips() const { return chips_; }
  const QList<ReplacementRow*>& replacementRows() const { return rows_; }
  SettingsField* vocabularyField() const { return vocabularyField_; }
  SettingsField* heardDraftField() const { return heardField_; }
  SettingsField* writtenDraftField() const { return writtenField_; }
  QPushButton* addVocabularyButton() const { return addVocabulary_; }
  QPushButton* addReplacementButton() const { return addReplacement_; }
  SettingsText* vocabularyEmptyText() const { return vocabularyEmpty_; }
  SettingsText* replacementsEmptyText() const { return replacementsEmpty_; }
  QWidget* replacementList() const { return rowsBox_; }

 Q_SIGNALS:
  void newVocabularyChanged();
  void draftHeardChanged();
  void draftWrittenChanged();

 private:
  QWidget* vocabularySection();
  QWidget* replacementSection();
  VocabularyChip* vocabularyChip(const QString& word);
  ReplacementRow* replacementEditor(ReplacementBinding binding);
  // The lists follow the model; rows are matched to entries by id and kept.
  void refreshVocabulary();
  void refreshReplacements();
  void refreshButtons();

  AppModel& model_;
  QString newVocabulary_;
  QString draftHeard_;
  QString draftWritten_;

  SettingsCountBadge* badge_ = nullptr;
  SettingsText* vocabularyEmpty_ = nullptr;
  QWidget* chipsBox_ = nullptr;
  QList<VocabularyChip*> chips_;
  SettingsField* vocabularyField_ = nullptr;
  QPushButton* addVocabulary_ = nullptr;

  SettingsText* replacementsEmpty_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<ReplacementRow*> rows_;
  SettingsField* heardField_ = nullptr;
  SettingsField* writtenField_ = nullptr;
  QPushButton* addReplacement_ = nullptr;
};
