// The frame of the competition dialogs in which the warning thresholds of
// the flight evaluation are set, in the user's units.
#pragma once

#include <QGroupBox>

#include "competition/cn_warnings.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TFrameCnWarning : public QGroupBox {
  Q_OBJECT
 public:
  explicit TFrameCnWarning(QWidget* parent = nullptr);

  // Copies the thresholds into the frame's own set and shows them.
  void LoadWarnings(const TCnWarnings& warnings);
  // Reads the controls into the frame's own set (unreadable text keeps the
  // value before) and returns it; the caller copies it.
  const TCnWarnings& SaveWarnings();

  QLineEdit* EditMaxAlt = nullptr;
  QSpinBox* SpinHighEnl = nullptr;
  QLineEdit* EditMaxFin = nullptr;
  QLineEdit* EditMinFin = nullptr;
  QLineEdit* EditStartGsp = nullptr;
  QLineEdit* EditAltTimeout = nullptr;
  QLineEdit* EditFixRate = nullptr;
  QLineEdit* EditAltCorr = nullptr;
  QLineEdit* EditStartAlt = nullptr;
  QCheckBox* CheckAs = nullptr;
  QCheckBox* CheckVal = nullptr;

 private:
  void Show();
  TCnWarnings FWarnings;
};
