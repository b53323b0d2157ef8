/*
 * Builds and runs the shell's File, Window and Help commands: opening files, saving, closing,
 * cascading and tiling child windows, printing with preview and page setup, saved desktops and the
 * update check. Each Periphery hook, when set, replaces the built-in dialog or step it stands for.
 * The Add… methods must run in order, because AddFileAndWindowCommands places items by index among
 * those AddOpenCommands and AddMapWindowCommands added, and AddPeripheryCommands finds
 * "WindowNewWindow" and creates the desktop store that DesktopNames and LoadDesktopList
 * dereference. The preview's widget and its print processor are created and dropped together, and
 * printing or page setup while the preview is open uses the preview's processor.
 */
#include "shell/file_commands.h"

#include "options/connection_wizard.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

#include "competitionviews/contest_win.h"
#include "competitionviews/pilot_list_frame.h"
#include "core/file_opener.h"
#include "core/http_utils.h"
#include "core/log_writer.h"
#include "core/process_utils.h"
#include "core/setting.h"
#include "core/update_check.h"
#include "services/update_dialog.h"
#include "core/url_container.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "mapviews/map_cursors.h"
#include "mapviews/map_form.h"
#include "mapviews/wp_task_win.h"
#include "options/page_settings.h"
#include "options/page_setup_dlg.h"
#include "options/print_processor.h"
#include "shell/command_modules.h"
#include "shell/desktop_alert.h"
#include "shell/desktop_store.h"
#include "shell/dsk_del_dlg.h"
#include "shell/main_form.h"
#include "shell/status_progress.h"
#include "shell/wp_task_commands.h"
#include "widgets/child_windows.h"
#include "widgets/message_dialogs.h"
#include "widgets/print_preview.h"

namespace {

// Set from outside through SetStartupUpdateCheck and only read back by StartupUpdateCheckWanted.
bool GStartupUpdateCheck = false;

// Keeps the preview over the whole client area.
class TFillParent final : public QObject {
 public:
  // The filter object is parented to the child, so it is deleted with the preview.
  TFillParent(QWidget* parent, QWidget* child) : QObject(child), FChild(child) {
    parent->installEventFilter(this);
    child->setGeometry(parent->rect());
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Returning false lets the parent handle its own resize as well.
    if (e->type() == QEvent::Resize) FChild->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* FChild;
};

// Creation order, with hidden and minimised windows left out: those keep their place and size when
// tiling.
QList<QMdiSubWindow*> TileCandidates(QMdiArea* area) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
    if (w->isVisible() && !w->isMinimized()) windows.append(w);
  return windows;
}

}  // namespace

void SetStartupUpdateCheck(bool on) { GStartupUpdateCheck = on; }

TFileCommands::TFileCommands(TMainForm& main) : TCommandModule(main) {
  // The connection wizard, modal, over the drivers found in the driver folders.
  Periphery.ConnectionWizard = [this](int mode) {
    // Downloads go to, and uploads come from, the waypoints the commands act on.
    TWizardDialog::ActiveWps() = [this] { return Modules().WpTask->CommandWps(); };
    TWizardDialog::RefreshWpTaskLists() = [this] { Modules().WpTask->RefreshWpTaskLists(); };
    TWizardDialog wizard(FSettings, &Main, mode, ScanDrivers(), Main.Window());
    wizard.exec();
    TWizardDialog::ActiveWps() = nullptr;
    TWizardDialog::RefreshWpTaskLists() = nullptr;
  };
  // The declaration page's pilot button picks from the personal pilot list.
  TWizardDialog::PilotPicker() = [](QWidget* button, TDeclarationFields& f) {
    // A null result means nothing was picked. The fields are left unchanged and false tells the
    // page so.
    const TPilotGlider* p = PickPilot(button);
    if (!p) return false;
    f.GivenName = p->GivenName;
    f.Name = p->LastName;
    f.GliderType = p->Glider->ModelType;
    f.Registration = p->Glider->Registration;
    f.Class = p->Glider->CompClass;
    f.CompetitionId = p->Glider->CompId;
    return true;
  };
}

TFileCommands::~TFileCommands() = default;

// --- Building

