// The main window's periphery: the update list and its check, desktops,
// printing and the preview, the user-interface language.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <atomic>
#include <mutex>

#include "../core/data_root.h"
#include "core/devel_switches.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight_container.h"
#include "loopback_http_server.h"
#include "mapviews/map_cursors.h"
#include "widgets/child_windows.h"
#include "shell/desktop_alert.h"
#include "shell/desktop_store.h"
#include "shell/dsk_del_dlg.h"
#include "shell/language.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "widgets/print_preview.h"
#include "shell/status_progress.h"
#include "core/update_check.h"
#include "pump_until.h"

namespace {

// Calling sendPostedEvents alone does not run DeferredDelete events, so the second call is what
// actually destroys objects handed to deleteLater, such as a closed preview.
void Flush() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- The update list

std::string UpdateList(const std::string& versions) {
  // A decoy product comes first, and the wanted product's beta channel offers 99.0; because the
  // tests below expect the release entries, the check must pick the product by key and its release
  // channel, or every check would offer 99.0.
  return R"({"products":[{"key":"other","channels":[]},{"key":"volantis","channels":[{"key":"beta","versions":[)"
         R"({"is_active":true,"version":"99.0","created_at":"2026-01-01 10:00:00","uri":"https://x/beta"}]},)"
         R"({"key":"release","versions":[)" +
         versions + "]}]}]}";
}

// A null argument leaves that field out of the entry, so entries lacking a version, date or link
// can be built.
std::string Version(const char* version, bool active = true, const char* created = "2026-05-01 12:30:00",
                    const char* uri = "https://example.test/release") {
  std::string v = std::string("{\"is_active\":") + (active ? "true" : "false");
  if (version) v += std::string(",\"version\":\"") + version + "\"";
  if (created) v += std::string(",\"created_at\":\"") + created + "\"";
  if (uri) v += std::string(",\"uri\":\"") + uri + "\"";
  return v + "}";
}

// Each test gets a shown window of fixed size, with no desktops left in the settings store from an
// earlier run. The message and update-dialog hooks are recorders, so no modal box blocks the test.
class Periphery : public ::testing::Test {
 protected:
  Periphery() {
    QSettings(QStringLiteral("Pelmora"), QStringLiteral("Volantis")).remove(QStringLiteral("Desktops"));
    form.resize(1000, 800);
    form.show();
    // The recorder always answers mrOk; joining caption and text with "|" lets one string
    // comparison check both.
    form.Commands().File->Periphery.Message = [this](const QString& caption, const QString& text, TPromptKind, TPromptButtons) {
      messages << caption + "|" + text;
      return mrOk;
    };
    form.Commands().File->Periphery.UpdateDialog = [this](const QString& title, const QString& version, const QString&) {
      dialogs << title + "|" + version;
    };
    Flush();
  }
  TDesktopAlert* Alert() const {
    const QList<TDesktopAlert*> alerts = form.findChildren<TDesktopAlert*>();
    // The newest alert is the last child found, or nullptr when none exists.
    return alerts.isEmpty() ? nullptr : alerts.constLast();
  }
  // Members are built in declaration order, so the settings and the scripted prompt scope exist
  // before the window that uses them is constructed.
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form{settings};
  QStringList messages, dialogs;
};

TEST_F(Periphery, TheUpdateCheckOffersQuietlyOrSaysTheProgramIsCurrent) {
  std::string body;
  int status = 200;
  // The handler runs on the server's thread: served counts requests, and lock guards the status
  // and body that answer replaces from the test thread.
  std::atomic<int> served{0};
  std::mutex lock;
  // Declared after what its handler uses, so it stops first.
  loopback::LoopbackHttpServer server;
  server.SetHandler([&](const loopback::HttpRequest&) {
    std::lock_guard<std::mutex> hold(lock);
    ++served;
    return loopback::HttpResponse::Status(status, body);
  });
  const auto answer = [&](int s, std::string b) {
    std::lock_guard<std::mutex> hold(lock);
    status = s;
    body = std::move(b);
  };
  form.Commands().File->Periphery.UpdateListUrl = QString::fromStdString(server.Url("/static/updates/list.json"));

  // With the next step, 10.8 must rank above 10.76 while 10.76 counts as current, so the parts
  // after the dot are not compared as whole numbers (8 against 76).
  answer(200, UpdateList(Version("10.76")));
  form.Commands().File->GetQzVer(true);
  // The reply arrives asynchronously, so the event loop is pumped until the recorder sees the
  // message.
  ASSERT_TRUE(PumpUntil([&] { return !messages.isEmpty(); }));
  EXPECT_EQ(messages.value(0), "Congratulations|You are using the latest version of Volantis.");

  answer(200, UpdateList(Version("10.8")));
  // A quiet check that finds a newer version shows a desktop alert instead of a message.
  form.Commands().File->GetQzVer(false);
  ASSERT_TRUE(PumpUntil([&] { return Alert() != nullptr; }));
  EXPECT_EQ(Alert()->Header(), "Volantis Update");
  EXPECT_EQ(Alert()->Message(), "Volantis 10.8 is available.\n\rClick here to update.");
  EXPECT_TRUE(Alert()->Waiting());  // shown after its delay
  Alert()->Click();
  EXPECT_EQ(dialogs, QStringList{"Upgrade Volantis|10.8"});
  // An asked check that finds 10.8 opens the update dialog directly, which makes it the second
  // recorded dialog.
  form.Commands().File->GetQzVer(true);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.size() == 2; }));

  // Asked for, a failed check says why; the quiet one at start-up says nothing.
  struct TCase {
    int status;
    std::string body;
    bool asked;
    const char* said;
  };
  for (const TCase& c : {TCase{404, UpdateList(Version("10.76")), true,
                               "Check for updates|The list of updates could not be downloaded: the server answered HTTP 404"},
                         TCase{200, "<html>", true, "Check for updates|The list of updates could not be read."},
                         TCase{503, "", false, nullptr}, TCase{200, "<html>", false, nullptr}}) {
    messages.clear();
    // The count is taken before answering, so the wait below knows that this request, not an
    // earlier one, reached the server.
    const int before = served;
    answer(c.status, c.body);
    form.Commands().File->GetQzVer(c.asked);
    ASSERT_TRUE(PumpUntil([&] { return served > before; }));
    if (c.said) {
      ASSERT_TRUE(PumpUntil([&] { return !messages.isEmpty(); }));
      EXPECT_EQ(messages, QStringList{c.said});
    } else {
      const int after = served;
      // Nothing raises served again, so this only pumps events for the whole timeout, leaving time
      // for a late message to appear.
      PumpUntil([&] { return served > after; }, 300);  // time for the completion to arrive
      EXPECT_TRUE(messages.isEmpty());
    }
  }
  // No failed check, asked or quiet, opens an update dialog.
  EXPECT_EQ(dialogs.size(), 2);

  // No server at all: the check names the place it could not reach.
  int port = 0;
  {
    // The server stops at the end of this block, which leaves its port with no listener for the
    // check below.
    loopback::LoopbackHttpServer gone;
    port = gone.Port();
  }
  form.Commands().File->Periphery.UpdateListUrl = QStringLiteral("http://127.0.0.1:%1/static/updates/list.json").arg(port);
  messages.clear();
  form.Commands().File->GetQzVer(true);
  // A refused or unanswered connection can take longer to fail than an HTTP error, so this wait is
  // longer.
  ASSERT_TRUE(PumpUntil([&] { return !messages.isEmpty(); }, 15000));
  EXPECT_EQ(messages.value(0),
            QStringLiteral("Check for updates|The list of updates could not be downloaded: no answer from 127.0.0.1:%1")
                .arg(port));
}

