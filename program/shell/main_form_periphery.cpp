// The main window's periphery: printing and its preview, desktops, the
// user-interface language and the update check.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QBuffer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

#include "core/http_utils.h"
#include "core/log_writer.h"
#include "core/process_utils.h"
#include "core/url_container.h"
#include "mapviews/map_cursors.h"
#include "mapviews/map_form.h"
#include "planning/task.h"
#include "widgets/child_windows.h"
#include "widgets/crash_submit_form.h"
#include "shell/desktop_alert.h"
#include "shell/desktop_store.h"
#include "shell/dsk_del_dlg.h"
#include "shell/language.h"
#include "shell/main_form.h"
#include "widgets/message_dialogs.h"
#include "widgets/print_preview.h"
#include "shell/status_progress.h"
#include "shell/task_info_box.h"
#include "core/update_check.h"

namespace {

bool GStartupUpdateCheck = false;

// Keeps the preview over the whole client area.
class TFillParent final : public QObject {
 public:
  TFillParent(QWidget* parent, QWidget* child) : QObject(child), FChild(child) {
    parent->installEventFilter(this);
    child->setGeometry(parent->rect());
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize) FChild->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* FChild;
};

}  // namespace

void SetStartupUpdateCheck(bool on) { GStartupUpdateCheck = on; }

void TMainForm::AddPeripheryCommands(QMenu* file, QMenu* window, QMenu* help) {
  // --- File: print commands, before Exit
  QAction* exitSeparator = nullptr;
  for (QAction* a : file->actions())
    if (a->isSeparator()) exitSeparator = a;
  QAction* print = NewAction(nullptr, QStringLiteral("ActionPrint"), tr("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  QAction* preview = NewAction(nullptr, QStringLiteral("ActionPreview"), tr("Print Pre&view"));
  QAction* pageSetup = NewAction(nullptr, QStringLiteral("ActionPageSetup"), tr("Page Set&up ..."));
  file->insertActions(exitSeparator, {print, preview, pageSetup});
  file->insertSeparator(print);
  connect(print, &QAction::triggered, this, &TMainForm::PrintCommand);
  connect(preview, &QAction::triggered, this, &TMainForm::OpenPreview);
  connect(pageSetup, &QAction::triggered, this, &TMainForm::PageSetupCommand);

  // --- The Preview toolbar
  QToolBar* bar = FToolbars[tbPreview];
  QAction* close = Action(QStringLiteral("ActionPreviewClose"));
  if (close) {
    disconnect(close, &QAction::triggered, this, nullptr);
    connect(close, &QAction::triggered, this, &TMainForm::ClosePreview);
  }
  QAction* magnifier = NewAction(nullptr, QStringLiteral("ActionPreviewMagnifier"), tr("Magnifier"));
  magnifier->setCheckable(true);
  magnifier->setChecked(true);
  connect(magnifier, &QAction::toggled, this, [this] { ApplyPreviewCursor(); });
  QAction* prev = NewAction(nullptr, QStringLiteral("ActionPreviewPrev"), tr("Previous Page"), QKeySequence(Qt::Key_PageUp));
  QAction* next = NewAction(nullptr, QStringLiteral("ActionPreviewNext"), tr("Next Page"), QKeySequence(Qt::Key_PageDown));
  connect(prev, &QAction::triggered, this, &TMainForm::PreviewPrevPage);
  connect(next, &QAction::triggered, this, &TMainForm::PreviewNextPage);
  for (QAction* a : {prev, next}) a->setEnabled(false);
  FPreviewZoom = new QComboBox(this);
  FPreviewZoom->setObjectName(QStringLiteral("PreviewZoom"));
  FPreviewZoom->setEditable(true);
  FPreviewZoom->setToolTip(tr("Zoom"));
  FPreviewZoom->setMinimumContentsLength(10);
  connect(FPreviewZoom, &QComboBox::textActivated, this, &TMainForm::PreviewZoomChosen);
  const QList<QAction*> existing = bar->actions();
  QAction* before = existing.value(0);
  bar->insertActions(before, {print, pageSetup, magnifier, prev, next});
  bar->insertWidget(before, FPreviewZoom);

  // --- Window: the desktops, after New Window
  FDesktopMenu = new QMenu(tr("Des&ktops"), this);
  FDesktopMenu->setObjectName(QStringLiteral("DesktopsMenu"));
  QAction* newWindow = Action(QStringLiteral("WindowNewWindow"));
  const QList<QAction*> windowItems = window->actions();
  const qsizetype at = windowItems.indexOf(newWindow);
  window->insertMenu(at >= 0 ? windowItems.value(at + 1) : nullptr, FDesktopMenu);
  QAction* saveDesktop = NewAction(nullptr, QStringLiteral("ActionSaveDesktop"), tr("&Save Desktop..."));
  QAction* deleteDesktop = NewAction(nullptr, QStringLiteral("ActionDeleteDesktop"), tr("Dele&te ..."));
  connect(saveDesktop, &QAction::triggered, this, &TMainForm::SaveDesktopCommand);
  connect(deleteDesktop, &QAction::triggered, this, &TMainForm::DeleteDesktopCommand);
  FDesktops = std::make_unique<TDesktopStore>(Store());
  RebuildDesktopMenu();

  // --- Help: the update check
  QAction* check = NewAction(nullptr, QStringLiteral("TBXItemCheckUpdate"), tr("Check for updates"));
  QAction* about = nullptr;
  for (QAction* a : help->actions())
    if (a->objectName() == QLatin1String("HelpAbout")) about = a;
  help->insertAction(about, check);
  connect(check, &QAction::triggered, this, [this] {
    GetQzVer(true);
    Usage(QStringLiteral("help"), QStringLiteral("other_help_item"));
  });

  AddDeveloperCommands();

  // Help > Troubleshooting opens the report form.
  if (QAction* trouble = Action(QStringLiteral("Troubleshooting"))) {
    disconnect(trouble, &QAction::triggered, this, nullptr);
    connect(trouble, &QAction::triggered, this, [this] { ShowReportForm(QString()); });
  }

  // The enabling follows the active child.
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::UpdatePrintActions);
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::RepaintInfoBox);
  UpdatePrintActions();
}