void TFileCommands::AddOpenCommands(QMenu* file) {
  QAction* open = file->addAction(tr("&Open..."));
  open->setObjectName(QStringLiteral("OpenFile"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(open, &QAction::triggered, this, &TFileCommands::OpenFileCommand);
  FRecentMenu = file->addMenu(tr("&Recent Files"));
  FRecentMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
  UpdateRecentMenu();
  QAction* savePicture = file->addAction(tr("Save Map as &Picture..."));
  savePicture->setObjectName(QStringLiteral("SaveMapPicture"));
  connect(savePicture, &QAction::triggered, this, &TFileCommands::SaveMapPictureCommand);
}

void TFileCommands::AddMapWindowCommands(QMenu* window) {
  QAction* newMap = window->addAction(tr("New &Map Window"));
  newMap->setObjectName(QStringLiteral("NewMapWindow"));
  connect(newMap, &QAction::triggered, this, [this] { Main.NewMapWindow(); });
  window->addSeparator();
  QAction* cascade = window->addAction(tr("&Cascade"));
  cascade->setObjectName(QStringLiteral("CascadeWindows"));
  connect(cascade, &QAction::triggered, this, &TFileCommands::CascadeWindows);
  QAction* tile = window->addAction(tr("&Tile"));
  tile->setObjectName(QStringLiteral("WindowTile"));
  connect(tile, &QAction::triggered, FMdiArea, &QMdiArea::tileSubWindows);
}

void TFileCommands::AddFileAndWindowCommands(QMenu* file, QMenu* window) {
  QAction* save = NewAction(nullptr, QStringLiteral("SaveDirectFile"), tr("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
  // With the menu holding Open, Recent Files and Save Map as Picture in that order, value(2) is
  // the picture item and Save lands after Recent Files. If the index is past the end, value()
  // gives null and the action is appended.
  file->insertAction(file->actions().value(2), save);
  connect(save, &QAction::triggered, this, &TFileCommands::SaveDirectFileCommand);
  QAction* saveAs =
      NewAction(nullptr, QStringLiteral("SaveFile"), tr("Save &As ..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  // Index 3 is now the picture item again, because Save took index 2, so Save As follows Save.
  file->insertAction(file->actions().value(3), saveAs);
  connect(saveAs, &QAction::triggered, this, [this] {
    if (TMapForm* map = ActiveMapWindow()) map->SaveAs();
  });
  QAction* before = Action(QStringLiteral("FileExit"));
  // Every item built through this helper goes before Exit, in the order the calls are made.
  const auto fileAction = [&](const QString& name, const QString& text, const QKeySequence& key) {
    QAction* a = NewAction(nullptr, name, text, key);
    file->insertAction(before, a);
    return a;
  };
  connect(fileAction(QStringLiteral("FileClose"), tr("&Close"), {}), &QAction::triggered, this, [this] {
    if (QMdiSubWindow* w = FMdiArea->currentSubWindow()) w->close();
  });
  connect(fileAction(QStringLiteral("FileCloseAll"), tr("C&lose All"), {}), &QAction::triggered, this,
          &TFileCommands::CloseAllCommand);
  connect(fileAction(QStringLiteral("ActionCloseActiveWin"), tr("Close Active Window"), QKeySequence(Qt::CTRL | Qt::Key_W)),
          &QAction::triggered, this, [this] {
            if (QMdiSubWindow* w = FMdiArea->currentSubWindow()) w->close();
          });
  file->insertSeparator(before);
  connect(fileAction(QStringLiteral("ActionStdSearch"), tr("Searc&h..."), QKeySequence(Qt::CTRL | Qt::Key_F)),
          &QAction::triggered, this, [this] { Modules().Flights->SearchCommand(); });
  connect(fileAction(QStringLiteral("ActionStdConnect"), tr("Connection &Wizard"), QKeySequence(Qt::Key_F9)),
          &QAction::triggered, this, [this] {
            // The wizard opens in mode 0 here and in mode 1 for the Alt+F9 action below, which has
            // no text and acts through its shortcut.
            if (Periphery.ConnectionWizard) Periphery.ConnectionWizard(0);
          });
  connect(NewAction(nullptr, QStringLiteral("ActionStdConnectFlight"), QString(), QKeySequence(Qt::ALT | Qt::Key_F9)),
          &QAction::triggered, this, [this] {
            if (Periphery.ConnectionWizard) Periphery.ConnectionWizard(1);
            Usage(QStringLiteral("file"), QStringLiteral("connection_wizard"));
          });
  file->insertSeparator(before);

  QAction* first = window->actions().value(2);  // after New Map Window and its separator
  QAction* newWindow = NewAction(nullptr, QStringLiteral("WindowNewWindow"), tr("&New Window"));
  window->insertAction(first, newWindow);
  connect(newWindow, &QAction::triggered, this, &TFileCommands::NewWindowCommand);
  connect(NewAction(window, QStringLiteral("WindowTileHorizontally"), tr("Tile &Horizontally")), &QAction::triggered,
          this, &TFileCommands::TileHorizontally);
  connect(NewAction(window, QStringLiteral("WindowTileVertically"), tr("Tile &Vertically")), &QAction::triggered,
          this, &TFileCommands::TileVertically);
  // The Preview toolbar's close button.
  QAction* closePreview = NewAction(nullptr, QStringLiteral("ActionPreviewClose"), tr("&Close"));
  connect(closePreview, &QAction::triggered, this, &TFileCommands::ClosePreview);
  Toolbar(tbPreview)->addAction(closePreview);
}

void TFileCommands::UpdateActions() {
  // Save: a waypoints-and-tasks window with unsaved changes.
  if (QAction* save = Action(QStringLiteral("SaveDirectFile"))) {
    auto* wp = CurrentChild() ? qobject_cast<TWpTaskWin*>(CurrentChild()->widget()) : nullptr;
    // Save is enabled only for a waypoints-and-tasks child with unsaved changes. The action is
    // left alone if it does not exist yet.
    save->setEnabled(wp && wp->Modified());
  }
}

void TFileCommands::OpenFileCommand() {
  QStringList names;
  QString desktop;
  // The call is skipped when the hook is unset, when the dialog is cancelled or when no files were
  // chosen.
  if (!AskOpenFlightFiles || !AskOpenFlightFiles(true, names, desktop) || names.isEmpty()) return;
  Main.OpenFiles(JoinOpenList(names), true);
  if (desktop.isEmpty()) return;
  // The desktop chosen in the open dialog goes to the active flight window. Without
  // ApplyFlightDesktop, the stored desktop is applied by name instead.
  if (TFlightWin* window = ActiveFlightWindow()) {
    if (ApplyFlightDesktop)
      ApplyFlightDesktop(desktop, window);
    else
      ApplyDesktop(desktop);
  }
}

void TFileCommands::UpdateRecentMenu() {
  FRecentMenu->clear();
  // Each item captures its full path by value, so it opens the right file even after the list
  // changes. Only the file name is shown.
  for (const QString& name : Main.RecentFiles())
    connect(FRecentMenu->addAction(QFileInfo(name).fileName()), &QAction::triggered, this,
            [this, name] { Main.OpenFiles(JoinOpenList({name}), true); });
  FRecentMenu->setEnabled(!Main.RecentFiles().isEmpty());
}

void TFileCommands::SaveMapPictureCommand() {
  QMdiSubWindow* w = CurrentChild();
  auto* map = w ? qobject_cast<TMapForm*>(w->widget()) : nullptr;
  if (!map) {
    PromptTell(TPromptKind::Information, tr("Open a map or flight window first."));
    return;
  }
  QString selected;
  const QString name = QFileDialog::getSaveFileName(Window(), tr("Save Map as Picture"), QString(),
                                                    tr("JPEG picture (*.jpg);;Bitmap (*.bmp)"), &selected);
  if (name.isEmpty()) return;
  // Both ask for the picture's size (and the JPEG quality) first.
  if (name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) || selected.contains(QLatin1String("*.bmp")))
    map->SaveBitmap(name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".bmp"));
  else
    map->SaveJpegDialog(name);
}

void TFileCommands::CascadeWindows() {
  // Qt's own cascade restores windows that were opened maximised to the
  // size they had before, which is little more than their title bar.
  QList<QMdiSubWindow*> windows;
  // Stacking order runs from the bottom. Raising each window in turn leaves the one that was on
  // top still on top.
  for (QMdiSubWindow* w : FMdiArea->subWindowList(QMdiArea::StackingOrder))
    if (w->isVisible() && !w->isMinimized()) windows.append(w);
  if (windows.isEmpty()) return;
  QMdiSubWindow* active = FMdiArea->currentSubWindow();
  const QRect area = FMdiArea->viewport()->rect();
  QStyleOptionTitleBar option;
  option.initFrom(windows.first());
  // The offset is one title bar height, at least 16 pixels, so each title stays visible.
  const int step = std::max(windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, windows.first()), 16);
  for (QMdiSubWindow* w : windows)
    if (w->isMaximized() || w->isShaded()) w->showNormal();
  // Each window gets two thirds of the area but never less than its minimum size hint. Example: in
  // a 900x600 area with a 20-pixel step the windows are 600x400 at 0, 20, … 200, and the twelfth
  // would reach 220+400 > 600, so it starts at 0 again.
  QSize size(area.width() * 2 / 3, area.height() * 2 / 3);
  size = size.expandedTo(windows.first()->minimumSizeHint());
  QPoint at(0, 0);
  for (QMdiSubWindow* w : windows) {
    // Past the area's lower or right edge the next window starts at the top again.
    if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height()) at = QPoint(0, 0);
    w->setGeometry(QRect(at, size));
    w->raise();
    at += QPoint(step, step);
  }
  // Raising reorders the windows, so the window active before the cascade is made active again.
  if (active) FMdiArea->setActiveSubWindow(active);
}

void TFileCommands::SaveDirectFileCommand() {
  QMdiSubWindow* w = CurrentChild();
  auto* wp = w ? qobject_cast<TWpTaskWin*>(w->widget()) : nullptr;
  // An unchanged file is left alone; nothing is posted.
  if (!wp || !wp->Modified()) return;
  wp->SaveFile();
  // A posted update refreshes the Save action, which is now disabled because the window is no
  // longer modified.
  Post(UM_UPDATEACTIONS);
}

void TFileCommands::CloseAllCommand() {
  const QList<QMdiSubWindow*> children = FMdiArea->subWindowList();
  // The default list is in creation order, so the newest window closes first. A window that
  // refuses to close stays open, and the loop goes on.
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->close();
}

void TFileCommands::TileHorizontally() { Tile(true); }

void TFileCommands::TileVertically() { Tile(false); }

void TFileCommands::Tile(bool stacked) {
  // Stacked: full-width windows from top to bottom; else full-height ones
  // side by side from left to right.
  const QList<QMdiSubWindow*> windows = TileCandidates(FMdiArea);
  if (windows.isEmpty()) return;
  const QRect area = FMdiArea->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  const int length = stacked ? area.height() : area.width();
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    if (w->isMaximized()) w->showNormal();
    // Bounds come from integer division on the whole length, so neighbours meet with no gap and
    // the last one ends exactly at the edge. Example: a height of 1000 for 3 windows gives 0–333,
    // 333–666 and 666–1000.
    const int from = length * i / n, to = length * (i + 1) / n;
    if (stacked)
      w->setGeometry(0, from, area.width(), to - from);
    else
      w->setGeometry(from, 0, to - from, area.height());
  }
  Usage(QStringLiteral("window"), QStringLiteral("tile_vertically_or_horizontally"));
}

void TFileCommands::NewWindowCommand() {
  // Only an active flight window is copied. The new window gets the same flight container and each
  // of its flights, and other kinds of window get nothing.
  if (TFlightWin* active = ActiveMapWindow() ? qobject_cast<TFlightWin*>(ActiveMapWindow()) : nullptr) {
    auto* window = new TFlightWin(FFlightContainer, FSettings);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->OnRecentFile = [this](const QString& name) { Main.AddRecentFile(name); };
    window->OnOtherFiles = [this](const QStringList& names) { Main.OpenFiles(JoinOpenList(names), true); };
    FMdiArea->addSubWindow(window)->showMaximized();
    for (int i = 0; i < active->FlightCount(); ++i) window->AddFlight(active->GetFlight(i));
    window->UpdateFlights();
  }
  // The usage event is sent even when no window was made.
  Usage(QStringLiteral("window"), QStringLiteral("other_window_item"));
}

void TFileCommands::AddPeripheryCommands(QMenu* file, QMenu* window, QMenu* help) {
  // --- File: print commands, before Exit
  QAction* exitSeparator = nullptr;
  // The last separator in the File menu wins, so the print items go just before it.
  for (QAction* a : file->actions())
    if (a->isSeparator()) exitSeparator = a;
  QAction* print = NewAction(nullptr, QStringLiteral("ActionPrint"), tr("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* preview = NewAction(nullptr, QStringLiteral("ActionPreview"), tr("Print Pre&view"));
  QAction* pageSetup = NewAction(nullptr, QStringLiteral("ActionPageSetup"), tr("Page Set&up ..."));
  file->insertActions(exitSeparator, {print, preview, pageSetup});
  file->insertSeparator(print);
  connect(print, &QAction::triggered, this, &TFileCommands::PrintCommand);
  connect(preview, &QAction::triggered, this, &TFileCommands::OpenPreview);
  connect(pageSetup, &QAction::triggered, this, &TFileCommands::PageSetupCommand);

  // --- The Preview toolbar
  QToolBar* bar = Toolbar(tbPreview);
  QAction* magnifier = NewAction(nullptr, QStringLiteral("ActionPreviewMagnifier"), tr("Magnifier"));
  magnifier->setCheckable(true);
  magnifier->setChecked(true);
  connect(magnifier, &QAction::toggled, this, [this] { ApplyPreviewCursor(); });
  QAction* prev = NewAction(nullptr, QStringLiteral("ActionPreviewPrev"), tr("Previous Page"), QKeySequence(Qt::Key_PageUp));
  QAction* next = NewAction(nullptr, QStringLiteral("ActionPreviewNext"), tr("Next Page"), QKeySequence(Qt::Key_PageDown));
  connect(prev, &QAction::triggered, this, &TFileCommands::PreviewPrevPage);
  connect(next, &QAction::triggered, this, &TFileCommands::PreviewNextPage);
  // Previous and Next stay disabled until a preview opens. SetPreviewKeys switches them.
  for (QAction* a : {prev, next}) a->setEnabled(false);
  FPreviewZoom = new QComboBox(Window());
  FPreviewZoom->setObjectName(QStringLiteral("PreviewZoom"));
  FPreviewZoom->setEditable(true);
  FPreviewZoom->setToolTip(tr("Zoom"));
  FPreviewZoom->setMinimumContentsLength(10);
  // textActivated also fires for a typed text confirmed with Enter, so a custom zoom reaches
  // PreviewZoomChosen.
  connect(FPreviewZoom, &QComboBox::textActivated, this, &TFileCommands::PreviewZoomChosen);
  const QList<QAction*> existing = bar->actions();
  QAction* before = existing.value(0);
  bar->insertActions(before, {print, pageSetup, magnifier, prev, next});
  bar->insertWidget(before, FPreviewZoom);

  // --- Window: the desktops, after New Window
  FDesktopMenu = new QMenu(tr("Des&ktops"), Window());
  FDesktopMenu->setObjectName(QStringLiteral("DesktopsMenu"));
  QAction* newWindow = Action(QStringLiteral("WindowNewWindow"));
  const QList<QAction*> windowItems = window->actions();
  const qsizetype at = windowItems.indexOf(newWindow);
  // The Desktops menu follows New Window. If New Window is the last item, or missing, value() or
  // the null gives null and the menu is appended.
  window->insertMenu(at >= 0 ? windowItems.value(at + 1) : nullptr, FDesktopMenu);
  QAction* saveDesktop = NewAction(nullptr, QStringLiteral("ActionSaveDesktop"), tr("&Save Desktop..."));
  QAction* deleteDesktop = NewAction(nullptr, QStringLiteral("ActionDeleteDesktop"), tr("Dele&te ..."));
  connect(saveDesktop, &QAction::triggered, this, &TFileCommands::SaveDesktopCommand);
  connect(deleteDesktop, &QAction::triggered, this, &TFileCommands::DeleteDesktopCommand);
  // The store must exist before RebuildDesktopMenu and before any desktop command, which use it
  // without checking.
  FDesktops = std::make_unique<TDesktopStore>(Store());
  RebuildDesktopMenu();

  // --- Help: the update check
  QAction* check = NewAction(nullptr, QStringLiteral("TBXItemCheckUpdate"), tr("Check for updates"));
  QAction* about = nullptr;
  for (QAction* a : help->actions())
    if (a->objectName() == QLatin1String("HelpAbout")) about = a;
  // With no About item, about stays null and the check item is appended.
  help->insertAction(about, check);
  connect(check, &QAction::triggered, this, [this] {
    GetQzVer(true);
    Usage(QStringLiteral("help"), QStringLiteral("other_help_item"));
  });

  // The enabling follows the active child.
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TFileCommands::UpdatePrintActions);
  UpdatePrintActions();
}

bool TFileCommands::DefaultPrinter() const {
  return Periphery.HasDefaultPrinter ? Periphery.HasDefaultPrinter() : ::HasDefaultPrinter();
}

QPrinter& TFileCommands::Printer() {
  // The printer is created on first use and kept, so its settings last between print runs.
  if (!FPrinter) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without a printer of the system the printout goes to a PDF file.
    if (!DefaultPrinter()) {
      FPrinter->setOutputFormat(QPrinter::PdfFormat);
      // A fresh account may have no Documents folder yet; the print dialog refuses a missing one.
      const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      QDir().mkpath(documents);
      FPrinter->setOutputFileName(QDir(documents).filePath(QStringLiteral("Volantis.pdf")));
    }
  }
  return *FPrinter;
}

void TFileCommands::UpdatePrintActions() {
  const bool child = !FMdiArea->subWindowList().isEmpty();
  for (const char* name : {"ActionPrint", "ActionPreview", "ActionPageSetup"})
    if (QAction* a = Action(QLatin1String(name))) a->setEnabled(child || (FPreviewer && qstrcmp(name, "ActionPreview") != 0));
  QMdiSubWindow* sub = CurrentChild();
  // The Desktops menu and New Window act on flight windows, so they follow the active child's
  // kind.
  const bool flight = sub && dynamic_cast<IFlightChild*>(sub->widget());
  if (FDesktopMenu) FDesktopMenu->setEnabled(flight);
  if (QAction* a = Action(QStringLiteral("WindowNewWindow"))) a->setEnabled(flight);
}

std::unique_ptr<IPrintProcessor> TFileCommands::MakePrintProcessor() {
  QMdiSubWindow* sub = CurrentChild();
  QWidget* child = sub ? sub->widget() : nullptr;
  if (!child) return nullptr;
  // The hook replaces the whole choice of processor below.
  if (Periphery.PrintProcessor) return Periphery.PrintProcessor(child);
  // Flight, waypoints-and-tasks and competition windows print their own
  // pages; other windows their picture.
  auto* contest = qobject_cast<TContestWin*>(child);
  // Own pages need the page settings, which exist only between the module's Create and Free.
  // Without them even these windows fall back to the picture printout.
  if (FPageSettings && (qobject_cast<TFlightWin*>(child) || qobject_cast<TWpTaskWin*>(child) || contest)) {
    QPrinter& printer = Printer();
    // One device wraps the one printer. Both are reset together after a failed job, below.
    if (!FPrinterDevice) FPrinterDevice = std::make_unique<TQPrinterDevice>(printer);
    auto processor = std::make_unique<TPrintProcessor>(*FPageSettings, FSettings, *FPrinterDevice, child);
    // Without a system printer the processor is told to make job files, matching the PDF output
    // set in Printer().
    processor->JobFiles = !DefaultPrinter();
    if (contest) {
      // The engine objects the window shows: the print engine knows no competition window.
      processor->ContestWindow = true;
      processor->ContestSource = {contest->Contest(), contest->CurrentContestDay(),
                                  contest->ContestView() == kContestPilotView, contest};
    }
    return processor;
  }
  return std::make_unique<TWidgetPrintProcessor>(child);
}

TShellModule TFileCommands::PageSettingsModule() {
  TShellModule m;
  m.Name = QStringLiteral("Page settings");
  m.CreateStep = QStringLiteral("Container creation");
  m.Create = [this] {
    FPageSettings = std::make_unique<TPageSettings>();
    FPageSettings->Load(Store());
  };
  m.Save = [this] {
    if (FPageSettings) FPageSettings->Save(Store());
  };
  // The preview's processor holds a reference to the page settings, so the preview must close
  // before they are freed.
  m.Free = [this] {
    ClosePreview();
    FPageSettings.reset();
  };
  return m;
}

void TFileCommands::PrintCommand() {
  std::unique_ptr<IPrintProcessor> owned;
  // An open preview's processor is reused, so the printout matches what the preview shows.
  // Otherwise a temporary one lives only for this call.
  IPrintProcessor* processor = FPreviewProcessor.get();
  if (!processor) {
    owned = MakePrintProcessor();
    processor = owned.get();
  }
  if (!processor) return;
  const int count = processor->PreparePages();
  // Nothing is printed, and no dialog shown, when the processor has no pages.
  if (count < 1) return;
  int first = 1, last = count;
  QPrinter& printer = Printer();
  if (Periphery.PrintDialog) {
    if (!Periphery.PrintDialog(printer, first, last, count)) return;
  } else {
    QPrintDialog dialog(&printer, Window());
    dialog.setMinMax(1, count);
    dialog.setFromTo(1, count);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
      first = dialog.fromPage();
      last = dialog.toPage();
    }
  }
  // The range is forced inside 1..count with last not before first. Example: a range of 5 to 3
  // with 4 pages becomes 4 to 4.
  first = std::clamp(first, 1, count);
  last = std::clamp(last, first, count);
  processor->PrintPages(printer, first, last);
  // Qt's PDF writer stays broken after a failed write (a full disk): the
  // next print gets a new printer, unless an open preview still uses this one.
  if (processor->LastJobFailed() && !FPreviewProcessor) {
    owned.reset();
    FPrinterDevice.reset();
    FPrinter.reset();
  }
}

