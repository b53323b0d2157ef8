// The program options: a tree of pages over the one settings object. Pages
// write some values at once (colours, widths, ranges); the dialog saves a
// copy of the settings when it opens, OK stores the pages, saves and tells
// the program what changed, Cancel (and the title-bar close) reloads the copy.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/main_messages.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSettings;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TColorBtn;
class TFlightContainer;
class TFrameAsStyles;
class TFrameDisEd;
class TFrameVm2Options;
class TFrameWpStyles;
class TLineWidthComboBox;
class TObsZonePage;
class TSettingsSchemeStore;
class TSetting;
class TVM2Container;
struct TSettingValues;

// What the dialog needs of the running program; the shell fills it. Every
// empty entry does nothing.
struct TOptionsHost {
  // The settings store (the vector-map frame keeps its schemes there).
  QSettings* Store = nullptr;
  // The open flights; null: none.
  TFlightContainer* Flights = nullptr;
  // The vector maps; null: none.
  TVM2Container* VectorMaps = nullptr;
  // Receives UM_VM2RELOAD from the vector-map frame.
  QObject* MainWindowObject = nullptr;
  // Posts a private message to the main window.
  std::function<void(TMainMessage, intptr_t wParam, intptr_t lParam)> Post;
  // Rebuilds the module records from the settings and hands the flight
  // settings to every open flight.
  std::function<void()> ApplySettingsToModules;
  // The user-interface languages: names by index 1..20 and the current one's
  // index (0: the platform's default).
  std::function<QString(int index)> LanguageName;
  std::function<int()> CurrentLanguageIndex;
  // Puts the language of index (0: default) into use in the running program,
  // stores it, and translates the main window.
  std::function<void(int index)> ChangeLanguage;
  // Translates the cloud panel again (it is not a child of the main window's
  // translated tree) and refreshes it.
  std::function<void()> RetranslateCloudPanel;
  // The toolbar skin by stored name; false when it cannot be used.
  std::function<bool(const QString& name)> SetSkin;
  // The replay rate, at once while the slider moves.
  std::function<void(int rate)> SetAniSpeed;
  // The flight-open dialog's starting folder.
  std::function<void(const QString& folder)> SetOpenFolder;
  // The desktop's default viewer for IGC files.
  std::function<bool()> IsIgcAssociated;
  std::function<void(bool on)> SetIgcAssociation;
  // The proxy settings changed: hand them to every downloader.
  std::function<void()> ProxySettingsChanged;
  // Runs after the units changed, before the pages are stored further
  // (replay instruments, weather layer choices).
  std::function<void()> UnitsApplied;
  // Every flight window takes the display settings now, whether or not
  // only the active window is refreshed otherwise (adaptive colours).
  std::function<void()> RecolourFlightWindows;
};

// Page indexes.
enum TOptionsPage : int {
  opGeneral = 0, opMap = 1, opView3D = 2, opGraph = 3, opStat = 4, opObsZone = 5, opOptimize = 6, opMisc = 7,
  opVecMap = 8, opAirspace = 9, opFolder = 10, opFlight = 11, opPlanning = 12, opAnimation = 13, opWp = 14,
  opProxy = 15, opPageCount = 16
};

// Bits of UM_REFRESHFLIGHTS.
enum TFlightRefreshBit : uint32_t {
  frVecMap = 0x1, frRasterMap = 0x2, frWaypoints = 0x4, frAirspace = 0x8, frColorizeTask = 0x10,
  frTexture = 0x20, frGliderSymbol = 0x40, frSky = 0x80, frHgtFactor = 0x100, frGliderSize = 0x200,
  frTextureSize = 0x400, frShadowSize = 0x800, frTrackShadowColor = 0x1000, frTrackWidth = 0x2000,
  frTask3D = 0x4000, frTerrain = 0x8000, frCamera = 0x10000, frGliderShadow = 0x20000, frWindsock = 0x40000,
};

class TCWebRequest;
// The proxy test's time-out, seconds.
inline constexpr int kProxyTestTimeoutSec = 2;
// The proxy test's request: the proxy given, the test's time-out, no
// connection time-out of its own.
void ConfigureProbeRequest(TCWebRequest& request, const QString& address, int port, const QString& user,
                           const QString& password);
// Fetches the page through the proxy; true when it arrived with at least one
// byte (worker thread).
bool ProbeThroughProxy(const QString& url, const QString& address, int port, const QString& user,
                       const QString& password);

// A histogram value v (SI) snapped to the nearest of the round steps in the
// unit of factor f, back in SI.
double SnapToUnitStep(double v, double f) noexcept;

class TOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  // zoom: the vector-map zoom position of the active map (0: none); page: the
  // page to show first (an unknown one shows the Flight page, no node selected).
  TOptionsDlg(TSetting& settings, TOptionsHost host, int zoom, int page, QWidget* parent = nullptr);
  ~TOptionsDlg() override;

  void OkBtnClick();
  void CancelBtnClick();
  void DefaultBtnClick();
  int ActivePage() const;
  // Shows the page as its tree node would (tests and the tree).
  void ShowPage(int page);

  // Change flags, cleared after the pages are loaded.
  bool MapsChanged = false, GraphsChanged = false, FlightSettingsChanged = false, TaskChanged = false,
       StatisticsChanged = false, UnitsChanged = false;
  uint32_t FlightRefreshFlags = 0;
  // A page that failed to store on OK, with its message (tests; also told).
  QStringList StoreFailures;
  // Reports a failure while storing on OK (default: a message box).
  std::function<void(const QString& text)> TellFailure;

  QTreeWidget* OptTree = nullptr;
  QGroupBox* GroupBox = nullptr;
  QStackedWidget* PageControl = nullptr;
  QPushButton *OkBtn = nullptr, *CancelBtn = nullptr, *DefaultBtn = nullptr;

  // General
  QComboBox *ComboDis = nullptr, *ComboAlt = nullptr, *ComboVar = nullptr, *ComboSpeed = nullptr,
            *ComboWind = nullptr, *ComboLatLon = nullptr, *ComboDisCalc = nullptr, *LanguageCombo = nullptr,
            *HelpCombo = nullptr, *ComboTbStyle = nullptr;
  QDoubleSpinBox* SpinTimeOffset = nullptr;
  // Map
  QComboBox *RteGridCombo = nullptr, *ComboZoomStyle = nullptr, *ComboZoomQuality = nullptr;
  TColorBtn* BtnGridColor = nullptr;
  TLineWidthComboBox* ComboGridWidth = nullptr;
  QCheckBox *cbGridValue = nullptr, *cbScaleMeter = nullptr;
  QDoubleSpinBox* HintSpin = nullptr;
  // 3D view
  QComboBox *ComboGlider = nullptr, *ComboTexSize = nullptr, *ComboTerrain = nullptr;
  QLineEdit *EditSymFile = nullptr, *EditCamDis = nullptr, *EditCamAlt = nullptr;
  QPushButton* BtnSymFile = nullptr;
  QDoubleSpinBox* SpinHgtFactor = nullptr;
  TFrameDisEd *EditGliderSize = nullptr, *EditShadowSize = nullptr, *EditRouteWidth = nullptr;
  TColorBtn* BtnTrkShadowClr = nullptr;
  QSpinBox *SpinCamDir = nullptr, *SpinCamFocal = nullptr;
  // Graphs
  QComboBox *GrGridTypCombo = nullptr, *GrGridValCombo = nullptr, *GraphItemCombo = nullptr;
  QCheckBox* GraphAutoRange = nullptr;
  QLineEdit *GraphMin = nullptr, *GraphMax = nullptr;
  TColorBtn* GraphColorBtn = nullptr;
  TLineWidthComboBox* GraphWidthCombo = nullptr;
  // Statistics
  QSpinBox *SpinMinHis = nullptr, *SpinSpeFilter = nullptr, *SpinVarFilter = nullptr, *SpinMinCircTime = nullptr,
           *SpinDotFilter = nullptr;
  QLineEdit *EditHisVarWdt = nullptr, *EditHisVarMin = nullptr, *EditHisVarMax = nullptr, *EditHisAltWdt = nullptr,
            *EditHisAltMin = nullptr, *EditHisAltMax = nullptr, *EditHisSpeWdt = nullptr, *EditHisSpeMin = nullptr,
            *EditHisSpeMax = nullptr, *EditMinDis = nullptr;
  TColorBtn* StatHdrColorBtn = nullptr;
  // Observation zone
  TObsZonePage* ZonePage = nullptr;
  // Optimization
  QListWidget* OptList = nullptr;
  QPushButton *BtnCnUp = nullptr, *BtnCnDown = nullptr;
  // Vector maps, airspace, waypoints
  TFrameVm2Options* VecMapFrame = nullptr;
  TFrameAsStyles* AsFrame = nullptr;
  TFrameWpStyles* WpFrame = nullptr;
  QComboBox* ComboOpenCup = nullptr;
  // Folder
  QLineEdit *EditFolderFlight = nullptr, *EditFolderMap = nullptr, *EditFolderWp = nullptr;
  // Flight
  QComboBox *RteItemCombo = nullptr, *ComboEngine = nullptr, *ComboAutoAlt = nullptr;
  TColorBtn *RteColorBtn = nullptr, *SymColorBtn = nullptr;
  TLineWidthComboBox* RteWidthCombo = nullptr;
  QLabel* RteWidthLabel = nullptr;
  QSpinBox *SymSize = nullptr, *SpinRouteTickInc = nullptr;
  QPushButton* SymPb = nullptr;
  // Task planning
  QLineEdit* FaiDistEdit = nullptr;
  QLabel *LargerLabel = nullptr, *SmallerLabel = nullptr;
  QDoubleSpinBox *Fai28Spin = nullptr, *Fai25Spin = nullptr, *Fai45Spin = nullptr;
  QComboBox *ComboTaskPoints = nullptr, *ComboFaiWizStyle = nullptr;
  TColorBtn* ColorFaiWiz = nullptr;
  // Animation
  QDoubleSpinBox *SpinAniBefore = nullptr, *SpinAniAfter = nullptr;
  QComboBox* ComboAniSyn = nullptr;
  QSlider* TrackAniRate = nullptr;
  QLabel* LabelAniRate = nullptr;
  QLineEdit* EditNmeaPort = nullptr;
  // Proxy
  QRadioButton *RadioNoProxy = nullptr, *RadioDetectProxy = nullptr, *RadioCustomProxy = nullptr;
  QLineEdit *TextBoxProxyAddress = nullptr, *TextBoxProxyPort = nullptr, *TextBoxProxyUsername = nullptr,
            *TextBoxProxyPassword = nullptr;
  QLabel *ConStatusImage = nullptr, *LabelConStatus = nullptr;
  QPushButton* ButtonCheckConnection = nullptr;
  // The proxy test's fetch (worker thread) of url: true when the page
  // arrived. The default is ProbeThroughProxy; the page is the URL table's
  // "HOME" unless ProbeUrl names another.
  std::function<bool(const QString& url, const QString& address, int port, const QString& user,
                     const QString& password)>
      ProxyProbe;
  QString ProbeUrl;
  void ButtonCheckConnectionClick();

  // A check box of a page by object name (tests).
  QCheckBox* Check(const QString& name) const;

 protected:
  void changeEvent(QEvent* e) override;
  void reject() override;

 private:
  // A check box over a Boolean setting or a byte of a drawing record; a
  // change raises the flag and ORs the refresh bit.
  struct TCheckBind {
    int page;
    QCheckBox* box;
    bool TSettingValues::*field;  // null: the record byte
    int record;                   // 1 DrawRouteV3, 2 Draw3dV3
    int offset;
    bool inverted;
    bool* flag;
    uint32_t bit;
  };
  QWidget* NewPage(int index, const QString& title);
  QCheckBox* AddCheck(int page, QVBoxLayout* layout, const char* name, const QString& text, bool TSettingValues::*field,
                      bool* flag = nullptr, uint32_t bit = 0, bool inverted = false);
  QCheckBox* AddRecordCheck(int page, QVBoxLayout* layout, const char* name, const QString& text, bool draw3d, int offset,
                            bool* flag, uint32_t bit);
  void BuildTree();
  void BuildGeneral();
  void BuildMap();
  void BuildView3D();
  void BuildGraph();
  void BuildStat();
  void BuildObsZone();
  void BuildOptimize();
  void BuildMisc();
  void BuildVecMap();
  void BuildAirspace();
  void BuildFolder();
  void BuildFlight();
  void BuildPlanning();
  void BuildAnimation();
  void BuildWp();
  void BuildProxy();

  void LoadChecks(int page);
  void StoreChecks(int page);
  void LoadPage(int page);
  void StorePage(int page);
  void LoadGeneral();
  void StoreGeneral();
  void LoadMap();
  void StoreMap();
  void RteGridComboExit();
  void LoadView3D();
  void StoreView3D();
  void LoadGraph();
  void StoreGraph() {}
  void GrGridTypComboChange();
  void GrGridValComboExit();
  void GraphRangeExit(bool max);
  void GraphItemComboChange();
  void LoadStat();
  void StoreStat();
  void LoadOptimize();
  void StoreOptimize();
  void LoadMisc();
  void StoreMisc();
  void ShowVecMap();
  void StoreVecMap();
  void StoreAirspace();
  void LoadFolder();
  void StoreFolder();
  void LoadFlight();
  void StoreFlight();
  void RteItemComboChange();
  void StoreRteItem();
  void LoadPlanning();
  void StorePlanning();
  void LoadAnimation();
  void StoreAnimation();
  void LoadWp();
  void StoreWp();
  void LoadProxy();
  void StoreProxy();
  void RadioProxyClick();
  void ShowConnectionVerdict(bool success);
  void PageShow(int page);
  void ApplyLanguage();
  void FillLanguages();
  void OnOkPosts();

  TSetting& FSettings;
  TOptionsHost FHost;
  int FZoom = 0;
  std::vector<TCheckBind> FChecks;
  QList<QTreeWidgetItem*> FNodes;
  int FTerrainChoice = -1;
  QString FSymFileLoaded;
  int FGliderStyleLoaded = 0;
  bool FLoading = false;
  bool FVecMapShown = false, FAirspaceShown = false;
  bool FClosing = false;
  std::shared_ptr<bool> FAlive;
  // As on opening: a change recolours every flight window.
  const bool FAdaptiveOnOpen;
  std::unique_ptr<TSettingsSchemeStore> FZoneStore;
};
