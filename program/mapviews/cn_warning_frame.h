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

 private:
  void Show();
  TCnWarnings FWarnings;
  QLineEdit* FEditMaxAlt = nullptr;
  QSpinBox* FSpinHighEnl = nullptr;
  QLineEdit* FEditMaxFin = nullptr;
  QLineEdit* FEditMinFin = nullptr;
  QLineEdit* FEditStartGsp = nullptr;
  QLineEdit* FEditAltTimeout = nullptr;
  QLineEdit* FEditFixRate = nullptr;
  QLineEdit* FEditAltCorr = nullptr;
  QLineEdit* FEditStartAlt = nullptr;
  QCheckBox* FCheckAs = nullptr;
  QCheckBox* FCheckVal = nullptr;
};