void TFileCommands::PageSetupCommand() {
  QPrinter& printer = Printer();
  TPageSetupDlg::TFollowUp followUp = TPageSetupDlg::fuNone;
  if (Periphery.PageSetupDialog) {
    if (!Periphery.PageSetupDialog(printer)) return;
  } else {
    // The page settings of the window's own printout; other windows set up the sheet only.
    std::unique_ptr<IPrintProcessor> owned;
    IPrintProcessor* shown = FPreviewProcessor.get();
    if (!shown) {
      owned = MakePrintProcessor();
      shown = owned.get();
    }
    // Only the window's own pages have a page setup dialog of their own. A picture printout gets
    // Qt's sheet-only dialog.
    if (auto* processor = dynamic_cast<TPrintProcessor*>(shown)) {
      TPageSetupDlg dialog(*processor, FSettings, Store(), Window());
      const int result = dialog.exec();
      // The follow-up is read before the result check, but a dialog that was not accepted still
      // returns without acting on it.
      followUp = dialog.FollowUp();
      if (result != QDialog::Accepted) return;
    } else {
      QPageSetupDialog dialog(&printer, Window());
      if (dialog.exec() != QDialog::Accepted) return;
    }
  }
  if (followUp == TPageSetupDlg::fuPrint) {
    PrintCommand();
    return;
  }
  // Preview is opened only if not already open. An open one is refreshed by the lines below
  // instead.
  if (followUp == TPageSetupDlg::fuPreview && !FPreviewer) {
    OpenPreview();
    return;
  }
  if (FPreviewer) {
    FPreviewer->UpdatePreview();
    ShowPreviewPage();
  }
}

