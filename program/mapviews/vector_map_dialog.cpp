/*
 * Hosts the vector-map options frame in an OK/Cancel dialog and commits the frame's working state
 * on OK. The frame holds working copies of the options, the scheme and the altitude colours. The
 * dialog's +/- buttons edit those colours in place and let the frame recheck which stored scheme
 * matches. accept copies everything into the settings and saves them through OnSaveSettings, then
 * passes them to the vector map, drops rendered tiles, reloads after a cache-folder change and
 * posts refresh messages to the main window.
 */
#include "mapviews/vector_map_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "core/app_error.h"
#include "core/color_symbols.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "mapdata/tile_container.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_options.h"
#include "mapviews/tile_layers.h"
#include "mapviews/vm2_options_frame.h"

namespace {

// Adds a trailing slash to a non-empty folder, so folders compare alike with or without one.
QString WithSlash(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
  return dir;
}

}  // namespace

TVectorMapDialog::TVectorMapDialog(TVecMapSettings& settings, QSettings& store, TVM2Container* maps,
                                   QObject* mainWindow, QWidget* parent)
    : QDialog(parent), FSettings(settings), FStore(store), FMaps(maps), FMainWindow(mainWindow) {
  setObjectName(QStringLiteral("TVectorMapDialog"));
  setWindowTitle(tr("Vector Maps"));
  FFrmOptions = new TFrameVm2Options(settings, store, maps, mainWindow, this);
  FFrmOptions->setObjectName(QStringLiteral("FrmOptions"));
  // The panel is always shown here. CheckBoxAdvancedClick then enables the editing controls only
  // while Advanced Options is ticked, and the frame starts with it unticked.
  FFrmOptions->ShowAdvanced();
  FFrmOptions->CheckBoxAdvancedClick();
  // The buttons join the frame's legend tool row beneath the altitude edits.
  FPlusBtn = new QPushButton(QStringLiteral("+"), FFrmOptions->LegendTools());
  FPlusBtn->setObjectName(QStringLiteral("PlusBtn"));
  FMinusBtn = new QPushButton(QStringLiteral("-"), FFrmOptions->LegendTools());
  FMinusBtn->setObjectName(QStringLiteral("MinusBtn"));
  FPlusBtn->setFixedWidth(32);
  FMinusBtn->setFixedWidth(32);
  FFrmOptions->LegendTools()->layout()->addWidget(FPlusBtn);
  FFrmOptions->LegendTools()->layout()->addWidget(FMinusBtn);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FFrmOptions);
  layout->addWidget(buttons);
  connect(FPlusBtn, &QPushButton::clicked, this, &TVectorMapDialog::Button1Click);
  connect(FMinusBtn, &QPushButton::clicked, this, &TVectorMapDialog::Button2Click);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Cancel drops the working copies only; the settings stay as they are.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TVectorMapDialog::Button1Click() {
  for (uint32_t& c : FFrmOptions->FAltColors) c = LightenColor(c, 10);
  ColorsEdited();
}

void TVectorMapDialog::Button2Click() {
  for (uint32_t& c : FFrmOptions->FAltColors) c = DarkenColor(c, 10);
  ColorsEdited();
}

void TVectorMapDialog::ColorsEdited() {
  // Marks the colours as edited, selects the matching stored scheme if there is one, and repaints
  // the legend and the colour button.
  FFrmOptions->FChanged = true;
  FFrmOptions->UpdateSchemeSelection();
  FFrmOptions->AltColorsChanged();
}

void TVectorMapDialog::accept() {
  // The CIT folders are written to the store even if the save below fails.
  if (FMaps) SaveCitFolders(FStore, FMaps->Folders());
  FSettings.AltColors = FFrmOptions->FAltColors;
  const QString oldCache = FSettings.CacheFolder;
  // GetOptions would copy the frame's cache folder, so the old one is put back; only a real change
  // in the edit box replaces it below.
  FFrmOptions->GetOptions(FSettings);
  FSettings.CacheFolder = oldCache;
  ReadVm2SchemeRecord(FFrmOptions->GetScheme(), FSettings);
  const QString cache = WithSlash(FFrmOptions->CacheFolderText().trimmed());
  // The typed folder gets a trailing slash and counts as changed only if it is non-empty and
  // differs ignoring case; 'D:/Cache' against a stored 'd:/cache/' is no change.
  const bool cacheChanged = !cache.isEmpty() && cache.compare(FSettings.CacheFolder, Qt::CaseInsensitive) != 0;
  if (cacheChanged) FSettings.CacheFolder = cache;
  if (OnSaveSettings) {
    // A failed save is reported, and the rest of accept still runs.
    try {
      OnSaveSettings();
    } catch (const EAppError& error) {
      // The edits still apply to this run.
      PromptTell(TPromptKind::Error, error.Message());
    }
  }
  if (FMaps) FMaps->SetSettings(FSettings);  // the world palette is rebuilt from them
  // ClearVectorTiles, when set, is used instead of clearing the program container's vector tiles;
  // with neither, nothing is cleared.
  if (ClearVectorTiles)
    ClearVectorTiles();
  else if (TTileContainer* tiles = ProgramTiles())
    tiles->ClearCache(tsVectorMap);
  // A new cache folder makes the maps unload and load again from it.
  if (cacheChanged && FMaps) {
    FMaps->SetCacheDir(cache);
    FMaps->Unload(false);
    FMaps->Load(false);
  }
  if (FMainWindow) {
    PostMainMessage(FMainWindow, UM_REFRESHMAPS);
    PostMainMessage(FMainWindow, UM_REFRESHFLIGHTS, 0, rfVectorMaps);
  }
  QDialog::accept();
}
