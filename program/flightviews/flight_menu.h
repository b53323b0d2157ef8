// "Select Flight": one flight out of a recorder file that stores several.
// The main window installs the chooser in the flight container, so every
// multi-flight file opened asks here.
#pragma once

#include <QDialog>
#include <vector>

#include "flights/flight_ui.h"

class QTreeWidget;
class QPushButton;

class TFlightMenu final : public QDialog {
  Q_OBJECT
 public:
  TFlightMenu(const std::vector<TListedFlight>& flights, QWidget* owner = nullptr);

  // The chosen line's flight number + 1; -1 while none was chosen (Cancel,
  // Escape, the close box).
  int Choice() const noexcept { return FChoice; }
  QTreeWidget* FltList() const noexcept { return FList; }
  QPushButton* OkBtn() const noexcept { return FOk; }
  QPushButton* CancelBtn() const noexcept { return FCancel; }

  // OK and the list's double click: with a row selected the dialog closes
  // with its choice; without one nothing happens.
  void OkBtnClick();
  void CancelBtnClick();

 private:
  QTreeWidget* FList;
  QPushButton* FOk;
  QPushButton* FCancel;
  int FChoice = -1;
};

// Shows TFlightMenu modally over the owner.
class TFlightMenuChooser final : public IFlightChooser {
 public:
  explicit TFlightMenuChooser(QWidget* owner) : FOwner(owner) {}
  int ChooseFlight(const QString& fileName, const std::vector<TListedFlight>& flights) override;

 private:
  QWidget* FOwner;
};