void TFileCommands::OpenPreview() {
  if (FPreviewer) return;
  FPreviewProcessor = MakePrintProcessor();
  if (!FPreviewProcessor) return;
  // The hook, when set, supplies the previewer, but it is reparented to the MDI area and set up
  // like the built-in one.
  FPreviewer = Periphery.Previewer ? Periphery.Previewer(*FPreviewProcessor, FMdiArea)
                                   : new TPreviewer(*FPreviewProcessor, FMdiArea);
  FPreviewer->setParent(FMdiArea);
  FPreviewer->OnPageClick = [this](QMouseEvent* e) { PreviewClick(e); };
  // The preview covers the MDI area's whole client area and follows its resizes.
  new TFillParent(FMdiArea, FPreviewer);
  FPreviewer->SetSettings(&FSettings);
  FPreviewer->SetOptionsFromSettings(true);
  FPreviewer->show();
  FPreviewer->raise();

  FPreviewZoom->clear();
  FPreviewZoom->addItems({QStringLiteral("500%"), QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                          QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"),
                          tr("Page Width"), tr("Whole Page")});
  // The combo shows the previewer's current zoom, which may be one not in the list.
  FPreviewZoom->setCurrentText(FPreviewer->GetZoom());
  Main.SetPrintPreviewOpen(true);
  SetPreviewKeys(true);

  FPreviewer->SetScaledPoint(QPoint(0, 0));
  ApplyPreviewCursor();
  FPreviewer->SetPage(1);
  ShowPreviewPage();
  // Pending events are handled before activation. They may close the preview, so the pointer is
  // checked again.
  QCoreApplication::processEvents();
  if (FPreviewer) FPreviewer->SetActive(true);
}

