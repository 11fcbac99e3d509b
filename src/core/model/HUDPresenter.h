#pragma once
// The model's seam to the floating overlay. The model owns exactly one presenter for its whole
// life; the overlay's controller implements it in the UI library, a fake records calls in tests.
// Both calls return at once, never fail, and may come in any order; no window exists before the
// first show().
class AppModel;

class HUDPresenter {
 public:
  virtual ~HUDPresenter() = default;
  // Shows the overlay for the model's live state and follows it until hide(); the presenter
  // keeps the model weakly (QPointer), never owning it.
  virtual void show(AppModel& model) = 0;
  virtual void hide() = 0;
};
