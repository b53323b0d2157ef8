// The program's open dialog: the file-type list of everything the main
// window opens, a preview of the flight log under the cursor (header data,
// route or barogram) and the choice of a saved desktop for the flight
// window that opens.
#pragma once

#include <QFileDialog>
#include <QFrame>
#include <functional>
#include <memory>

#include "flights/igc_string_list.h"

class QComboBox;
class QLabel;
class QSettings;
class QToolButton;
class TFlight;
struct TSettingValues;

class TFilePreview final : public QFrame {
  Q_OBJECT
 public:
  // mode: 0 no preview, 1 flight information, 2 route, 3 barogram.
  explicit TFilePreview(int mode, QWidget* parent = nullptr);
  ~TFilePreview() override;

  // Reads the thinned lines of a file's first flight (tests count reads).
  using TReader = std::function<void(TIgcStringList& lines, const QString& path)>;
  void SetReader(TReader reader) { FReader = std::move(reader); }

  QString FileName;
  // Reads FileName as a flight when a mode is on, then redraws.
  void LoadPreview();
  bool Loaded() const noexcept { return FLoaded; }
  bool PreviewOn() const noexcept { return FMode != 0; }
  // The button that is down (0 none); the mode last drawn.
  int Mode() const noexcept { return FMode; }
  void SetMode(int mode);
  const TFlight& Flight() const noexcept { return *FFlight; }
  QToolButton* Button(int mode) const noexcept { return mode >= 1 && mode <= 3 ? FButtons[mode - 1] : nullptr; }
  // The picture of the preview at a size.
  QImage Render(const QSize& size) const;

 private:
  class TBox;
  void Paint(QPainter& p, const QSize& size) const;
  void PaintInfo(QPainter& p, const QSize& size) const;
  void PaintRoute(QPainter& p, const QSize& size) const;
  void PaintBarogram(QPainter& p, const QSize& size) const;

  std::unique_ptr<TFlight> FFlight;
  TIgcStringList FLines;
  TReader FReader;
  bool FLoaded = false;
  int FMode = 0;
  QToolButton* FButtons[3] = {};
  TBox* FBox = nullptr;
};

class TOpenFlightDialog final : public QFileDialog {
  Q_OBJECT
 public:
  // settings: FileOpenPreview, FlOpenDesktop and LastUsedFolder; store:
  // where the saved desktops live (the groups under "Desktops").
  TOpenFlightDialog(TSettingValues& settings, QSettings& store, QWidget* parent = nullptr);

  // Whether the desktop list is offered; set before each Execute.
  bool DesktopChoice = false;
  // The desktop chosen at the last close, empty for none.
  QString DesktopName;
  // Shows the dialog; true when files were chosen (selectedFiles()).
  bool Execute();

  TFilePreview* Preview() const noexcept { return FPreview; }
  QComboBox* DesktopList() const noexcept { return FDesktops; }
  // The selection changed: the first chosen file is previewed (coalesced).
  void SelectionChanged(const QStringList& files);
  // The latest selection is previewed now.
  void PreviewPending();
  // Closing: the chosen desktop and the settings of the dialog.
  void done(int result) override;

 private:
  TSettingValues& FSettings;
  QSettings& FStore;
  TFilePreview* FPreview;
  QComboBox* FDesktops;
  QLabel* FDesktopLabel;
  QString FPending;
  bool FPendingPosted = false;
};