void TFileCommands::ClosePreview() {
  if (FPreviewer) {
    FPreviewer->SetActive(false);
    // Deleting the widget also deletes its TFillParent filter object. The processor is dropped
    // only after the widget that uses it.
    delete FPreviewer.data();
    FPreviewer = nullptr;
  }
  FPreviewProcessor.reset();
  SetPreviewKeys(false);
  Main.SetPrintPreviewOpen(false);
  // Status panel 2 holds the "Page x of y" text that ShowPreviewPage writes.
  Main.StatusPanels().SetText(2, QString());
  UpdatePrintActions();
}

void TFileCommands::SetPreviewKeys(bool on) {
  // Esc, PgUp and PgDn belong to the preview only while it is open.
  for (const char* name : {"ActionPreviewPrev", "ActionPreviewNext"})
    if (QAction* a = Action(QLatin1String(name))) a->setEnabled(on);
  if (QAction* close = Action(QStringLiteral("ActionPreviewClose")))
    close->setShortcut(on ? QKeySequence(Qt::Key_Escape) : QKeySequence());
}

TPreviewer* TFileCommands::Previewer() const { return FPreviewer.data(); }

void TFileCommands::ShowPreviewPage() {
  if (!FPreviewer || !FPreviewProcessor) return;
  // The page count comes from PreparePages at each call, so it follows changes in the page setup.
  Main.StatusPanels().SetText(2, tr("Page %1 of %2").arg(FPreviewer->Page()).arg(FPreviewProcessor->PreparePages()));
}

