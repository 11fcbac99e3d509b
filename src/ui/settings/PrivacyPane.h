#pragma once
// The settings pane that says, for the current settings, what Lorvane keeps on this computer
// and what it sends away: the history, the capture file for reviewing cleanup, recorded audio,
// AI requests and the provider, and that there are no accounts or analytics. Its wording
// follows the model's AI state as it changes; the provider itself is changed in the AI pane.
#include <QWidget>

#include <functional>
#include <optional>

#include "core/model/SettingsPane.h"
#include "ui/kit/SettingsControls.h"

class AppModel;
class QAbstractButton;
class SettingsButton;
class SettingsGroup;
class SettingsRow;

class PrivacyPane final : public QWidget {
  Q_OBJECT

 public:
  PrivacyPane(AppModel& model, std::function<void(SettingsPane)> navigate, QWidget* parent = nullptr);

  // The texts of the current state.
  QString headerPillText() const;
  QString firstGroupLabel() const;
  QString secondGroupLabel() const;
  QString audioText() const;
  QString audioPillText() const;
  QString aiPillText() const;
  SettingsStatusPill::Tone aiPillTone() const;
  QString requestText() const;
  QString providerText() const;
  // None while the provider is not configured.
  std::optional<QString> providerPillText() const;
  // The provider as this pane names it.
  static QString providerName(AIProvider provider);

  SettingsStatusPill* headerPill() const { return headerPill_; }
  SettingsGroup* firstGroup() const { return first_; }
  SettingsGroup* secondGroup() const { return second_; }
  SettingsRow* captureRow() const { return captureRow_; }
  SettingsRow* audioRow() const { return audioRow_; }
  SettingsRow* requestRow() const { return requestRow_; }
  SettingsRow* providerRow() const { return providerRow_; }
  SettingsStatusPill* audioPill() const { return audioPill_; }
  SettingsStatusPill* aiPill() const { return aiPill_; }
  SettingsStatusPill* providerPill() const { return providerPill_; }
  QAbstractButton* revealButton() const;
  QAbstractButton* deleteButton() const;
  QAbstractButton* manageButton() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void refreshCaptureFile();

  AppModel& model_;
  std::function<void(SettingsPane)> navigate_;
  SettingsStatusPill* headerPill_;
  SettingsGroup* first_ = nullptr;
  SettingsGroup* second_ = nullptr;
  SettingsRow* captureRow_ = nullptr;
  SettingsRow* audioRow_ = nullptr;
  SettingsRow* requestRow_ = nullptr;
  SettingsRow* providerRow_ = nullptr;
  SettingsStatusPill* audioPill_ = nullptr;
  SettingsStatusPill* aiPill_ = nullptr;
  SettingsStatusPill* providerPill_ = nullptr;
  SettingsButton* reveal_ = nullptr;
  SettingsButton* delete_ = nullptr;
  SettingsButton* manage_ = nullptr;
};
