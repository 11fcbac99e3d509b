#pragma once
// The Output settings pane: whether a finished dictation is typed into the frontmost app and
// whether it may bypass the clipboard, a note and a diagram of the insertion paths those two
// switches leave, and the overlay's style as two illustrated tiles with a preview. Every
// control writes the model and saves at once; the pane keeps no state of its own.
#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "core/model/AppModelTypes.h"

class AppModel;
class QGraphicsOpacityEffect;
class QPushButton;
class SettingsIconTile;
class SettingsNote;
class SettingsOverlayThumbnail;
class SettingsToggle;

// One insertion path of the diagram, tinted while the switches use it and faded otherwise.
class OutputPipelineNode final : public QWidget {
  Q_OBJECT

 public:
  OutputPipelineNode(const QString& title, const QString& subtitle, const QString& icon, bool active,
                     QWidget* parent = nullptr);
  QString title() const { return title_; }
  bool isActive() const { return active_; }
  void setActive(bool active);
  qreal opacity() const;
  SettingsIconTile* iconTile() const { return tile_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyState();

  QString title_;
  bool active_;
  SettingsIconTile* tile_;
  QGraphicsOpacityEffect* fade_;
};

// A style's miniature with its name and description; a click chooses the style.
class OutputOverlayTile final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit OutputOverlayTile(OverlayStyle style, QWidget* parent = nullptr);
  OverlayStyle style() const { return style_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  SettingsOverlayThumbnail* thumbnail() const { return thumbnail_; }
  QWidget* checkmark() const { return checkmark_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OverlayStyle style_;
  bool selected_ = false;
  SettingsOverlayThumbnail* thumbnail_;
  QWidget* checkmark_;
};

class OutputPane final : public QWidget {
  Q_OBJECT

 public:
  explicit OutputPane(AppModel& model, QWidget* parent = nullptr);

  // The note under the insertion switches, for their current values.
  QString insertionNote() const;

  SettingsToggle* autoInsertToggle() const { return autoInsert_; }
  SettingsToggle* directInsertionToggle() const { return directInsertion_; }
  SettingsNote* insertionNoteView() const { return note_; }
  const QList<OutputPipelineNode*>& pipelineNodes() const { return nodes_; }
  QPushButton* previewButton() const { return preview_; }
  OutputOverlayTile* overlayTile(OverlayStyle style) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* pipeline();
  OutputPipelineNode* pipelineNode(const QString& title, const QString& subtitle, const QString& icon, bool active);
  OutputOverlayTile* makeOverlayTile(OverlayStyle style);
  void chooseStyle(OverlayStyle style);
  // The note, the diagram and the tiles follow the model.
  void refresh();
  void refreshPreviewIcon();

  AppModel& model_;
  SettingsToggle* autoInsert_ = nullptr;
  SettingsToggle* directInsertion_ = nullptr;
  SettingsNote* note_ = nullptr;
  QList<OutputPipelineNode*> nodes_;
  QPushButton* preview_ = nullptr;
  QList<OutputOverlayTile*> tiles_;
};