void TFileCommands::PreviewPrevPage() {
  if (!FPreviewer) return;
  QScrollBar* bar = FPreviewer->verticalScrollBar();
  // Page Up first scrolls to the top of the page. Only when already there does it go to the
  // previous page.
  if (bar->value() > bar->minimum()) {
    bar->setValue(bar->minimum());
    return;
  }
  FPreviewer->SetScaledPoint(QPoint(0, 0));
  FPreviewer->SetPage(FPreviewer->Page() - 1);
  FPreviewer->UpdatePreview();
  ShowPreviewPage();
}

void TFileCommands::PreviewNextPage() {
  if (!FPreviewer) return;
  QScrollBar* bar = FPreviewer->verticalScrollBar();
  const int before = bar->value();
  // Page Down scrolls to the bottom first. If the value did not move, the view was already at the
  // bottom and the next page is shown.
  bar->setValue(bar->maximum());
  if (bar->value() != before) return;
  FPreviewer->SetScaledPoint(QPoint(0, 0));
  FPreviewer->SetPage(FPreviewer->Page() + 1);
  FPreviewer->UpdatePreview();
  ShowPreviewPage();
}

void TFileCommands::PreviewZoomChosen(const QString& text) {
  if (!FPreviewer) return;
  if (text != FPreviewer->GetZoom()) {
    FPreviewer->SetZoom(text);
    FPreviewer->UpdatePreview();
  }
  // A typed text stands only when the preview took it as it is.
  FPreviewZoom->setCurrentText(FPreviewer->GetZoom());
  ApplyPreviewCursor();
  FPreviewer->setFocus();
}

