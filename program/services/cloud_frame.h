// The cloud panel docked in the main window: the sign-in page of the cloud
// account and, once signed in, the account's flight library with its facet
// bar, page buttons, per-file upload rows and the commands to open, save,
// delete and upload flights. Files dropped on the panel are uploaded; rows
// dragged out of its list travel under kCloudRowsFormat and are downloaded
// and opened where they land. Main thread only: every cloud job hands its
// results back here through TCloudItf.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "services/cloud_itf.h"

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSettings;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The drag format of cloud rows: "<panel address>" as text, accepted only
// from a panel of this process (TCloudFrame::DragSourceFrame).
extern const char kCloudRowsFormat[];

// The five numbered page buttons and the arrows for page p of n.
struct TPageButtons {
  std::array<int, 5> Pages{};
  std::array<bool, 5> Enabled{};
  bool PrevEnabled = false, NextEnabled = false;
};
TPageButtons ComputePageButtons(int page, int pages);
// The first line of a flight row: date, location, duration.
QString FlightRowFirstLine(const TFlightItf& flight);
// " (1h 30min)", " (2h)", " (10min)"; empty for 0 or less.
QString FlightDurationText(int32_t seconds);
// "No flights found" / "%d flights found".
QString FlightsFoundText(int64_t total);

class TCloudFrame : public QWidget {
 public:
  using TSavedProc = std::function<void(const QStringList& paths)>;

  // settings: CloudUsername/CloudPassword, LastUsedFolder, CloudDeleteQuery
  // (may be null: none); store keeps the remembered sign-in (may be null).
  TCloudFrame(TCloudItf& cloud, TSettingValues* settings, QSettings* store, QWidget* parent = nullptr);
  ~TCloudFrame() override;

  // The sign-in page with the last successful sign-in filled in, else the
  // settings' CloudUsername and CloudPassword.
  void ShowLogin();
  void Login();
  void Logout();
  bool IsLoggedIn() const noexcept { return bool(FAccount); }
  bool IsSigningIn() const noexcept { return FSigningIn; }
  // Downloads the selected flights (at most 10) into folder, then calls
  // onSaved with the written paths.
  void SaveFlights(const QString& folder, TSavedProc onSaved);
  // The upload command: a file dialog, then UploadFlights.
  void ActionCloudUploadExecute();
  // Starts an upload per path that has no row yet; signed out, nothing.
  void UploadFlights(const QStringList& paths);
  // Files dropped on the panel (existing ones only).
  void DropFiles(const QStringList& paths);
  // The selected flights as the open, save and delete commands take them:
  // none above 10, the row under the pointer when nothing is selected.
  std::vector<TFlightRef> SelectedFlights() const;
  // Texts of the current language.
  void Retranslate();
  QWidget* GetFrame() { return this; }

  // Opens the files written by a drop or Open (the main window's opener).
  std::function<void(const QStringList& paths)> OnOpenFiles;
  // Opens the address of a URL-table key ("URL_CLOUD_REGISTER", ...).
  std::function<void(const QString& urlKey)> OnOpenLink;
  // Asks for the upload command's files (null: the file dialog).
  std::function<QStringList(const QString& filter, const QString& folder)> AskUploadFiles;
  // Asks for the Save As folder (null: the folder dialog).
  std::function<QString(const QString& start)> AskSaveFolder;

  // For drops elsewhere: the panel whose rows the drag carries, or null.
  static TCloudFrame* DragSourceFrame(const QObject* source, const class QMimeData* data);
  // Sets the row under the pointer (HotIndex), -1 none.
  void SetHotIndex(int row);
  int HotIndex() const noexcept { return FHotIndex; }
  const std::vector<TFlightRef>& Flights() const noexcept { return FFlights; }
  const QStringList& RecentSearches() const noexcept { return FRecentSearches; }
  const TFacetMap& SelectedFacets() const noexcept { return FSelectedFacets; }
  QStringList UploadRowPaths() const;
  // The facet bar's procedures.
  void SearchFor(const QString& text);
  void SelectFacet(const TFacetItf& facet);
  void RemoveSelection(const QString& group);
  void GotoPage(int page);
  // Shows a query result: the list's rows, the facet bar, the page buttons.
  void ShowFlights(std::vector<TFlightRef>& flights, TFacetGroupMap& groups, const TFlightCountItf& count);

 protected:
  void dragEnterEvent(class QDragEnterEvent* event) override;
  void dropEvent(class QDropEvent* event) override;
  bool eventFilter(QObject* watched, class QEvent* event) override;
  void changeEvent(class QEvent* event) override;

 private:
  class TFlightDelegate;
  struct TUploadControl;

  void BuildLoginPage();
  void BuildFlightsPage();
  void InitFlights();
  void QueryPage(int page);
  void UpdatePageButtons();
  void RefreshFacets();
  void AddFacetControl(TFacetGroupItf& group, int row, int column, int span);
  void UpdateRecent(const QString& text);
  void ShowUploadError(const QString& path, const TErrorItf& error);
  void OpenSelected();
  void SaveAsSelected();
  void DeleteSelected();
  void StartDrag();
  void LayoutUploads();
  bool TooMany() const;
  // Tells the user when more than 10 rows are selected; true then.
  bool RefuseTooMany() const;

  TCloudItf& FCloud;
  TSettingValues* FSettings;
  QSettings* FStore;
  // Tells late results of a frame that went away to do nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

  TAccountRef FAccount;
  int FHotIndex = -1;
  TFlightCountItf FCount;
  std::vector<TFlightRef> FFlights;
  QString FSearchText;
  QStringList FRecentSearches;
  TFacetGroupMap FGroups;
  TFacetMap FSelectedFacets;
  std::map<QString, std::unique_ptr<TUploadControl>> FUploadRows;
  QString FSaveFolder;
  int FBusy = 0;
  bool FSigningIn = false;

  QStackedWidget* PageControl = nullptr;
  QWidget *PageLogin = nullptr, *PageFlights = nullptr;
  QLabel *LabelCloud = nullptr, *LabelEmail = nullptr, *LabelPassword = nullptr, *LabelError = nullptr;
  QLabel *LabelAlreadyMember = nullptr, *LinkLabelSignUp = nullptr, *LinkLabelForgotPassword = nullptr;
  QLineEdit *EditEmail = nullptr, *EditPassword = nullptr;
  QPushButton* ButtonLogin = nullptr;
  QLabel* ImageButtonLoginProgress = nullptr;
  QLabel *LabelToolbarName = nullptr, *ImageFlightsProgress = nullptr, *LabelToolbarEmail = nullptr;
  QLabel *LabelLeft = nullptr, *LabelLogout = nullptr, *LabelRight = nullptr;
  QLabel* LabelUploadError = nullptr;
  QWidget* PanelUploads = nullptr;
  QVBoxLayout* FUploadsLayout = nullptr;
  QWidget* PanelFacets = nullptr;
  QGridLayout* FFacetsLayout = nullptr;
  std::vector<QWidget*> FFacetControls;
  QListWidget* ListBoxFlights = nullptr;
  QLabel* LabelFlightsFound = nullptr;
  QPushButton *ButtonFirst = nullptr, *ButtonLast = nullptr, *ButtonPrev = nullptr, *ButtonNext = nullptr;
  std::array<QPushButton*, 5> FPageButtons{};
  QAction *ActionCloudOpen = nullptr, *ActionCloudSaveAs = nullptr, *ActionCloudUpload = nullptr,
          *ActionCloudDelete = nullptr;
  QMenu* PopupFlights = nullptr;
  QPoint FDragStart;
};
