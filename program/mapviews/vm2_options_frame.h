// The vector-map settings page: the named colour schemes, the look of each
// map layer, the altitude colour legend with its editing tools, terrain
// shading, automatic download, anti-aliasing, the map folders and the cache
// folder. The frame edits copies; the embedding dialog reads them back when
// the user confirms. Only the scheme store, the map folders and "Clear
// Cache" act at once. TCitSelectDialog edits the list of map folders.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/setting.h"
#include "mapdata/color_schemes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;
class QSlider;
class QSpinBox;
class TVM2Container;

// One layer of the layer list: its caption, its entry of the scheme record
// and whether its colour and width can be edited.
struct TVm2LayerSlot {
  const char* caption;
  int entry;
  bool color;
  bool width;
};
inline constexpr int kVm2EditLayers = 18;
extern const TVm2LayerSlot kVm2Layers[kVm2EditLayers];

class TCitSelectDialog : public QDialog {
  Q_OBJECT
 public:
  // folders: the list to edit; lastFolder: where "Add" starts.
  TCitSelectDialog(const QStringList& folders, QWidget* parent = nullptr);
  QStringList Folders() const;
  // "Add": the chosen folder appended unless listed; "Remove": the selected entries go.
  void AddFolder(const QString& folder);
  void RemoveSelected();
  // The folder chooser of "Add" (null: the platform's); empty when cancelled.
  std::function<QString(const QString& start)> ChooseFolder;

 private:
  void AddClick();
  QListWidget* FListBoxCits = nullptr;
};

class TFrameVm2Options : public QWidget {
  Q_OBJECT
 public:
  // The advanced settings shown (the vector map dialog shows them all).
  void ShowAdvanced();
  // The row below the legend that takes a dialog's extra buttons.
  QWidget* LegendTools() const noexcept { return FLegendTools; }
  // The cache folder as typed.
  QString CacheFolderText() const;
  // settings: the program's vector-map settings (read only here); store:
  // the settings store's root (schemes, map folders, custom colours); maps:
  // the vector map (null: none); mainWindow receives UM_VM2RELOAD.
  TFrameVm2Options(const TVecMapSettings& settings, QSettings& store, TVM2Container* maps, QObject* mainWindow,
                   QWidget* parent = nullptr);
  ~TFrameVm2Options() override;

  // The option fields (shading, direction, download, cache folder, anti-aliasing).
  void SetOptions(const TVecMapSettings& options);
  void GetOptions(TVecMapSettings& options) const;
  // The 365-byte scheme record.
  void SetScheme(const QByteArray& scheme);
  QByteArray GetScheme() const { return FScheme; }
  // Options, scheme or altitude colours differ from what the frame was given.
  bool IsModified() const;
  // The altitude colours as edited.
  const TAltColorTable& AltColors() const noexcept { return FAltColors; }
  void SetZoomPosition(int value);
  // The scheme store back to the built-in schemes and the default options;
  // the edited colours and layer scheme stay.
  void ResetSchemes();
  // Applies "Advanced Options" to the enabled states.
  void CheckBoxAdvancedClick();

  // --- The controls' work, for the frame and for tests
  void SelectLayer(int index);
  void SetLayerColor(uint32_t color);      // Windows colour value
  void SetLayerWidthText(const QString& text);
  void SetLayerLimitPosition(int position);
  void SetBandColor(uint32_t color);       // the selected band's colour
  void SelectBand(int band);
  // The altitude edits left with a text: 0 "Color at Altitude", 1 From, 2 To.
  void SetAltitudeText(int edit, const QString& text);
  void ShiftUp();
  void Spread();
  void ChooseScheme(int index);
  void SaveSchemeAs();
  void DeleteScheme();
  void ResetClick();
  void ClearCacheClick();
  void SelectCacheFolder();
  void SelectCitFolders();
  // The legend's bands by y (pixels from its top).
  int BandAt(int y) const;

  int AltIndex() const noexcept { return FAltIndex; }
  int AltFrom() const noexcept { return FAltFrom; }
  int AltTo() const noexcept { return FAltTo; }
  TColorSchemes& Schemes() noexcept { return FSchemes; }

  // --- Edited data
  TAltColorTable FAltColors{};
  bool FChanged = false;
  bool FBuiltIn = false;

  // --- Seams of the platform's dialogs (null: the real ones)
  // A folder, empty when cancelled.
  std::function<QString(const QString& start)> ChooseFolder;
  // The map-folder list edited; false when cancelled.
  std::function<bool(QStringList& folders)> EditCitFolderList;

  // --- Controls
  // The advanced panel (layers and altitude colours).
  // Room under the altitude tools for the embedding dialog's own buttons.

  // Repaints the legend and the colour button after FAltColors changed.
  void AltColorsChanged();
  // The combo and buttons after an edit: the matching scheme selected.
  void UpdateSchemeSelection();

 private:
  friend class TAltLegend;
  void BuildControls();
  void RefreshControls();
  void LoadLayerControls();
  void FillSchemeCombo();
  void UpdateSchemeButtons();
  void ShowAltEdits();
  void LegendPress(int y, bool shift);
  void LegendMove(int y, bool shift);
  void LegendRelease(int y, bool shift);
  int32_t EntryValue(int entry, int field) const;
  void SetEntryValue(int entry, int field, int32_t value);
  QString Folder(const QString& start);

  const TVecMapSettings& FSettings;
  QSettings& FStore;
  TVM2Container* FMaps;
  QObject* FMainWindow;
  TColorSchemes FSchemes;
  TVecMapSettings FOptions, FOrgOptions;
  QByteArray FScheme, FOrgScheme;
  int FAltIndex = 0, FAltFrom = 0, FAltTo = 0;
  bool FAdvanced = false;
  bool FUpdating = false;
  uint32_t FLayerColor = 0;
  QComboBox* FSchemeCombo = nullptr;
  QPushButton* FSaveBtn = nullptr;
  QPushButton* FDeleteBtn = nullptr;
  QPushButton* FResetBtn = nullptr;
  QCheckBox* FCheckBox1 = nullptr; // "Advanced Options"
  QComboBox* FComboLayer = nullptr;
  QPushButton* FBtnColor = nullptr;
  QLabel* FLabelColor = nullptr;
  QLineEdit* FEditWidth = nullptr;
  QLabel* FLabelWidth = nullptr;
  QSlider* FTrackZoom = nullptr;
  QWidget* FIsoPb = nullptr;
  QWidget* FIsoSelPb = nullptr;
  QPushButton* FClrBtn = nullptr;
  QLineEdit* FAltEditAt = nullptr;
  QLineEdit* FAltEditFrom = nullptr;
  QLineEdit* FAltEditTo = nullptr;
  QPushButton* FBtnShiftUp = nullptr;
  QPushButton* FSpreadBtn = nullptr;
  QCheckBox* FCheckShadows = nullptr;
  QSpinBox* FSpinShadowDir = nullptr;
  QCheckBox* FCheckAutoDownload = nullptr;
  QCheckBox* FCheckUseAA = nullptr;
  QLineEdit* FEditCitFolders = nullptr;
  QPushButton* FButtonSelectCits = nullptr;
  QLineEdit* FCacheEditBox = nullptr;
  QPushButton* FButton2 = nullptr; // the cache folder's "..."
  QPushButton* FButton3 = nullptr; // "Clear Cache"
  QWidget* FAdvancedPanel = nullptr;
  QWidget* FLegendTools = nullptr;
};