int TFileCommands::PreviewCursor() const { return FPreviewCursor; }

void TFileCommands::ApplyPreviewCursor() {
  if (!FPreviewer) return;
  const QAction* magnifier = Action(QStringLiteral("ActionPreviewMagnifier"));
  // Magnifier on: when zoomed in, the cursor offers zooming out; otherwise it offers zooming in.
  // Magnifier off gives 0 and the default cursor.
  FPreviewCursor = !magnifier || !magnifier->isChecked() ? 0 : FPreviewer->ZoomedIn() ? ZOOMDOWN : ZOOMUP;
  if (FPreviewCursor)
    FPreviewer->PaintBox()->setCursor(MapCursor(FPreviewCursor));
  else
    FPreviewer->PaintBox()->unsetCursor();
}

void TFileCommands::PreviewClick(QMouseEvent* e) {
  // Only a plain left click counts: no other button held and no modifier key.
  if (!FPreviewer || e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton ||
      e->modifiers() != Qt::NoModifier)
    return;
  const QAction* magnifier = Action(QStringLiteral("ActionPreviewMagnifier"));
  if (magnifier && magnifier->isChecked()) {
    FPreviewer->SetScaledPoint(e->position().toPoint());
    // The click point becomes the zoom centre. A zoomed-in page goes back to Whole Page, and any
    // other goes to 100%.
    FPreviewer->SetZoom(FPreviewCursor == ZOOMDOWN ? tr("Whole Page") : QStringLiteral("100%"));
    FPreviewer->UpdatePreview();
    ApplyPreviewCursor();
    FPreviewZoom->setCurrentText(FPreviewer->GetZoom());
  } else {
    FPreviewer->SetScaledPoint(QPoint(0, 0));
    // Without the magnifier, a click turns to the next page.
    FPreviewer->SetPage(FPreviewer->Page() + 1);
    FPreviewer->UpdatePreview();
    ShowPreviewPage();
  }
}

const QStringList& TFileCommands::DesktopNames() const { return FDesktops->Names(); }

void TFileCommands::LoadDesktopList() {
  FDesktops->LoadDesktopList();
  RebuildDesktopMenu();
}

void TFileCommands::PurgeDeletedDesktops() {
  if (FDesktops) FDesktops->PurgeDeletedDesktops();
}

void TFileCommands::RebuildDesktopMenu() {
  // The menu is rebuilt from scratch: names first, a separator only if there are names, then Save
  // and Delete.
  FDesktopMenu->clear();
  for (const QString& name : FDesktops->Names()) {
    QAction* a = FDesktopMenu->addAction(name);
    connect(a, &QAction::triggered, this, [this, name] {
      ApplyDesktop(name);
      if (Main.OnUsageEvent) Main.OnUsageEvent(QStringLiteral("main_menu"), QStringLiteral("window"), QStringLiteral("open_desktop"));
    });
  }
  if (!FDesktops->Names().isEmpty()) FDesktopMenu->addSeparator();
  FDesktopMenu->addAction(Action(QStringLiteral("ActionSaveDesktop")));
  FDesktopMenu->addAction(Action(QStringLiteral("ActionDeleteDesktop")));
}

QList<IFlightChild*> TFileCommands::FlightChildrenTopFirst() const {
  QList<IFlightChild*> found;
  // Stacking order lists the bottom window first. Reversing it puts the topmost first, the order
  // in which desktop records are saved and applied.
  QList<QMdiSubWindow*> windows = FMdiArea->subWindowList(QMdiArea::StackingOrder);
  std::reverse(windows.begin(), windows.end());
  for (QMdiSubWindow* w : windows)
    if (auto* child = w->widget() ? dynamic_cast<IFlightChild*>(w->widget()) : nullptr) found << child;
  return found;
}

void TFileCommands::SaveDesktopCommand() {
  // With kMaxDesktops names already listed, nothing is asked. This matches Save, which would
  // refuse a new name.
  if (FDesktops->Names().size() >= TDesktopStore::kMaxDesktops) return;
  QString name;
  if (Periphery.AskDesktopName) {
    if (!Periphery.AskDesktopName(name, FDesktops->Names())) return;
  } else {
    bool ok = false;
    // The combo is editable and lists the existing names, so a desktop can be overwritten by
    // picking its name or a new one typed.
    name = QInputDialog::getItem(Window(), tr("Save Desktop"), tr("Save this desktop as"), FDesktops->Names(), 0, true, &ok);
    if (!ok) return;
  }
  name = name.trimmed();
  if (name.isEmpty()) return;
  // Replacing an existing desktop needs a Yes. Any other answer leaves it unchanged.
  if (FDesktops->Names().contains(name) &&
      PromptAsk(TPromptKind::Warning, tr("%1 already exists.\rDo you want to replace it?").arg(name), pbYes | pbNo) != mrYes)
    return;
  QList<QByteArray> records;
  // One record per flight window, topmost first. Other kinds of child window are left out.
  for (IFlightChild* child : FlightChildrenTopFirst()) records << child->SaveDesktop();
  FDesktops->Save(name, records);
  RebuildDesktopMenu();
}

void TFileCommands::DeleteDesktopCommand() {
  if (FDesktops->Names().isEmpty()) return;
  QStringList left;
  if (Periphery.AskDeleteDesktops) {
    // The hook returns the names to keep, like the dialog's remaining rows.
    left = Periphery.AskDeleteDesktops(FDesktops->Names());
  } else {
    TDskDelDlg dialog(FDesktops->Names(), Window());
    dialog.exec();
    left = dialog.Names();
  }
  FDesktops->SetNames(left);
  // Groups whose names are no longer listed are removed from the store at once.
  PurgeDeletedDesktops();
  RebuildDesktopMenu();
}

