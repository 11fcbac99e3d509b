#include "settings/SettingsPanePlaceholder.h"

#include <QVBoxLayout>

#include "settings/SettingsContainers.h"

SettingsPanePlaceholder::SettingsPanePlaceholder(SettingsPane pane, QWidget* parent)
    : QWidget(parent),
      pane_(pane),
      header_(new SettingsPaneHeader(SettingsPanes::title(pane), subtitle(pane), nullptr, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addStretch(1);
}

QString SettingsPanePlaceholder::subtitle(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::overview: return QStringLiteral("Choose how Lorvane listens, cleans up, and types.");
    case SettingsPane::activation: return QStringLiteral("Choose the keys that start and stop dictation.");
    case SettingsPane::transcription:
      return QStringLiteral("Language, cleanup, and how text adapts to the app you\u2019re in.");
    case SettingsPane::personalization:
      return QStringLiteral("Teach the recognizer your names, jargon, and preferred spellings.");
    case SettingsPane::ai:
      return QStringLiteral(
          "One provider powers transcription, polish, generation, rewrites and connection tests. Use Apple "
          "Intelligence, your own API key, or a local model.");
    case SettingsPane::output:
      return QStringLiteral("Where the text goes, how it gets there, and what you see while talking.");
    case SettingsPane::history:
      return QStringLiteral("Dictations saved on this computer so you can recover them after the overlay fades.");
    case SettingsPane::permissions: return QStringLiteral("Lorvane needs the microphone and Accessibility to work.");
    case SettingsPane::privacy: return QStringLiteral("What is stored locally, and what leaves your computer.");
  }
  return {};
}