// --- Desktops

// A flight window that keeps a 584-byte record: its number in the first byte.
class TFakeFlight final : public QWidget, public IFlightChild {
 public:
  explicit TFakeFlight(int id) : Id(id) {}
  void Refresh3D(intptr_t) override {}
  // Byte 0 carries the window's number, so a test can tell which window's record landed under
  // which key.
  QByteArray SaveDesktop() const override {
    QByteArray record(TDesktopStore::kRecordSize, '\0');
    record[0] = static_cast<char>(Id);
    return record;
  }
  // The record is kept for inspection, and loading always reports success.
  bool LoadDesktop(const QByteArray& record) override {
    Loaded = record;
    return true;
  }
  int Id;
  QByteArray Loaded;
};

class Desktops : public Periphery {
 protected:
  // Loading the list first makes the command's names match the store. Windows that applying a
  // desktop opens get numbers from 100 up, so they are told apart from the ones a test adds.
  Desktops() {
    form.Commands().File->LoadDesktopList();
    form.Commands().File->Periphery.NewDesktopWindow = [this] { Add(100 + next++); };
  }
  TFakeFlight* Add(int id) {
    auto* w = new TFakeFlight(id);
    QMdiSubWindow* sub = form.mdiArea()->addSubWindow(w);
    sub->show();
    // The window added last becomes active and so topmost; Flush lets the activation take effect
    // before the next step.
    form.mdiArea()->setActiveSubWindow(sub);
    Flush();
    return w;
  }
  void SaveAs(const QString& name) {
    // The name hook fills in the given name and reports acceptance, so the save goes ahead without
    // a dialog.
    form.Commands().File->Periphery.AskDesktopName = [name](QString& out, const QStringList&) {
      out = name;
      return true;
    };
    form.Commands().File->SaveDesktopCommand();
  }
  // This uses the same organization and application names that the fixture clears, so it reads
  // what the commands write.
  QSettings store{QStringLiteral("Pelmora"), QStringLiteral("Volantis")};
  int next = 0;
};

