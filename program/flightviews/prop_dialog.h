// "Flight Properties": everything about one open flight but its track —
// pilot and glider, polar, UTC offset, field elevation and QNH, soaring
// window, declared task, photos and camera offset, NMEA port, 3D symbol and
// the raw log. The dialog works on copies (task, polar, photo list) and
// writes back only on OK; the photos themselves are shared with the flight,
// so Cancel frees none of the flight's photos.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "competition/pilot.h"
#include "flights/flight_pics.h"
#include "widgets/child_windows.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFlight;
class TFrameOzSet;
class TFrmStartPoints;
class TMapForm;
class TPolar;
class TPolarList;
class TPilotList;
class TRouteEditFrame;
class TTask;
class TTaskSet;
struct TSettingValues;

// --- The dialog's rules as plain functions.

// The pilot text split into first names and last name: at the last blank,
// else at the last of "_ \/,.", each part trimmed and capitalised (the last
// name at most 255 characters); no delimiter: all of it is the last name.
void SplitPilotName(const QString& pilot, QString& firstNames, QString& lastName);
// The camera offset label for the offset edit's text (seconds).
QString CameraOffsetText(const QString& offsetText);
// The QNH (hPa) at which a field at elevationM shows the pressure altitude
// of the flight's take-off: P(E - O) - P(A) + 1013.25.
double QnhForElevation(double takeOffAltM, double altOffsetM, double elevationM) noexcept;
// Its inverse: the elevation (m) for a QNH (hPa).
double ElevationForQnh(double takeOffAltM, double altOffsetM, double qnhHpa) noexcept;
// Rebuilds a task from a log's lines: the C records, and the task lines of
// the program's tagged L records (not its soaring-window and glider lines).
// The task is recalculated also after an error.
void RestoreTaskFromLines(TTask& task, const QStringList& lines);

class TPropDialog : public QDialog, public ISmallMapDialog {
  Q_OBJECT
 public:
  enum TPage { pgFlight, pgTask, pgZone, pgTaskOptions, pgStarts, pgPhotos, pgMisc };

  // What the dialog needs of the rest of the program; every member may be
  // left empty.
  struct THooks {
    // The program's polar list for the polar selection.
    std::function<TPolarList*()> Polars;
    // Picks a pilot of the personal pilot list, centred on the button (none:
    // cancelled or no row); without it the "Pilots ..." button is hidden.
    std::function<const TPilotGlider*(QWidget* at)> SelectPilot;
    // The personal pilot list "Add pilot" adds to; without it that button is hidden.
    std::function<TPilotList*()> PilotList;
    // Opens a photo (a local-file URL) in the desktop's viewer.
    std::function<void(const QUrl&)> OpenUrl;
    // The photo files to add, starting in a folder (empty: cancelled).
    std::function<QStringList(QWidget* parent, const QString& folder)> AskPhotoFiles;
    // The folder of photos to add (empty: cancelled).
    std::function<QString(QWidget* parent, const QString& folder)> AskPhotoFolder;
    // After OK changed the photos: the photo panel and the Photos command.
    std::function<void()> PhotosChanged;
  };
  static THooks& Hooks();
  // The dialog shown now (null none): thumbnails follow the loader's messages.
  static TPropDialog* Current() noexcept;
  // The task page's zone map.
  void RenewSmallMap() override;

  // Fills the dialog for the flight (not owned); the page with that index
  // is active whatever fails while filling. Messages go to target (null:
  // the owner's top-level window).
  TPropDialog(TFlight& flight, TSettingValues& settings, QWidget* owner, int page, QObject* target = nullptr);
  ~TPropDialog() override;

  // The working photos' thumbnails again, in list order.
  void RefreshPhotoThumbs();
  // The chosen field elevation (m) of the combo's text; raises EConvertError
  // for a text that is no length. Selects the matching item.
  double GetChosenElevation();
  // -1 when no item of the elevation combo is selected.
  int SelectedAltItem() const noexcept { return FAltItem; }
  // The photos being edited, and those removed in this opening.
  TFlightPics& WorkingPhotos() noexcept { return *FWorking; }
  TFlightPics& RemovedPhotos() noexcept { return *FRemoved; }
  TTask& WorkingTask() noexcept { return *FTask; }

