// "Polar list": picks one polar of the program's list.
#pragma once

#include <QDialog>

class TFrmPolarList;
class TPolar;
class TPolarList;

class TPolarSel : public QDialog {
  Q_OBJECT
 public:
  // list: the program's polar list (not owned), sorted by name on binding.
  explicit TPolarSel(TPolarList* list, QWidget* parent = nullptr);
  // The polar of the selected row; nullptr when none is selected.
  TPolar* GetSelectedPolar() const;
 private:
  TFrmPolarList* FFrame = nullptr;
};
