#pragma once
// The AI pane: which provider serves every AI feature, its endpoint, model and API key, a
// connection test, the feature switches and provider transcription. Every control writes its
// model property at once and saves; only the key is typed into a draft and committed by Save.
// The key never leaves the key field and the keyring: no label, log line or preference.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/pipeline/AIProvider.h"
#include "ui/kit/SettingsControls.h"

class AppModel;
class QAbstractButton;
class QPushButton;
class SettingsField;
class SettingsGroup;
class SettingsPaneHeader;
class SettingsRow;
class SettingsText;

class AIPane final : public QWidget {
  Q_OBJECT
  // The key field's binding; never shown outside that field.
  Q_PROPERTY(QString keyDraft READ keyDraft WRITE setKeyDraft NOTIFY keyDraftChanged)

 public:
  explicit AIPane(AppModel& model, QWidget* parent = nullptr);
  ~AIPane() override;

  // ---- View state.
  const QString& keyDraft() const { return keyDraft_; }
  void setKeyDraft(const QString& draft);
  const QString& keyMessage() const { return keyMessage_; }
  const QString& testMessage() const { return testMessage_; }
  bool isTesting() const { return isTesting_; }
  bool showKey() const { return showKey_; }
  bool endpointFocused() const;

  // ---- What the pane shows, derived from the model and the view state.
  struct Pill {
    QString text;
    SettingsStatusPill::Tone tone;
    bool operator==(const Pill&) const = default;
  };
  Pill aiStatusPill() const;
  QString keyStatus() const;
  QString keyPlaceholder() const;
  QString testSubtitle() const;
  QString privacyNote() const;
  static QString providerName(AIProvider provider);
  static QString transcriptionPlaceholder(AIProvider provider);
  // The providers the menu offers while `current` is chosen: Apple Intelligence only while it
  // is the stored choice, since its model does not exist on this computer.
  static QList<AIProvider> offeredProviders(AIProvider current);

  // ---- The pane's actions, as its controls call them.
  void apply(AIProvider provider);
  void saveKey();
  void removeKey();
  void testConnection();

 Q_SIGNALS:
  void keyDraftChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildFeatures();
  QWidget* buildProvider();
  QWidget* buildAppleBlock();
  QWidget* buildKeyBlock();
  QWidget* buildTranscription();
  void connectModel();
  // A change of what a test would be made with: provider, endpoint, model or key.
  void setupChanged(bool save);
  void saveUnlessSwitching();
  void finishTest(const QString& outcome, quint64 setup);
  bool onDeviceModelAvailable() const;
  void refresh();

  AppModel& model_;

  QString keyDraft_;
  QString keyMessage_;
  QString testMessage_;
  bool isTesting_ = false;
  bool showKey_ = false;

  // Counts changes of the setup a test runs with; an answer started under an older count
  // describes a setup that is gone.
  quint64 setup_ = 0;
  // While the pane's own provider choice runs: the model saves that switch itself.
  bool switching_ = false;

  SettingsPaneHeader* header_ = nullptr;
  SettingsStatusPill* headerPill_ = nullptr;
  QWidget* triggerDivider_ = nullptr;
  QWidget* triggerRow_ = nullptr;
  SettingsMenu* providerMenu_ = nullptr;
  QWidget* appleBlock_ = nullptr;
  SettingsText* appleAvailability_ = nullptr;
  SettingsStatusPill* applePill_ = nullptr;
  QList<QWidget*> remoteControls_;
  SettingsField* endpointField_ = nullptr;
  SettingsField* keyField_ = nullptr;
  SettingsText* keyStatusText_ = nullptr;
  QAbstractButton* showKeyButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  SettingsRow* connectionRow_ = nullptr;
  QWidget* spinner_ = nullptr;
  QPushButton* testButton_ = nullptr;
  SettingsGroup* transcriptionGroup_ = nullptr;
  SettingsRow* transcriptionSwitchRow_ = nullptr;
  QWidget* transcriptionModelDivider_ = nullptr;
  QWidget* transcriptionModelRow_ = nullptr;
  SettingsField* transcriptionModelField_ = nullptr;
  SettingsText* ollamaText_ = nullptr;
  SettingsText* privacyText_ = nullptr;
};
