#include "shell/UpdateWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(const QString& version, QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Check for Updates"));
  setAttribute(Qt::WA_DeleteOnClose);

  auto* heading = new QLabel(QStringLiteral("Lorvane %1").arg(version), this);
  QFont font = heading->font();
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);

  auto* body = new QLabel(QStringLiteral("This copy of Lorvane has no update feed, so it cannot look for a newer "
                                         "version itself. To update, get the newer source and run “make run” in its "
                                         "folder again."),
                          this);
  body->setWordWrap(true);
  body->setFixedWidth(320);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 14);
  layout->setSpacing(8);
  layout->addWidget(heading);
  layout->addWidget(body);
  layout->addSpacing(6);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

NoFeedUpdater::NoFeedUpdater(QString version) : version_(std::move(version)) {}

NoFeedUpdater::~NoFeedUpdater() { delete window_.data(); }

void NoFeedUpdater::checkForUpdates() {
  if (!window_) window_ = new UpdateWindow(version_);
  window_->show();
  window_->raise();
  window_->activateWindow();
}