// --- Printing

bool TMainForm::DefaultPrinter() const {
  return Periphery.HasDefaultPrinter ? Periphery.HasDefaultPrinter() : HasDefaultPrinter();
}

QPrinter& TMainForm::Printer() {
  if (!FPrinter) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without a printer of the system the printout goes to a PDF file.
    if (!DefaultPrinter()) {
      FPrinter->setOutputFormat(QPrinter::PdfFormat);
      FPrinter->setOutputFileName(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                      .filePath(QStringLiteral("Volantis.pdf")));
    }
  }
  return *FPrinter;
}

void TMainForm::UpdatePrintActions() {
  const bool child = !FMdiArea->subWindowList().isEmpty();
  for (const char* name : {"ActionPrint", "ActionPreview", "ActionPageSetup"})
    if (QAction* a = Action(QLatin1String(name))) a->setEnabled(child || (FPreviewer && qstrcmp(name, "ActionPreview") != 0));
  QMdiSubWindow* sub = CurrentChild(FMdiArea);
  const bool flight = sub && dynamic_cast<IFlightChild*>(sub->widget());
  if (FDesktopMenu) FDesktopMenu->setEnabled(flight);
  if (QAction* a = Action(QStringLiteral("WindowNewWindow"))) a->setEnabled(flight);
}

std::unique_ptr<IPrintProcessor> TMainForm::MakePrintProcessor() {
  QMdiSubWindow* sub = CurrentChild(FMdiArea);
  QWidget* child = sub ? sub->widget() : nullptr;
  if (!child) return nullptr;
  if (Periphery.PrintProcessor) return Periphery.PrintProcessor(child);
  return std::make_unique<TWidgetPrintProcessor>(child);
}

void TMainForm::PrintCommand() {
  std::unique_ptr<IPrintProcessor> owned;
  IPrintProcessor* processor = FPreviewProcessor.get();
  if (!processor) {
    owned = MakePrintProcessor();
    processor = owned.get();
  }
  if (!processor) return;
  const int count = processor->PreparePages();
  if (count < 1) return;
  int first = 1, last = count;
  QPrinter& printer = Printer();
  if (Periphery.PrintDialog) {
    if (!Periphery.PrintDialog(printer, first, last, count)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, count);
    dialog.setFromTo(1, count);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
      first = dialog.fromPage();
      last = dialog.toPage();
    }
  }
  first = std::clamp(first, 1, count);
  last = std::clamp(last, first, count);
  processor->PrintPages(printer, first, last);
}

