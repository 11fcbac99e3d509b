#include "shell/LorvaneAppWindows.h"

#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/SettingsView.h"

namespace {

QVBoxLayout* fittingLayout(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return layout;
}

}  // namespace

AppViews AppViews::standard() {
  return AppViews{[](AppModel& model, std::function<void()> onFinish) -> QWidget* {
                    return new OnboardingView(model, std::move(onFinish));
                  },
                  [](AppModel& model) -> QWidget* { return new SettingsView(model); }};
}

AppWindow::AppWindow(const QString& id, const QString& title, QWidget* content) : QWidget(nullptr, Qt::Window) {
  setObjectName(id);
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  fittingLayout(this)->addWidget(content);
}

SettingsWindowContent::SettingsWindowContent(AppModel& model, AppViews views, QWidget* parent)
    : QWidget(parent), model_(model), views_(std::move(views)) {
  fittingLayout(this);
  connect(&model_, &AppModel::onboardingCompletedChanged, this, &SettingsWindowContent::showCurrentView);
  showCurrentView();
}

void SettingsWindowContent::showCurrentView() {
  const bool settings = model_.onboardingCompleted();
  if (view_ && settings == showsSettings_) return;
  if (view_) {
    // The change usually comes from inside the onboarding view's own finish: it is still on the
    // stack, so it goes once control is back in the event loop.
    layout()->removeWidget(view_);
    view_->hide();
    view_->deleteLater();
  }
  view_ = settings ? views_.settings(model_) : views_.onboarding(model_, {});
  showsSettings_ = settings;
  layout()->addWidget(view_);
}

OnboardingWindowContent::OnboardingWindowContent(AppModel& model, const AppViews& views,
                                                 std::function<void()> dismissWindow, QWidget* parent)
    : QWidget(parent) {
  view_ = views.onboarding(model, std::move(dismissWindow));
  fittingLayout(this)->addWidget(view_);
}
