#pragma once
// The overlay for model tests: records every show() and hide() in order, and the model it
// was last shown for (weakly, as the real overlay keeps it).
#include <QPointer>
#include <QStringList>

#include "core/model/AppModel.h"
#include "core/model/HUDPresenter.h"

class FakeHUDPresenter final : public HUDPresenter {
 public:
  void show(AppModel& model) override {
    calls << QStringLiteral("show");
    shownModel = &model;
    ++shows;
  }
  void hide() override {
    calls << QStringLiteral("hide");
    ++hides;
  }

  QStringList calls;
  QPointer<AppModel> shownModel;
  int shows = 0;
  int hides = 0;
};
