// The main window's language, problem report and task information box.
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

void TMainForm::ShowReportForm(const QString& text) {
  if (Periphery.ReportForm)
    Periphery.ReportForm(text);
  else
    ShowCrashSubmitForm(text, this);
}

