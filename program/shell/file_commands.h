// The File and Window commands: opening files (the open dialog, recent
// files), saving (the active waypoints file, the map as a picture), closing,
// the windows' arrangement and copies, the recorder connection, printing with
// its preview, the desktops of flight windows and the update check.
#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/prompt.h"
#include "shell/command_module.h"
#include "shell/startup_sequence.h"

class IFlightChild;
class IPrintProcessor;
class IPrinterDevice;
struct TPageSettings;
class QComboBox;
class QMouseEvent;
class QPrinter;
class TDesktopAlert;
class TDesktopStore;
class TPreviewer;

class TFileCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TFileCommands(TMainForm& main);
  ~TFileCommands() override;

  // --- Building the menus (in the order of the menu bar)
  // File: Open, Recent Files and Save Map as Picture.
  void AddOpenCommands(QMenu* file);
  // File: Save, Save As, the closing commands, the search and the
  // connection wizard; Window: New Window and the tiling.
  void AddFileAndWindowCommands(QMenu* file, QMenu* window);
  // Window: New Map Window, Cascade and Tile.
  void AddMapWindowCommands(QMenu* window);
  // File: print commands; the Preview toolbar; Window: Desktops; Help: the update check.
  void AddPeripheryCommands(QMenu* file, QMenu* window, QMenu* help);
  void UpdateActions() override;

  // --- Opening
  // File > Open: the open dialog; a desktop chosen there is applied to the new window.
  void OpenFileCommand();
  // The open dialog with preview (desktopChoice: the desktop list is
  // offered): false when cancelled; tests replace it.
  std::function<bool(bool desktopChoice, QStringList& names, QString& desktop)> AskOpenFlightFiles;
  // Applies a named desktop after the open dialog chose one (tests replace
  // it; by default the desktops store applies it to the windows).
  std::function<void(const QString& desktop, TFlightWin* window)> ApplyFlightDesktop;
  // The Recent Files menu from the main window's list.
  void UpdateRecentMenu();

  // --- Saving, closing, windows
  void SaveDirectFileCommand();
  // File > Save Map as Picture: the active map or flight window's view.
  void SaveMapPictureCommand();
  void CloseAllCommand();
  // Window > Cascade: the visible children overlap, each at two thirds of
  // the area, one title bar lower and to the right than the one before.
  void CascadeWindows();
  void TileHorizontally();
  void TileVertically();
  // A copy of the active flight window.
  void NewWindowCommand();

  // --- Printing and preview, desktops, update check
  struct TPeripheryHooks {
    // The printout of a child window (null: its picture as one page).
    std::function<std::unique_ptr<IPrintProcessor>(QWidget* child)> PrintProcessor;
    // The preview frame over a printout (null: TPreviewer).
    std::function<TPreviewer*(IPrintProcessor& processor, QWidget* parent)> Previewer;
    // The print dialog: false when cancelled; the range from 1 (null: Qt's).
    std::function<bool(QPrinter& printer, int& first, int& last, int count)> PrintDialog;
    std::function<bool(QPrinter& printer)> PageSetupDialog;
    // Whether the system has a default printer (null: HasDefaultPrinter).
    std::function<bool()> HasDefaultPrinter;
    // The desktop name dialog (false: cancelled) and the delete dialog (the names left).
    std::function<bool(QString& name, const QStringList& names)> AskDesktopName;
    std::function<QStringList(const QStringList& names)> AskDeleteDesktops;
    // Opens a copy of the active flight window (null: New Window).
    std::function<void()> NewDesktopWindow;
    // The update list's address (empty: the cloud service's).
    QString UpdateListUrl;
    // The update dialog (title, version, release page) (null: a question).
    std::function<void(const QString& title, const QString& version, const QString& uri)> UpdateDialog;
    // The flight-recorder connection wizard in start mode 0 or 1.
    std::function<void(int mode)> ConnectionWizard;
    // A message with its own caption (null: the message dialog).
    std::function<int(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons)> Message;
  };
  TPeripheryHooks Periphery;
  // The page settings every printout shares: created and loaded at start-up,
  // saved at shutdown.
  TShellModule PageSettingsModule();
  TPageSettings* PageSettings() const noexcept { return FPageSettings.get(); }
  // File > Print, Print Preview, Page Setup.
  void PrintCommand();
  void OpenPreview();
  void ClosePreview();
  void PageSetupCommand();
  TPreviewer* Previewer() const;
  void PreviewPrevPage();
  void PreviewNextPage();
  // A zoom text chosen or typed in the Preview toolbar's box.
  void PreviewZoomChosen(const QString& text);
  void PreviewClick(QMouseEvent* e);
  // The cursor over the preview's page: ZOOMUP, ZOOMDOWN or 0 (the arrow).
  int PreviewCursor() const;
  // Window > Desktops.
  const QStringList& DesktopNames() const;
  void LoadDesktopList();
  void PurgeDeletedDesktops();
  void ApplyDesktop(const QString& name);
  void SaveDesktopCommand();
  void DeleteDesktopCommand();
  // The update check: quiet at start-up, explicit from the Help menu.
  void GetQzVer(bool explicitCheck);
  void UpdateListReceived(const QByteArray& body, bool explicitCheck);
  // data: the offered version and its page; sender: the notification or null.
  void ShowUpdateDialog(TDesktopAlert* sender, const QStringList& data);
  static bool StartupUpdateCheckWanted();
  // A message through Periphery.Message, else the message dialog.
  int PeripheryMessage(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons);

 private:
  void Tile(bool stacked);
  void UpdatePrintActions();
  bool DefaultPrinter() const;
  QPrinter& Printer();
  std::unique_ptr<IPrintProcessor> MakePrintProcessor();
  void ShowPreviewPage();
  void ApplyPreviewCursor();
  void SetPreviewKeys(bool on);
  void RebuildDesktopMenu();
  QList<IFlightChild*> FlightChildrenTopFirst() const;

  QMenu* FRecentMenu = nullptr;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<IPrinterDevice> FPrinterDevice;
  std::unique_ptr<TPageSettings> FPageSettings;
  std::unique_ptr<IPrintProcessor> FPreviewProcessor;
  QPointer<TPreviewer> FPreviewer;
  QComboBox* FPreviewZoom = nullptr;
  int FPreviewCursor = 0;
  QMenu* FDesktopMenu = nullptr;
  std::unique_ptr<TDesktopStore> FDesktops;
};

// The quiet update check at start-up runs only when set (the real program).
void SetStartupUpdateCheck(bool on);