  // Handlers (also driven by tests).
  void ComboAltExit();
  void EditQnhExit();
  void CheckPilot();
  void BtnPilotsClick();
  void BtnAddPilotClick();
  void RestoreBtnClick();
  void MapEditBtnClick();
  void BtnPolarsClick();
  void ComboGliderChange();
  void BtnSymFileClick();
  void AddPhotoFiles(const QStringList& files);
  void AddPhotoFolder(const QString& folder);
  void ButtonAddClick();
  void SpdButtonAddFolderClick();
  void ButtonRemoveClick();
  void FilesListChange();
  void CheckAdvancedClick();
  void EditCameraOffsetChange();
  void ShowProgress(const QString& text, int percent);
  // Ctrl+F9 in the source: editable or read-only.
  void ToggleSourceEditing();

  // --- Controls

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildFlightPage();
  void BuildTaskPages();
  void BuildPhotosPage();
  void BuildMiscPage();
  void Fill();
  void FillElevation();
  void ShowPolar();
  void FillPhotoList();
  void PageLeft(QWidget* page);
  void PageShown(QWidget* page);
  // OK: everything the dialog changed goes to the flight.
  void Apply();
  void Post(int message, intptr_t wParam = 0, intptr_t lParam = 0);
  QString InitialAltText() const;

  TFlight& FFlight;
  TSettingValues& FSettings;
  QWidget* FOwner;
  QObject* FTarget;
  std::unique_ptr<TTask> FTask;
  std::unique_ptr<TPolar> FPolar;
  std::unique_ptr<TFlightPics> FWorking, FRemoved;
  QWidget* FActivePage = nullptr;
  int FAltItem = -1;
  int FShownSymbol = 0;
  QString FShownSymFile, FShownAltText, FShownQnhText;
  double FTakeOffAlt = 0, FAltOffset = 0;  // m: E and O of the elevation rules
  QTabWidget* FPageControl = nullptr;
  QDoubleSpinBox* FSpinTimeOffset = nullptr;
  QComboBox* FComboAlt = nullptr;
  QLineEdit* FEditQnh = nullptr;
  QToolButton* Fbtnlink = nullptr;
  QLabel* FLabelRecorder = nullptr;
  QLabel* FLabelManufacturer = nullptr;
  QLabel* FLabelGps = nullptr;
  QLabel* FLabelIRecord = nullptr;
  QLabel* FLabelJRecord = nullptr;
  QLineEdit* FEditPilot = nullptr;
  QLineEdit* FEditGlider = nullptr;
  QLineEdit* FEditReg = nullptr;
  QLineEdit* FEditID = nullptr;
  QComboBox* FComboClass = nullptr;
  QPushButton* FBtnPilots = nullptr;
  QPushButton* FBtnAddPilot = nullptr;
  // The pilot and glider fields as a record for the personal pilot list.
  std::unique_ptr<TPilotGlider> FPilotRec;
  QPushButton* FBtnPolars = nullptr;
  QLabel* FLabelPolar = nullptr;
  QLabel* FLabelPolarData = nullptr;
  QLineEdit* FEditSoarBegin = nullptr;
  QLineEdit* FEditSoarEnd = nullptr;
  QCheckBox* FCheckPureGlider = nullptr;
  TRouteEditFrame* FRouteEdit = nullptr;
  QPushButton* FMapEditBtn = nullptr;
  QPushButton* FRestoreBtn = nullptr;
  TFrameOzSet* FFrmOzSet = nullptr;
  TTaskSet* FMiscFrame = nullptr;
  TFrmStartPoints* FFrmStarts = nullptr;
  QListWidget* FFilesList = nullptr;
  QPushButton* FButtonAdd = nullptr;
  QPushButton* FSpdButtonAddFolder = nullptr;
  QPushButton* FButtonRemove = nullptr;
  QLabel* FLabelExif = nullptr;
  QLabel* FProgressImage = nullptr;
  QCheckBox* FCheckAdvanced = nullptr;
  QGroupBox* FGroupCalibration = nullptr;
  QLineEdit* FEditCameraOffset = nullptr;
  QLabel* FLabelCameraOffset = nullptr;
  QComboBox* FComboBinding = nullptr;
  QLabel* FLabelBinding = nullptr;
  QLineEdit* FEditNmeaPort = nullptr;
  QComboBox* FComboGlider = nullptr;
  QLabel* FLabelSymFile = nullptr;
  QLineEdit* FEditSymFile = nullptr;
  QToolButton* FBtnSymFile = nullptr;
  QGroupBox* FGroupSource = nullptr;
  QPlainTextEdit* FSource = nullptr;
};
