// "Polars": the editor of the program's polar list. Coefficients are typed
// or fitted through three measured points; the plot shows the polar with a
// cross-hair reading of speed and sink under the mouse.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TFrmPolarList;
class TPolar;
class TPolarList;

// The polar plot: from the stall speed to 250 km/h, axes in the user's units.
class TPolarPlot : public QWidget {
  Q_OBJECT
 public:
  explicit TPolarPlot(QWidget* parent = nullptr);
  void SetPolar(const TPolar* polar);
  // The plot as drawn on a picture of the given size.
  void Render(QImage& image) const;
  // Airspeed (m/s) at a pixel column; the axes start 40 pixels from the left edge.
  double SpeedAt(int x) const noexcept;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  struct TScale {
    double vMin, vMax, wMax;  // m/s
    QRect area;               // pixels of the plot area
  };
  TScale Scale(QSize size) const noexcept;

  const TPolar* FPolar = nullptr;
  QImage FBitmap;
  QPoint FMouse{-1, -1};
};

class TPolarDialog : public QDialog {
  Q_OBJECT
 public:
  // list: the program's polar list (not owned).
  explicit TPolarDialog(TPolarList* list, QWidget* parent = nullptr);

  // Saves the list to the file, runs the editor, and on Cancel reads the
  // list back from the file, so the edits are dropped. True for OK.
  static bool Edit(TPolarList& list, const QString& path, QWidget* parent);

  TPolar* EditedPolar() const noexcept { return FPolar; }
  double ReferenceSpeed(int i) const noexcept { return FV[i]; }  // m/s, i = 0..2

  QLineEdit *EditGlider = nullptr, *EditLoad = nullptr, *EditVmin = nullptr;
  QLineEdit *EditA = nullptr, *EditB = nullptr, *EditC = nullptr;
  QLineEdit* EditV[3] = {};
  QLineEdit* EditW[3] = {};
  QLabel *LblEmax = nullptr, *LblWmin = nullptr;
  QPushButton *ButtonCalculate = nullptr, *AddBtn = nullptr, *RemoveBtn = nullptr;

  void AddBtnClick();
  void RemoveBtnClick();
  void ButtonCalculateClick();

 private:
  void SelectPolar(TPolar* polar);
  void FillFields();
  void CoefficientEdited(QLineEdit* edit, double& value);

  TPolarList* FList;
  TPolar* FPolar = nullptr;
  bool FUpdating = false;
  double FV[3] = {};
  TFrmPolarList* FFrame = nullptr;
  TPolarPlot* FPbPolar = nullptr;
};