TEST_F(Desktops, SavingWritesOneRecordPerFlightWindowAndReplacesTheOldOnes) {
  for (int id : {1, 2, 3}) Add(id);
  store.setValue("Desktops/Three/Win_3", QByteArray(584, 'x'));  // left by an older layout
  // Reloading makes "Three" an existing desktop before the save.
  form.Commands().File->LoadDesktopList();
  prompt.Push(mrYes);
  SaveAs("Three");
  store.sync();
  store.beginGroup("Desktops/Three");
  // The stale Win_3 key is gone, so saving replaces the whole group instead of overwriting keys
  // one by one.
  EXPECT_EQ(store.childKeys(), (QStringList{"Win_0", "Win_1", "Win_2"}));
  // The topmost window first.
  EXPECT_EQ(store.value("Win_0").toByteArray().size(), 584);
  // Window 3 was added last and is topmost, and Win_0 holds its record; window 1, at the bottom,
  // ends in Win_2.
  EXPECT_EQ(store.value("Win_0").toByteArray()[0], 3);
  EXPECT_EQ(store.value("Win_2").toByteArray()[0], 1);
  store.endGroup();
  EXPECT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(form.Commands().File->DesktopNames(), QStringList{"Three"});

  // A name with separators stays one desktop.
  SaveAs("a/b\\c");
  // Reading back from the store shows the name survives encoding into a group name and decoding
  // back.
  form.Commands().File->LoadDesktopList();
  EXPECT_TRUE(form.Commands().File->DesktopNames().contains("a/b\\c"));
  EXPECT_EQ(form.Commands().File->DesktopNames().size(), 2);

  // Eight desktops: Save does nothing.
  for (int i = 0; i < 6; ++i) SaveAs(QString("D%1").arg(i));
  // The two desktops saved so far plus these six make eight.
  ASSERT_EQ(form.Commands().File->DesktopNames().size(), 8);
  bool asked = false;
  // The hook records any call; staying false shows the command stopped before asking for a name.
  form.Commands().File->Periphery.AskDesktopName = [&](QString&, const QStringList&) { return asked = true; };
  form.Commands().File->SaveDesktopCommand();
  EXPECT_FALSE(asked);

  // The delete dialog: nothing selected or Escape keeps every desktop;
  // Delete takes the selected ones.
  {
    TDskDelDlg dialog(form.Commands().File->DesktopNames());
    // With no row selected, Delete removes nothing.
    dialog.DeleteBtnClick();
    EXPECT_EQ(dialog.Names(), form.Commands().File->DesktopNames());
  }
  {
    TDskDelDlg dialog(form.Commands().File->DesktopNames());
    dialog.DskList()->item(1)->setSelected(true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape with row 1 selected still removes nothing.
    QCoreApplication::sendEvent(dialog.DskList(), &escape);
    EXPECT_EQ(dialog.Names().size(), 8);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    dialog.DskList()->item(2)->setSelected(true);
    // Rows 1 and 2 are both selected now, so Delete takes two of the eight names, leaving 6.
    QCoreApplication::sendEvent(dialog.DskList(), &del);
    EXPECT_EQ(dialog.Names().size(), 6);
  }
  // The hook returns the names to keep; dropping "Three" from the eight leaves 7, and the command
  // deletes the rest.
  form.Commands().File->Periphery.AskDeleteDesktops = [](QStringList names) {
    names.removeAll("Three");
    return names;
  };
  form.Commands().File->DeleteDesktopCommand();
  store.sync();
  EXPECT_FALSE(store.childGroups().isEmpty());
  store.beginGroup("Desktops");
  EXPECT_FALSE(store.childGroups().contains("Three"));
  EXPECT_EQ(store.childGroups().size(), 7);
  store.endGroup();
}

TEST_F(Desktops, ApplyingOpensCopiesAndPairsRecordsInNumericOrder) {
  // Eleven full records, each with its index in byte 0.
  for (int k = 0; k < 11; ++k) {
    QByteArray record(584, '\0');
    record[0] = static_cast<char>(k);
    store.setValue(QString("Desktops/Eleven/Win_%1").arg(k), record);
  }
  // One record of 100 bytes, shorter than a full record.
  store.setValue("Desktops/Short/Win_0", QByteArray(100, '\0'));
  form.Commands().File->LoadDesktopList();
  TFakeFlight* first = Add(1);
  // An unknown name opens nothing; only the one added window remains.
  form.Commands().File->ApplyDesktop("Missing");
  EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
  // The eleven records fill the window that was already open and ten newly opened ones, giving 11
  // windows.
  form.Commands().File->ApplyDesktop("Eleven");
  QList<QMdiSubWindow*> windows = form.mdiArea()->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(windows.size(), 11);
  // Stacking order lists bottom to top; reversed, index k is the k-th window from the top, which
  // Win_k should have filled.
  std::reverse(windows.begin(), windows.end());
  // "Win_10" goes to the eleventh window, not the third.
  for (int k = 0; k < 11; ++k) {
    auto* w = static_cast<TFakeFlight*>(windows[k]->widget());
    ASSERT_EQ(w->Loaded.size(), 584) << k;
    EXPECT_EQ(w->Loaded[0], k);
  }
  first->Loaded.clear();
  // The short record is loaded into no window, so the cleared record stays empty.
  form.Commands().File->ApplyDesktop("Short");
  EXPECT_TRUE(first->Loaded.isEmpty());
}

TEST(DesktopRules, PlacementStateAndZoomText) {
  // A window that filled the whole area fills the new one.
  EXPECT_EQ(DesktopPlacement(QRect(0, 0, 1000, 700), QRect(0, 0, 1000, 700), QSize(1200, 800)), QRect(0, 0, 1200, 800));
  // Scaled, multiplying first.
  EXPECT_EQ(DesktopPlacement(QRect(100, 70, 300, 350), QRect(0, 0, 1000, 700), QSize(1200, 800)),
            QRect(120, 80, 360, 400));
  // The right half stays the right half.
  EXPECT_EQ(DesktopPlacement(QRect(500, 0, 500, 350), QRect(0, 0, 1000, 700), QSize(1200, 800)),
            QRect(600, 0, 600, 400));
  // An empty old area leaves the rectangle unchanged.
  EXPECT_EQ(DesktopPlacement(QRect(5, 6, 70, 80), QRect(), QSize(1200, 800)), QRect(5, 6, 70, 80));
  // Stored states 0, 1 and 2 are kept, and anything outside that range (5, −1) becomes 0.
  const std::pair<int, int> states[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
  for (const auto& [stored, state] : states) EXPECT_EQ(DesktopWindowState(stored), state);
  // The fit-flight text is stored with fixed capitals, while a ratio is stored as typed.
  EXPECT_EQ(DesktopZoomToStore("fit flight"), "Fit Flight");
  EXPECT_EQ(DesktopZoomToStore("1:500000"), "1:500000");
  EXPECT_EQ(TDesktopStore::NameOfGroup(TDesktopStore::GroupName("50% a/b\\c")), "50% a/b\\c");
  // QSettings reads '/' as a group separator, so the encoded group name must not contain one, or
  // the name would split into nested groups.
  EXPECT_FALSE(TDesktopStore::GroupName("a/b\\c").contains('/'));
}

// --- Printing and preview

// The pages it paints go to a list the test keeps (the command frees it).
class TFakeProcessor final : public IPrintProcessor {
 public:
  // Painted refers to the fixture's list, which outlives the processor the command frees.
  TFakeProcessor(int pages, QList<int>& painted) : Pages(pages), Painted(painted) {}
  int PreparePages() override { return Pages; }
  // Each painted page is labelled and its number recorded, so a test can see which pages were
  // printed.
  void PaintPage(QPainter& painter, const QRect& rect, int page) override {
    painter.drawText(rect, Qt::AlignCenter, QString("Page %1").arg(page));
    Painted << page;
  }
  int Pages;
  QList<int>& Painted;
};

// Reports back only the zooms of its list; zoomed in above 50%.
class TFakePreviewer final : public TPreviewer {
 public:
  using TPreviewer::TPreviewer;
  // Any other text leaves the zoom unchanged; the "33%" step below relies on this.
  void SetZoom(const QString& text) override {
    if (text == "Whole Page" || text == "100%" || text == "75%" || text == "200%") Zoom = text;
  }
  QString GetZoom() const override { return Zoom; }
  // "Whole Page" and 50% count as not zoomed in; every other accepted percentage counts as zoomed
  // in.
  bool ZoomedIn() const override { return Zoom.endsWith('%') && Zoom != "50%"; }
  QString Zoom = "Whole Page";
};

class Printing : public Periphery {
 protected:
  Printing() {
    // Each print or preview asks the hook for a three-page processor; processors counts the
    // requests.
    form.Commands().File->Periphery.PrintProcessor = [this](QWidget*) {
      ++processors;
      return std::make_unique<TFakeProcessor>(3, painted);
    };
    form.Commands().File->Periphery.Previewer = [this](IPrintProcessor& p, QWidget* parent) {
      // The pointer is kept so tests can read the previewer's page and zoom directly.
      previewer = new TFakePreviewer(p, parent);
      return previewer;
    };
  }
  void Click() {
    // The press goes straight to PreviewClick, so no on-screen hit-testing is involved.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 30), QPointF(20, 30), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    form.Commands().File->PreviewClick(&press);
  }
  int processors = 0;
  QList<int> painted;
  TFakePreviewer* previewer = nullptr;
};

TEST_F(Printing, CommandsNeedAChildAndPrintToPdfWithoutASystemPrinter) {
  QAction* print = form.Action("ActionPrint");
  QAction* preview = form.Action("ActionPreview");
  ASSERT_TRUE(print && preview);
  EXPECT_EQ(print->shortcut(), QKeySequence("Ctrl+P"));
  // With no child window, printing and preview are disabled.
  EXPECT_FALSE(print->isEnabled());
  EXPECT_FALSE(preview->isEnabled());
  // With no default printer, printing falls back to a PDF printer, as the dialog hook checks.
  form.Commands().File->Periphery.HasDefaultPrinter = [] { return false; };
  QMdiSubWindow* sub = form.mdiArea()->addSubWindow(new QWidget);
  sub->show();
  Flush();
  // Adding a child window and letting posted events run enables both commands.
  EXPECT_TRUE(print->isEnabled());
  EXPECT_TRUE(preview->isEnabled());

  QTemporaryDir dir;
  const QString pdf = dir.filePath("out.pdf");
  // The dialog sees all three pages offered as 1 to 3; moving first to 2 limits printing to pages
  // 2 and 3.
  form.Commands().File->Periphery.PrintDialog = [&](QPrinter& printer, int& first, int& last, int count) {
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    printer.setOutputFileName(pdf);
    first = 2;
    return true;
  };
  print->trigger();
  // One print asks for exactly one processor.
  EXPECT_EQ(processors, 1);
  EXPECT_EQ(painted, (QList<int>{2, 3}));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The output starts with the PDF signature, showing the printer wrote a real PDF file.
  EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(Printing, ThePreviewTurnsPagesZoomsAndClosesOnEscape) {
  QMdiSubWindow* sub = form.mdiArea()->addSubWindow(new QWidget);
  sub->show();
  Flush();
  // Opening the preview hides the menu bar and shows the page position in status panel 2.
  form.Commands().File->OpenPreview();
  ASSERT_NE(previewer, nullptr);
  EXPECT_TRUE(previewer->Active());
  EXPECT_FALSE(form.menuBar()->isVisible());
  EXPECT_EQ(form.StatusPanels().Text(2), "Page 1 of 3");
  auto* zoom = form.findChild<QComboBox*>("PreviewZoom");
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->count(), 10);
  EXPECT_EQ(zoom->currentText(), "Whole Page");

  form.Commands().File->PreviewNextPage();
  form.Commands().File->PreviewNextPage();
  EXPECT_EQ(form.StatusPanels().Text(2), "Page 3 of 3");
  form.Commands().File->PreviewNextPage();  // the last page, at the bottom: paging wraps
  EXPECT_EQ(previewer->Page(), 1);
  EXPECT_EQ(form.StatusPanels().Text(2), "Page 1 of 3");
  // Going back from page 1 wraps to the last page, 3.
  form.Commands().File->PreviewPrevPage();
  EXPECT_EQ(previewer->Page(), 3);

  // A typed zoom stands only when the preview reports it back.
  form.Commands().File->PreviewZoomChosen("75%");
  EXPECT_EQ(zoom->currentText(), "75%");
  // The fake previewer rejects 33%, so the box shows the zoom it reports back, which is still 75%.
  form.Commands().File->PreviewZoomChosen("33%");
  EXPECT_EQ(zoom->currentText(), "75%");

  // Magnifier down: zoomed in, a click returns to the whole page.
  form.Commands().File->PreviewZoomChosen("100%");
  // At 100% the preview is zoomed in, so the cursor shows the magnifier pointing down.
  EXPECT_EQ(form.Commands().File->PreviewCursor(), ZOOMDOWN);
  Click();
  EXPECT_EQ(previewer->GetZoom(), "Whole Page");
  EXPECT_EQ(form.Commands().File->PreviewCursor(), ZOOMUP);
  // A second click returns to the zoom that was in use before, 100%.
  Click();
  EXPECT_EQ(previewer->GetZoom(), "100%");
  // Magnifier up: a click turns the page.
  form.Action("ActionPreviewMagnifier")->setChecked(false);
  EXPECT_EQ(form.Commands().File->PreviewCursor(), 0);
  // Zooming did not turn pages, so two steps back go from 3 to 2 to 1.
  form.Commands().File->PreviewPrevPage();
  form.Commands().File->PreviewPrevPage();
  ASSERT_EQ(previewer->Page(), 1);
  Click();
  EXPECT_EQ(previewer->Page(), 2);

  form.Action("ActionPreviewClose")->trigger();
  // The previewer is deleted later, so Flush must run before checking that it is gone.
  Flush();
  EXPECT_EQ(form.Commands().File->Previewer(), nullptr);
  EXPECT_TRUE(form.menuBar()->isVisible());
  EXPECT_EQ(form.StatusPanels().Text(2), "");
  // Closing clears the close action's shortcut, so the key stops acting once the preview is gone.
  EXPECT_TRUE(form.Action("ActionPreviewClose")->shortcut().isEmpty());
}

// --- Language

class Language : public Periphery {
 protected:
  // The catalogues come from the test's locale folder, so the translations these tests expect are
  // the ones found there.
  Language() { language::SetCatalogueFolder(TEST_LOCALE_DIR); }
  ~Language() override {
    // Later tests of this process see the source texts.
    language::UseLanguage(QString());
    language::SetCatalogueFolder(QStringLiteral("/nonexistent"));
  }
  // The first menu-bar action is the File menu, whose text shows the current language.
  QString FileMenu() const { return form.menuBar()->actions().value(0)->text(); }
};

TEST_F(Language, TheStoredLanguageTranslatesTheWindowAndItsCloudPanel) {
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  // Stored index 3 selects German.
  store.setValue("Language", 3);
  LoadStoredLanguage(form, *form.SettingsStore());
  EXPECT_EQ(FileMenu(), "&Datei");
  EXPECT_TRUE(form.Action("TBXItemCheckUpdate")->text() == "Nach Updates suchen");
  bool cloud = false;
  // The cloud panel is a dock widget; its title must change as well as the menus.
  for (QDockWidget* dock : form.findChildren<QDockWidget*>()) cloud |= dock->windowTitle() == "Volantis-Wolke";
  EXPECT_TRUE(cloud);
  // A German "Fit Flight" is stored in English and shown in the language of the day.
  EXPECT_EQ(DesktopZoomToStore("Flug einpassen"), "Fit Flight");
  EXPECT_EQ(DesktopZoomToShow("Fit Flight"), "Flug einpassen");

  // 21 and 0 are the platform's language (here: the source texts unless the
  // platform is German).
  const bool germanPlatform = QByteArray(std::setlocale(LC_MESSAGES, nullptr)).startsWith("de");
  for (int index : {21, 0}) {
    store.setValue("Language", index);
    LoadStoredLanguage(form, *form.SettingsStore());
    EXPECT_EQ(FileMenu(), germanPlatform ? "&Datei" : "&File") << index;
  }
  store.remove("Language");
  // With no stored language, the platform's language applies, as for 21 and 0.
  LoadStoredLanguage(form, *form.SettingsStore());
  EXPECT_EQ(FileMenu(), germanPlatform ? "&Datei" : "&File");
  EXPECT_EQ(DesktopZoomToShow("Fit Flight"), germanPlatform ? "Flug einpassen" : "Fit Flight");

  // The English catalogue reads prefixed ids without their prefix.
  language::UseLanguage("en");
  EXPECT_EQ(language::Translate("_t_Take off"), "Take off");
  EXPECT_EQ(language::Translate("_Finish"), "Finish");

  language::UseLanguage("sl_SI");
  // Storing turns the language code back into an index: sl_SI is 2, and an unknown code is stored
  // as 0.
  StoreLanguageIndex(*form.SettingsStore(), language::CurrentLanguage());
  EXPECT_EQ(store.value("Language").toInt(), 2);
  language::UseLanguage("xx");
  StoreLanguageIndex(*form.SettingsStore(), language::CurrentLanguage());
  EXPECT_EQ(store.value("Language").toInt(), 0);
}

// What the options dialog does when the user picks another language.
TEST_F(Language, AChangeWhileRunningRetranslatesTheWindowAndIsStored) {
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  // Starting from English (index 1) makes every change below visible.
  store.setValue("Language", 1);
  LoadStoredLanguage(form, *form.SettingsStore());
  ASSERT_EQ(FileMenu(), "&File");
  const auto cloudTitle = [this] {
    QStringList titles;
    for (QDockWidget* dock : form.findChildren<QDockWidget*>()) titles << dock->windowTitle();
    return titles;
  };
  EXPECT_TRUE(cloudTitle().contains("Volantis Cloud"));

  struct TCase {
    const char* code;
    int stored;
    const char* fileMenu;
  };
  // Each case gives a code, the index stored for it and the expected File text; here Slovenian and
  // the unknown code leave that text in the source language.
  for (const TCase& c : {TCase{"de", 3, "&Datei"}, TCase{"en", 1, "&File"},
                         TCase{"sl_SI", 2, "&File"}, TCase{"xx", 0, "&File"}}) {
    ChangeRunningLanguage(form, c.code);
    EXPECT_EQ(FileMenu(), c.fileMenu) << c.code;
    EXPECT_EQ(form.Action("TBXItemCheckUpdate")->text(),
              QString(c.stored == 3 ? "Nach Updates suchen" : "Check for updates"))
        << c.code;
    EXPECT_TRUE(cloudTitle().contains(c.stored == 3 ? "Volantis-Wolke" : "Volantis Cloud")) << c.code;
    // Every change while running is written to the store at once.
    EXPECT_EQ(store.value("Language").toInt(), c.stored) << c.code;
  }
  // The main window's caption is never translated.
  const QString caption = form.windowTitle();
  ChangeRunningLanguage(form, "de");
  EXPECT_EQ(form.windowTitle(), caption);
  // The next start applies the stored change.
  ChangeRunningLanguage(form, "en");
  // Only the stored value matters to loading, regardless of the language set while running.
  store.setValue("Language", 3);
  LoadStoredLanguage(form, *form.SettingsStore());
  EXPECT_EQ(FileMenu(), "&Datei");
}

}  // namespace

// --- Developer commands

namespace {

TEST_F(Periphery, HiddenCommandsToggleTheirSwitches) {
  QAction* wind = form.Action("ActionEasterEggDisableWindCalc");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->shortcut(), QKeySequence("Shift+Alt+W"));
  // Flights open now and flights opened later read the mode.
  QTemporaryDir dir;
  {
    QFile igc(dir.filePath("a.igc"));
    ASSERT_TRUE(igc.open(QIODevice::WriteOnly));
    igc.write("AXXXTST\r\nHFDTE010720\r\n");
    // A minimal log of sixty fix records one second apart, which the container must be able to
    // open.
    for (int s = 0; s < 60; ++s) igc.write(QString::asprintf("B1000%02d4630000N01500%03dEA0050000500\r\n", s, s).toLatin1());
  }
  TFlight* open = form.FlightContainer().Open(dir.filePath("a.igc"), 1);
  ASSERT_NE(open, nullptr);
  // From 0, each press steps the mode to 1, then 2, then back to 0, and a newly built flight and
  // the already open one both read the new mode.
  for (int mode : {1, 2, 0}) {
    wind->trigger();
    EXPECT_EQ(DevelSwitches().WindSourceMode, mode);
    EXPECT_EQ(TFlight().Settings().WindMode, mode);
    EXPECT_EQ(open->Settings().WindMode, mode);
  }
  EXPECT_EQ(messages, (QStringList{"|Wind from L record, calculated", "|Wind from L record, container",
                                   "|Wind calc enabled"}));

  QList<int> cleared;
  // The hook records each cache source it is asked to clear; each toggle clears sources 0 and 4.
  form.Commands().Tools->Periphery.ClearTileCache = [&](int source) { cleared << source; };
  const bool stored = settings.TileVerboseMode;
  // Two toggles return the setting to its starting value, whatever that was.
  form.Action("ActionEasterEggTileVerboseMode")->trigger();
  EXPECT_NE(settings.TileVerboseMode, stored);
  form.Action("ActionEasterEggTileVerboseMode")->trigger();
  EXPECT_EQ(settings.TileVerboseMode, stored);
  EXPECT_EQ(cleared, (QList<int>{0, 4, 0, 4}));

  messages.clear();
  // Each press flips the airspace export format and reports the format now in use.
  form.Action("ActionEasterEggAsGeojson")->trigger();
  form.Action("ActionEasterEggAsGeojson")->trigger();
  EXPECT_EQ(messages, (QStringList{"|Airspace will be exported in geojson format.",
                                   "|Airspace will be expored in qzb format."}));
  // Not a competition window: nothing to say.
  messages.clear();
  form.Action("ActionEasterEggContestOverride")->trigger();
  EXPECT_TRUE(messages.isEmpty());
}

// A port nobody listens on just now (bound to 0, then let go).
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // On failure to create a socket, -1 is returned, which the caller's check rejects.
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  // Binding to port 0 lets the system choose a free port, and getsockname reads it back in network
  // byte order.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

TEST_F(Periphery, TheIntegrityServerStartsOnTheBoxsPortOrItsDefault) {
  // A private data root keeps the server from touching the user's data.
  TTestDataRoot root;
  QAction* server = form.Action("ToggleIntegrityServer");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->shortcut(), QKeySequence("Shift+Alt+J"));
  // Empty text starts nothing and reports nothing.
  prompt.PushText("");
  server->trigger();
  EXPECT_FALSE(form.FlightContainer().IsIntegrityServerActive());
  EXPECT_TRUE(prompt.Messages.empty());
  // Cancel answers the default "80": started, or the failure to bind is told.
  prompt.PushCancel();
  server->trigger();
  // Binding port 80 may not be allowed, so both outcomes are accepted.
  if (form.FlightContainer().IsIntegrityServerActive()) {
    EXPECT_EQ(form.FlightContainer().IntegrityServerPort(), 80);
    server->trigger();
    EXPECT_FALSE(form.FlightContainer().IsIntegrityServerActive());
  } else {
    EXPECT_EQ(prompt.Messages.size(), 1u);
  }
  // A port the box names: started there on loopback, the next press stops it.
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  prompt.PushText(QString::number(port));
  server->trigger();
  ASSERT_TRUE(form.FlightContainer().IsIntegrityServerActive());
  EXPECT_EQ(form.FlightContainer().IntegrityServerPort(), port);
  server->trigger();
  EXPECT_FALSE(form.FlightContainer().IsIntegrityServerActive());
  // A port that is no number is told, and nothing starts.
  const size_t told = prompt.Messages.size();
  prompt.PushText("eighty");
  server->trigger();
  EXPECT_FALSE(form.FlightContainer().IsIntegrityServerActive());
  EXPECT_EQ(prompt.Messages.size(), told + 1);
}

}  // namespace