void TFileCommands::ApplyDesktop(const QString& name) {
  const std::optional<QList<QByteArray>> records = FDesktops->Records(name);
  // An unknown name changes nothing, while a stored desktop with no windows still goes through the
  // steps below.
  if (!records) return;
  if (QMdiSubWindow* active = FMdiArea->currentSubWindow()) active->showNormal();
  QCoreApplication::processEvents();
  const qsizetype count = records->size();
  // One window already exists, so count - 1 new ones are made. Each is a copy of the active flight
  // window and opens on top.
  if (count >= 2) {
    for (qsizetype i = 0; i < count - 1; ++i) {
      if (Periphery.NewDesktopWindow)
        Periphery.NewDesktopWindow();
      else
        NewWindowCommand();
    }
    QCoreApplication::processEvents();
  }
  QList<QMdiSubWindow*> windows = FMdiArea->subWindowList(QMdiArea::StackingOrder);
  std::reverse(windows.begin(), windows.end());
  // Record k goes to the k-th window from the top, the same order SaveDesktopCommand used.
  // Example: 3 records go to the two new windows and the window that was active.
  for (qsizetype k = 0; k < count && k < windows.size(); ++k) {
    auto* child = windows[k]->widget() ? dynamic_cast<IFlightChild*>(windows[k]->widget()) : nullptr;
    // A short record or another kind of window is skipped.
    if (!child || records->at(k).size() < TDesktopStore::kRecordSize) continue;
    try {
      // Bytes past kRecordSize (584) are cut off, and a window that throws keeps the layout it
      // opened with.
      child->LoadDesktop(records->at(k).left(TDesktopStore::kRecordSize));
    } catch (...) {
      // a record the window cannot take leaves it as it opened
    }
  }
}

void TFileCommands::GetQzVer(bool explicitCheck) {
  QString url = Periphery.UpdateListUrl;
  if (url.isEmpty()) {
    url = TUrlContainer().GetValue(QStringLiteral("CLOUD_DEFAULT_SERVER"));
    while (url.endsWith(u'/')) url.chop(1);
    url += QStringLiteral("/static/updates/list.json");
  }
  // The reply arrives later. The guarded pointer makes the callback do nothing if this module is
  // gone by then.
  QPointer<TFileCommands> self(this);
  ExecuteAsyncHttpRequest(url, [self, explicitCheck](bool success, QBuffer& stream) {
    if (!self) return;
    if (!success) {
      // The quiet check at start-up stays quiet; asked for, it says why.
      WriteLog(QStringLiteral("error.log"), QStringLiteral("Update check: %1").arg(LastHttpFailure()));
      if (explicitCheck)
        self->PeripheryMessage(tr("Check for updates"),
                               tr("The list of updates could not be downloaded: %1").arg(LastHttpFailure()),
                               TPromptKind::Error, pbOk);
      return;
    }
    self->UpdateListReceived(stream.data(), explicitCheck);
  });
}

void TFileCommands::UpdateListReceived(const QByteArray& body, bool explicitCheck) {
  const std::optional<TUpdateOffer> offer = EvaluateUpdateList(body);
  if (!offer) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("Update check: the list of updates is unreadable"));
    if (explicitCheck)
      PeripheryMessage(tr("Check for updates"), tr("The list of updates could not be read."), TPromptKind::Error,
                       pbOk);
    return;
  }
  // An explicit check opens the update dialog at once. The start-up check shows an alert instead,
  // and clicking it opens the same dialog with the version and link carried in the alert's data.
  if (offer->Offered) {
    const QStringList data{offer->VersionText, offer->Uri};
    if (explicitCheck) {
      ShowUpdateDialog(nullptr, data);
      return;
    }
    Main.ShowAlert(tr("Volantis Update"),
              tr("Volantis %1 is available.").arg(offer->VersionText) + QStringLiteral("\n\r") + tr("Click here to update."),
              0, 5000, [this](TDesktopAlert& alert) { ShowUpdateDialog(&alert, alert.Data.toStringList()); }, data);
    return;
  }
  // When no update is offered, only an explicit check reports it. The start-up check stays silent.
  if (explicitCheck)
    PeripheryMessage(tr("Congratulations"), tr("You are using the latest version of Volantis."),
                      TPromptKind::Information, pbOk);
}

void TFileCommands::ShowUpdateDialog(TDesktopAlert* sender, const QStringList& data) {
  // The alert that was clicked is closed before the dialog opens.
  if (sender) sender->CloseAlert();
  const QString version = data.value(0), uri = data.value(1);
  if (Periphery.UpdateDialog) {
    Periphery.UpdateDialog(tr("Upgrade Volantis"), version, uri);
    return;
  }
  // "Update" opens the release's page; nothing is downloaded or run here.
  TUpdateDialog dialog(Window());
  dialog.OpenUrl = Main.Dialogs.OpenUrl;
  dialog.SetParams(tr("Upgrade Volantis"), version, uri);
  dialog.exec();
}

int TFileCommands::PeripheryMessage(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons) {
  // The hook, when set, takes the message and its answer. Otherwise a message dialog with the
  // caption is shown.
  if (Periphery.Message) return Periphery.Message(caption, text, kind, buttons);
  return MessageDlgCaption(caption, text, kind, buttons);
}

bool TFileCommands::StartupUpdateCheckWanted() { return GStartupUpdateCheck; }