void TMainForm::PageSetupCommand() {
  QPrinter& printer = Printer();
  if (Periphery.PageSetupDialog) {
    if (!Periphery.PageSetupDialog(printer)) return;
  } else {
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (FPreviewer) {
    FPreviewer->UpdatePreview();
    ShowPreviewPage();
  }
}

void TMainForm::OpenPreview() {
  if (FPreviewer) return;
  FPreviewProcessor = MakePrintProcessor();
  if (!FPreviewProcessor) return;
  FPreviewer = Periphery.Previewer ? Periphery.Previewer(*FPreviewProcessor, FMdiArea)
                                   : new TPreviewer(*FPreviewProcessor, FMdiArea);
  FPreviewer->setParent(FMdiArea);
  FPreviewer->OnPageClick = [this](QMouseEvent* e) { PreviewClick(e); };
  new TFillParent(FMdiArea, FPreviewer);
  FPreviewer->SetOptionsFromSettings(true);
  FPreviewer->show();
  FPreviewer->raise();

  FPreviewZoom->clear();
  FPreviewZoom->addItems({QStringLiteral("500%"), QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
                          QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"),
                          tr("Page Width"), tr("Whole Page")});
  FPreviewZoom->setCurrentText(FPreviewer->GetZoom());
  SetPrintPreviewOpen(true);
  SetPreviewKeys(true);

  FPreviewer->SetScaledPoint(QPoint(0, 0));
  ApplyPreviewCursor();
  FPreviewer->SetPage(1);
  ShowPreviewPage();
  QCoreApplication::processEvents();
  if (FPreviewer) FPreviewer->SetActive(true);
}

void TMainForm::ClosePreview() {
  if (FPreviewer) {
    FPreviewer->SetActive(false);
    delete FPreviewer.data();
    FPreviewer = nullptr;
  }
  FPreviewProcessor.reset();
  SetPreviewKeys(false);
  SetPrintPreviewOpen(false);
  FPanels->SetText(2, QString());
  UpdatePrintActions();
}

void TMainForm::SetPreviewKeys(bool on) {
  // Esc, PgUp and PgDn belong to the preview only while it is open.
  for (const char* name : {"ActionPreviewPrev", "ActionPreviewNext"})
    if (QAction* a = Action(QLatin1String(name))) a->setEnabled(on);
  if (QAction* close = Action(QStringLiteral("ActionPreviewClose")))
    close->setShortcut(on ? QKeySequence(Qt::Key_Escape) : QKeySequence());
}

TPreviewer* TMainForm::Previewer() const { return FPreviewer.data(); }

void TMainForm::ShowPreviewPage() {
  if (!FPreviewer || !FPreviewProcessor) return;
  FPanels->SetText(2, tr("Page %1 of %2").arg(FPreviewer->Page()).arg(FPreviewProcessor->PreparePages()));
}

void TMainForm::PreviewPrevPage() {
  if (!FPreviewer) return;
  QScrollBar* bar = FPreviewer->verticalScrollBar();
  if (bar->value() > bar->minimum()) {
    bar->setValue(bar->minimum());
    return;
  }
  FPreviewer->SetScaledPoint(QPoint(0, 0));
  FPreviewer->SetPage(FPreviewer->Page() - 1);
  FPreviewer->UpdatePreview();
  ShowPreviewPage();
}

void TMainForm::PreviewNextPage() {
  if (!FPreviewer) return;
  QScrollBar* bar = FPreviewer->verticalScrollBar();
  const int before = bar->value();
  bar->setValue(bar->maximum());
  if (bar->value() != before) return;
  FPreviewer->SetScaledPoint(QPoint(0, 0));
  FPreviewer->SetPage(FPreviewer->Page() + 1);
  FPreviewer->UpdatePreview();
  ShowPreviewPage();
}

void TMainForm::PreviewZoomChosen(const QString& text) {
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

int TMainForm::PreviewCursor() const { return FPreviewCursor; }

void TMainForm::ApplyPreviewCursor() {
  if (!FPreviewer) return;
  const QAction* magnifier = Action(QStringLiteral("ActionPreviewMagnifier"));
  FPreviewCursor = !magnifier || !magnifier->isChecked() ? 0 : FPreviewer->ZoomedIn() ? ZOOMDOWN : ZOOMUP;
  if (FPreviewCursor)
    FPreviewer->PaintBox()->setCursor(MapCursor(FPreviewCursor));
  else
    FPreviewer->PaintBox()->unsetCursor();
}

void TMainForm::PreviewClick(QMouseEvent* e) {
  if (!FPreviewer || e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton ||
      e->modifiers() != Qt::NoModifier)
    return;
  const QAction* magnifier = Action(QStringLiteral("ActionPreviewMagnifier"));
  if (magnifier && magnifier->isChecked()) {
    FPreviewer->SetScaledPoint(e->position().toPoint());
    FPreviewer->SetZoom(FPreviewCursor == ZOOMDOWN ? tr("Whole Page") : QStringLiteral("100%"));
    FPreviewer->UpdatePreview();
    ApplyPreviewCursor();
    FPreviewZoom->setCurrentText(FPreviewer->GetZoom());
  } else {
    FPreviewer->SetScaledPoint(QPoint(0, 0));
    FPreviewer->SetPage(FPreviewer->Page() + 1);
    FPreviewer->UpdatePreview();
    ShowPreviewPage();
  }
}

// --- Desktops

const QStringList& TMainForm::DesktopNames() const { return FDesktops->Names(); }

void TMainForm::LoadDesktopList() {
  FDesktops->LoadDesktopList();
  RebuildDesktopMenu();
}

void TMainForm::PurgeDeletedDesktops() {
  if (FDesktops) FDesktops->PurgeDeletedDesktops();
}

void TMainForm::RebuildDesktopMenu() {
  FDesktopMenu->clear();
  for (const QString& name : FDesktops->Names()) {
    QAction* a = FDesktopMenu->addAction(name);
    connect(a, &QAction::triggered, this, [this, name] {
      ApplyDesktop(name);
      if (OnUsageEvent) OnUsageEvent(QStringLiteral("main_menu"), QStringLiteral("window"), QStringLiteral("open_desktop"));
    });
  }
  if (!FDesktops->Names().isEmpty()) FDesktopMenu->addSeparator();
  FDesktopMenu->addAction(Action(QStringLiteral("ActionSaveDesktop")));
  FDesktopMenu->addAction(Action(QStringLiteral("ActionDeleteDesktop")));
}

QList<IFlightChild*> TMainForm::FlightChildrenTopFirst() const {
  QList<IFlightChild*> found;
  QList<QMdiSubWindow*> windows = FMdiArea->subWindowList(QMdiArea::StackingOrder);
  std::reverse(windows.begin(), windows.end());
  for (QMdiSubWindow* w : windows)
    if (auto* child = w->widget() ? dynamic_cast<IFlightChild*>(w->widget()) : nullptr) found << child;
  return found;
}

void TMainForm::SaveDesktopCommand() {
  if (FDesktops->Names().size() >= TDesktopStore::kMaxDesktops) return;
  QString name;
  if (Periphery.AskDesktopName) {
    if (!Periphery.AskDesktopName(name, FDesktops->Names())) return;
  } else {
    bool ok = false;
    name = QInputDialog::getItem(this, tr("Save Desktop"), tr("Save this desktop as"), FDesktops->Names(), 0, true, &ok);
    if (!ok) return;
  }
  name = name.trimmed();
  if (name.isEmpty()) return;
  if (FDesktops->Names().contains(name) &&
      PromptAsk(TPromptKind::Warning, tr("%1 already exists.\rDo you want to replace it?").arg(name), pbYes | pbNo) != mrYes)
    return;
  QList<QByteArray> records;
  for (IFlightChild* child : FlightChildrenTopFirst()) records << child->SaveDesktop();
  FDesktops->Save(name, records);
  RebuildDesktopMenu();
}

void TMainForm::DeleteDesktopCommand() {
  if (FDesktops->Names().isEmpty()) return;
  QStringList left;
  if (Periphery.AskDeleteDesktops) {
    left = Periphery.AskDeleteDesktops(FDesktops->Names());
  } else {
    TDskDelDlg dialog(FDesktops->Names(), this);
    dialog.exec();
    left = dialog.Names();
  }
  FDesktops->SetNames(left);
  PurgeDeletedDesktops();
  RebuildDesktopMenu();
}

void TMainForm::ApplyDesktop(const QString& name) {
  const std::optional<QList<QByteArray>> records = FDesktops->Records(name);
  if (!records) return;
  if (QMdiSubWindow* active = FMdiArea->currentSubWindow()) active->showNormal();
  QCoreApplication::processEvents();
  const qsizetype count = records->size();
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
  for (qsizetype k = 0; k < count && k < windows.size(); ++k) {
    auto* child = windows[k]->widget() ? dynamic_cast<IFlightChild*>(windows[k]->widget()) : nullptr;
    // A short record or another kind of window is skipped.
    if (!child || records->at(k).size() < TDesktopStore::kRecordSize) continue;
    try {
      child->LoadDesktop(records->at(k).left(TDesktopStore::kRecordSize));
    } catch (...) {
    }
  }
}

// --- Language

void TMainForm::LoadLanguage() {
  language::InstallTranslator();
  const QString code = LanguageCodeByIndex(StoredLanguageIndex(Store()));
  language::UseLanguage(QStringLiteral("en"));
  language::KeepOutOfTranslation(this);
  language::TranslateComponent(this);
  language::UseLanguage(code);
  language::TranslateComponent(this);
}

void TMainForm::SaveLanguage() { StoreLanguageIndex(Store(), language::CurrentLanguage()); }

// --- Update check

void TMainForm::GetQzVer(bool explicitCheck) {
  QString url = Periphery.UpdateListUrl;
  if (url.isEmpty()) {
    url = TUrlContainer().GetValue(QStringLiteral("CLOUD_DEFAULT_SERVER"));
    while (url.endsWith(u'/')) url.chop(1);
    url += QStringLiteral("/static/updates/list.json");
  }
  QPointer<TMainForm> self(this);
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

void TMainForm::UpdateListReceived(const QByteArray& body, bool explicitCheck) {
  const std::optional<TUpdateOffer> offer = EvaluateUpdateList(body);
  if (!offer) {
    WriteLog(QStringLiteral("error.log"), QStringLiteral("Update check: the list of updates is unreadable"));
    if (explicitCheck)
      PeripheryMessage(tr("Check for updates"), tr("The list of updates could not be read."), TPromptKind::Error,
                       pbOk);
    return;
  }
  if (offer->Offered) {
    const QStringList data{offer->VersionText, offer->Uri};
    if (explicitCheck) {
      ShowUpdateDialog(nullptr, data);
      return;
    }
    ShowAlert(tr("Volantis Update"),
              tr("Volantis %1 is available.").arg(offer->VersionText) + QStringLiteral("\n\r") + tr("Click here to update."),
              0, 5000, [this](TDesktopAlert& alert) { ShowUpdateDialog(&alert, alert.Data.toStringList()); }, data);
    return;
  }
  if (explicitCheck)
    PeripheryMessage(tr("Congratulations"), tr("You are using the latest version of Volantis."),
                      TPromptKind::Information, pbOk);
}

void TMainForm::ShowUpdateDialog(TDesktopAlert* sender, const QStringList& data) {
  if (sender) sender->CloseAlert();
  const QString version = data.value(0), uri = data.value(1);
  if (Periphery.UpdateDialog) {
    Periphery.UpdateDialog(tr("Upgrade Volantis"), version, uri);
    return;
  }
  // Accepting opens the release's page; nothing is downloaded or run here.
  if (PeripheryMessage(tr("Upgrade Volantis"), tr("Volantis %1 is available.").arg(version) + u'\r' +
                                                    tr("Do you want to open its page?"),
                        TPromptKind::Information, pbYes | pbNo) == mrYes &&
      !uri.isEmpty() && Dialogs.OpenUrl)
    Dialogs.OpenUrl(QUrl(uri));
}

int TMainForm::PeripheryMessage(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons) {
  if (Periphery.Message) return Periphery.Message(caption, text, kind, buttons);
  return MessageDlgCaption(caption, text, kind, buttons);
}

void TMainForm::ShowReportForm(const QString& text) {
  if (Periphery.ReportForm)
    Periphery.ReportForm(text);
  else
    ShowCrashSubmitForm(text, this);
}

void TMainForm::RepaintInfoBox() {
  auto* box = findChild<QLabel*>(QStringLiteral("TaskInfoBox"));
  if (!box) return;
  TMapForm* map = ActiveMapWindow();
  // The task as it would be stored: a point still being placed is not part of it.
  const std::unique_ptr<TTask> task = map && map->RouteEditing() ? map->SettledEditTask() : nullptr;
  box->setText(task ? TaskInfoHtml(*task, -1) : QString());
}

bool TMainForm::StartupUpdateCheckWanted() { return GStartupUpdateCheck; }
