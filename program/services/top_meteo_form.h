// The weather manager window: the account frame of one provider with
// "Close" and "Reload". Modal; loads started from it go on after it closes.
#pragma once

#include <QDialog>

#include "services/top_meteo_frame.h"

class QPushButton;

class TTopMeteoForm : public QDialog {
  Q_OBJECT
 public:
  // provider: 0 TopMeteo, 1 SkySight.
  TTopMeteoForm(TWxFrameEnv env, int provider, QWidget* parent = nullptr);

  int GetProvider() const noexcept { return FFrame->GetProvider(); }
  TFrameTopMeteo* Frame() const noexcept { return FFrame; }
  QPushButton* ReloadButton() const noexcept { return FButtonRecalc; }

  // "Reload": the forecast tiles go and a new load of the provider starts
  // (a running one is not waited for).
  void ButtonRecalcClick();

 private:
  TWxFrameEnv FEnv;
  TFrameTopMeteo* FFrame = nullptr;
  QPushButton* FButtonClose = nullptr;
  QPushButton* FButtonRecalc = nullptr;
};
