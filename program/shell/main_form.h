#pragma once

#include <QMainWindow>

class QMdiArea;

// The main window: the hub of the program. Documents (flights, maps,
// competitions) open as sub-windows of its MDI area.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  QMdiArea* mdiArea() const noexcept { return FMdiArea; }

 private:
  void createMenus();

  QMdiArea* FMdiArea = nullptr;
};
