/*
 * Drives a cloud logbook panel: a stacked widget holds a sign-in page and a flights page, and a
 * successful sign-in switches to the flights page and queries page 1. Every reload goes through
 * InitFlights and QueryPage, and ShowFlights redraws the list, the facet bar and the page buttons
 * from the reply. The flight list is painted by TFlightDelegate from FFlights by row index.
 * Downloads, deletes and uploads go to TCloudItf with callbacks that capture a weak pointer taken
 * from FAlive and return early once it has expired. Upload progress rows are kept in FUploadRows,
 * keyed by file path.
 */
#include "services/cloud_frame.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/app_paths.h"
#include "core/cloud_sign_in.h"
#include "core/file_types.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/setting.h"
#include "widgets/control_helpers.h"

// MIME format that StartDrag fills with this frame's address as decimal text, so that
// DragSourceFrame can tell which panel started the drag.
const char kCloudRowsFormat[] = "application/x-volantis-cloud-rows";

namespace {

// Laid out two to a row below the search box, in this order: index 0 goes to grid row 1, column 0;
// index 1 to row 1, column 1; index 5 to row 3, column 1.
const char* const kFacetGroups[] = {"country", "location", "year", "month", "distance", "duration"};
// TooMany is true only above this count, so ten selected rows still pass and eleven make
// SelectedFlights return nothing.
constexpr int kMaxFlights = 10;
// Fixed height of each list row, which the delegate fills with two lines of text.
constexpr int kRowHeight = 38;
// LayoutUploads multiplies this by the number of upload rows, so three uploads give a 117 pixel
// tall panel.
constexpr int kUploadRowHeight = 39;

// The context "TCloudFrame" is where every text on this panel is looked up in the loaded
// translations.
QString Tr(const char* text) { return QCoreApplication::translate("TCloudFrame", text); }

// A name from the service reduced to a plain file name: it never leaves the folder.
QString PlainFileName(const QString& name) {
  // Backslashes become slashes so both separators count, and section(-1) keeps what follows the
  // last one: "a/b\c.igc" gives "c.igc", while "a/" gives an empty name, which SaveFlights skips.
  QString plain = name;
  plain.replace(u'\\', u'/');
  plain = plain.section(u'/', -1);
  if (plain == u"." || plain == u"..") return {};
  return plain;
}

// Only the text colours change, for three roles so labels, edits and buttons all turn grey; the
// widget stays enabled, and callers set enabled separately where they need it.
void SetGrey(QWidget* widget, bool grey) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, grey ? Qt::gray : Qt::black);
  palette.setColor(QPalette::ButtonText, grey ? Qt::gray : Qt::black);
  palette.setColor(QPalette::WindowText, grey ? Qt::gray : Qt::black);
  widget->setPalette(palette);
}

}  // namespace

// ---- texts and tables ----

TPageButtons ComputePageButtons(int page, int pages) {
  // Picks five consecutive page numbers around the current page. With 10 pages: page 2 shows 1 to
  // 5, page 5 shows 3 to 7, and page 9 shows 6 to 10.
  TPageButtons b;
  int first = 1;
  // The window is centred only when the page is at least two away from both ends; near the end it
  // is pinned so that the last button shows the last page.
  if (page > 3 && page < pages - 2) first = page - 2;
  else if (page > 3) first = pages - 4;
  // Never below 1: four pages at page 4 still show 1 to 5.
  first = std::max(first, 1);
  for (int i = 0; i < 5; ++i) {
    b.Pages[i] = first + i;
    // A button is disabled when it points past the last page or at the page already shown; with
    // zero pages every button is disabled.
    b.Enabled[i] = b.Pages[i] <= pages && b.Pages[i] != page;
  }
  // First and Prev share this flag, and Next and Last share the next one; on page 1 of 0 pages
  // both flags are false.
  b.PrevEnabled = page > 1;
  b.NextEnabled = page < pages;
  return b;
}

QString FlightDurationText(int32_t seconds) {
  // Zero or negative durations add nothing to the row text.
  if (seconds <= 0) return {};
  // Hours wrap at 24, so 90000 seconds (25 hours) shows as " (1h)".
  const int hours = (seconds / 3600) % 24;
  const int minutes = (seconds / 60) % 60;
  // Under an hour only the minutes are shown: 2700 gives " (45min)", and 30 seconds gives "
  // (0min)".
  if (seconds <= 3599) return QStringLiteral(" (%1min)").arg(minutes);
  // 5400 gives " (1h 30min)". 7230 also lands here because of its leftover seconds, giving " (2h
  // 0min)", while 7200 falls through to " (2h)".
  if (seconds % 3600 != 0 || minutes != 0) return QStringLiteral(" (%1h %2min)").arg(hours).arg(minutes);
  return QStringLiteral(" (%1h)").arg(hours);
}

QString FlightRowFirstLine(const TFlightItf& flight) {
  // The flight date is a day count from 30.12.1899, so a value of 1 shows as 31.12.1899.
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(flight.GetFlightDate()));
  QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
  const QString key = flight.GetTakeoffLocationName();
  // A takeoff key that is empty or ends in "ZZ" adds no location text to the row.
  if (!key.isEmpty() && !key.endsWith(QLatin1String("ZZ")))
    text += QStringLiteral(" - %1").arg(TCloudItf::LocationText(key, true));
  return text + FlightDurationText(flight.GetDuration());
}

QString FlightsFoundText(int64_t total) {
  // Zero and negative totals both give the "none found" text.
  return total < 1 ? Tr("No flights found") : Tr("%1 flights found").arg(total);
}

// ---- the list's rows ----

class TCloudFrame::TFlightDelegate : public QStyledItemDelegate {
 public:
  // Parented to the frame so Qt deletes it along with the frame; the reference is used to read
  // FFlights and FHotIndex while painting.
  explicit TFlightDelegate(TCloudFrame& frame) : QStyledItemDelegate(&frame), FFrame(frame) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // Every row gets the same height whatever its content; only the width follows the view.
    return {option.rect.width(), kRowHeight};
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // Rows that have no entry in FFlights are left unpainted.
    if (row < 0 || row >= static_cast<int>(FFrame.FFlights.size())) return;
    const TFlightItf& flight = *FFrame.FFlights[static_cast<size_t>(row)];
    const bool selected = option.state & QStyle::State_Selected;
    QColor back = Qt::white, ink = Qt::black;
    // A selected row takes the highlight colour with white ink; otherwise the row under the
    // pointer is shaded yellow.
    if (selected) {
      back = option.palette.color(QPalette::Highlight);
      ink = Qt::white;
    } else if (row == FFrame.FHotIndex) {
      back = QColor(255, 222, 109);
    }
    // The painter state is saved because pen and font change twice below; restore hands the
    // painter back unchanged.
    painter->save();
    painter->fillRect(option.rect, back);
    painter->setPen(ink);
    QFont first = option.font;
    first.setPointSize(10);
    painter->setFont(first);
    const QFontMetrics firstMetrics(first);
    // The first line is date, location and duration at 10 points, with its baseline one ascent
    // below a 2 pixel top margin.
    painter->drawText(option.rect.left() + 10, option.rect.top() + 2 + firstMetrics.ascent(), FlightRowFirstLine(flight));
    QFont second = option.font;
    second.setPointSize(7);
    painter->setFont(second);
    // The second line, at 7 points, reads "pilot, glider (competition number), name" and starts 4
    // pixels below the first line's full height.
    const QString line = QStringLiteral("%1, %2 (%3), %4")
                             .arg(flight.GetPilot(), flight.GetGlider(), flight.GetCompetitionNumber(), flight.GetName());
    painter->drawText(option.rect.left() + 10,
                      option.rect.top() + firstMetrics.height() + 4 + QFontMetrics(second).ascent(), line);
    painter->restore();
  }

 private:
  TCloudFrame& FFrame;
};

// One upload in progress. The map key and Path are the same file path, and the frame deletes
// Panel, together with the bar inside it, when the upload's done callback arrives.
struct TCloudFrame::TUploadControl {
  QString Path;
  QWidget* Panel = nullptr;
  QProgressBar* Bar = nullptr;
};

// ---- construction ----

TCloudFrame::TCloudFrame(TCloudItf& cloud, TSettingValues* settings, QSettings* store, QWidget* parent)
    : QWidget(parent), FCloud(cloud), FSettings(settings), FStore(store) {
  // Builds both pages before Retranslate, which sets texts on widgets and actions from both pages,
  // then starts on the sign-in page. Drops are accepted so that files can be dropped for upload.
  setObjectName(QStringLiteral("CloudPanel"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl);
  BuildLoginPage();
  BuildFlightsPage();
  Retranslate();
  PageControl->setCurrentWidget(PageLogin);
}

// Only the flag is cleared here; the callbacks in this code test whether their weak pointer has
// expired, not the value of the flag.
TCloudFrame::~TCloudFrame() { *FAlive = false; }

void TCloudFrame::BuildLoginPage() {
  PageLogin = new QWidget;
  PageLogin->setObjectName(QStringLiteral("PageLogin"));
  // Stretches above (weight 1) and below (weight 2) the fixed 300 pixel form place it above the
  // vertical centre.
  auto* outer = new QVBoxLayout(PageLogin);
  auto* controls = new QWidget;
  controls->setObjectName(QStringLiteral("PanelLoginControls"));
  controls->setMaximumWidth(300);
  auto* form = new QVBoxLayout(controls);
  // Returns the widget it was given, so each control can be created and named in a single
  // expression.
  const auto named = [](auto* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  LabelCloud = named(new QLabel, "LabelCloud");
  QFont big = LabelCloud->font();
  big.setPointSize(20);
  big.setBold(true);
  LabelCloud->setFont(big);
  LabelCloud->setAlignment(Qt::AlignCenter);
  LabelEmail = named(new QLabel, "LabelEmail");
  EditEmail = named(new QLineEdit, "EditEmail");
  LabelPassword = named(new QLabel, "LabelPassword");
  EditPassword = named(new QLineEdit, "EditPassword");
  EditPassword->setEchoMode(QLineEdit::Password);
  // The filter in eventFilter turns Enter in the password box into a sign-in and swallows Escape.
  EditPassword->installEventFilter(this);
  ButtonLogin = named(new QPushButton, "ButtonLogin");
  // A child of the button, drawn over its left corner at 4,4 with a size of 24 by 24, so the
  // spinner appears inside the button.
  ImageButtonLoginProgress = named(new QLabel(ButtonLogin), "ImageButtonLoginProgress");
  ImageButtonLoginProgress->setGeometry(4, 4, 24, 24);
  LabelError = named(new QLabel, "LabelError");
  LabelError->setWordWrap(true);
  LabelError->setStyleSheet(QStringLiteral("color: #c00000"));
  LabelAlreadyMember = named(new QLabel, "LabelAlreadyMember");
  LinkLabelSignUp = named(new QLabel, "LinkLabelSignUp");
  LinkLabelForgotPassword = named(new QLabel, "LinkLabelForgotPassword");
  // Each link's href is a key rather than an address, and it is handed as it is to OnOpenLink;
  // when that hook is unset a click does nothing.
  for (QLabel* link : {LinkLabelSignUp, LinkLabelForgotPassword}) {
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this](const QString& key) {
      if (OnOpenLink) OnOpenLink(key);
    });
  }
  connect(ButtonLogin, &QPushButton::clicked, this, [this] { Login(); });
  // The order here is the visual order of the form from top to bottom.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelCloud, LabelEmail, EditEmail, LabelPassword, EditPassword,
                                                    ButtonLogin, LabelError})
    form->addWidget(w);
  auto* member = new QHBoxLayout;
  member->addWidget(LabelAlreadyMember);
  member->addWidget(LinkLabelSignUp);
  member->addStretch();
  form->addLayout(member);
  form->addWidget(LinkLabelForgotPassword);
  outer->addStretch();
  outer->addWidget(controls, 0, Qt::AlignHCenter);
  outer->addStretch(2);
  PageControl->addWidget(PageLogin);
}

void TCloudFrame::BuildFlightsPage() {
  PageFlights = new QWidget;
  PageFlights->setObjectName(QStringLiteral("PageFlights"));
  auto* page = new QVBoxLayout(PageFlights);
  page->setContentsMargins(4, 4, 4, 4);

  auto* toolbar = new QWidget;
  toolbar->setObjectName(QStringLiteral("PanelToolbar"));
  auto* bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);
  LabelToolbarName = new QLabel;
  LabelToolbarName->setObjectName(QStringLiteral("LabelToolbarName"));
  QFont bold = LabelToolbarName->font();
  bold.setBold(true);
  bold.setPointSize(12);
  LabelToolbarName->setFont(bold);
  ImageFlightsProgress = new QLabel;
  ImageFlightsProgress->setObjectName(QStringLiteral("ImageFlightsProgress"));
  ImageFlightsProgress->setFixedSize(24, 24);
  LabelToolbarEmail = new QLabel;
  LabelToolbarEmail->setObjectName(QStringLiteral("LabelToolbarEmail"));
  // The logout control is three labels, " (", "logout" and ")"; a click on any of them logs out,
  // and eventFilter underlines only the middle one on hover.
  LabelLeft = new QLabel(QStringLiteral(" ("));
  LabelLeft->setObjectName(QStringLiteral("LabelLeft"));
  LabelLogout = new QLabel;
  LabelLogout->setObjectName(QStringLiteral("LabelLogout"));
  LabelRight = new QLabel(QStringLiteral(")"));
  LabelRight->setObjectName(QStringLiteral("LabelRight"));
  for (QLabel* l : {LabelLeft, LabelLogout, LabelRight}) {
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  bar->addWidget(LabelToolbarName);
  bar->addSpacing(6);
  bar->addWidget(ImageFlightsProgress);
  bar->addStretch();
  for (QLabel* l : {LabelToolbarEmail, LabelLeft, LabelLogout, LabelRight}) bar->addWidget(l);
  page->addWidget(toolbar);

  LabelUploadError = new QLabel;
  LabelUploadError->setObjectName(QStringLiteral("LabelUploadError"));
  LabelUploadError->setWordWrap(true);
  LabelUploadError->setStyleSheet(QStringLiteral("color: #c00000"));
  LabelUploadError->hide();
  page->addWidget(LabelUploadError);

  PanelUploads = new QWidget;
  PanelUploads->setObjectName(QStringLiteral("PanelUploads"));
  FUploadsLayout = new QVBoxLayout(PanelUploads);
  FUploadsLayout->setContentsMargins(0, 0, 0, 0);
  FUploadsLayout->setSpacing(0);
  // Zero height until LayoutUploads grows the panel for its first upload row.
  PanelUploads->setFixedHeight(0);
  page->addWidget(PanelUploads);

  PanelFacets = new QWidget;
  PanelFacets->setObjectName(QStringLiteral("PanelFacets"));
  FFacetsLayout = new QGridLayout(PanelFacets);
  FFacetsLayout->setContentsMargins(0, 0, 0, 0);
  FFacetsLayout->setSpacing(0);
  page->addWidget(PanelFacets);

  // Extended selection allows Ctrl and Shift picks; per-item scrolling makes one wheel step in
  // eventFilter move exactly one row.
  ListBoxFlights = new QListWidget;
  ListBoxFlights->setObjectName(QStringLiteral("ListBoxFlights"));
  ListBoxFlights->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBoxFlights->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  ListBoxFlights->setItemDelegate(new TFlightDelegate(*this));
  // Tracking on the viewport delivers MouseMove without a pressed button, which the hover
  // highlight and drag start in eventFilter depend on.
  ListBoxFlights->setMouseTracking(true);
  ListBoxFlights->viewport()->setMouseTracking(true);
  // The viewport's filter gets mouse, wheel and leave events, and the list's own filter gets the
  // Delete key.
  ListBoxFlights->viewport()->installEventFilter(this);
  ListBoxFlights->installEventFilter(this);
  ListBoxFlights->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double click downloads the selected rows, or the hovered one, to the temp folder and passes
  // the written paths to OnOpenFiles.
  connect(ListBoxFlights, &QListWidget::itemDoubleClicked, this, [this] {
    SaveFlights(GetTempDir(), [this](const QStringList& paths) {
      if (OnOpenFiles && !paths.isEmpty()) OnOpenFiles(paths);
    });
  });
  page->addWidget(ListBoxFlights, 1);

  const auto action = [this](const char* name, auto slot) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  ActionCloudOpen = action("ActionCloudOpen", [this] { OpenSelected(); });
  ActionCloudSaveAs = action("ActionCloudSaveAs", [this] { SaveAsSelected(); });
  ActionCloudUpload = action("ActionCloudUpload", [this] { ActionCloudUploadExecute(); });
  ActionCloudDelete = action("ActionCloudDelete", [this] { DeleteSelected(); });
  PopupFlights = new QMenu(this);
  PopupFlights->setObjectName(QStringLiteral("PopupFlights"));
  PopupFlights->addAction(ActionCloudOpen);
  PopupFlights->addAction(ActionCloudSaveAs);
  PopupFlights->addAction(ActionCloudDelete);
  PopupFlights->addSeparator();
  PopupFlights->addAction(ActionCloudUpload);
  // Open, Save As and Delete are hidden when nothing is selected and no row is hovered; Upload is
  // always offered.
  connect(ListBoxFlights, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const bool rows = !ListBoxFlights->selectedItems().isEmpty() || FHotIndex >= 0;
    for (QAction* a : {ActionCloudOpen, ActionCloudSaveAs, ActionCloudDelete}) a->setVisible(rows);
    PopupFlights->popup(ListBoxFlights->viewport()->mapToGlobal(at));
  });

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(2);
  LabelFlightsFound = new QLabel;
  LabelFlightsFound->setObjectName(QStringLiteral("LabelFlightsFound"));
  bottom->addWidget(LabelFlightsFound);
  bottom->addStretch();
  // Each button jumps to the page stored in its "page" property, which UpdatePageButtons sets;
  // two-character captions get 30 pixels and single ones 26.
  const auto pageButton = [&](const QString& caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedWidth(caption.size() > 1 ? 30 : 26);
    connect(b, &QPushButton::clicked, this, [this, b] { GotoPage(b->property("page").toInt()); });
    bottom->addWidget(b);
    return b;
  };
  ButtonFirst = pageButton(QStringLiteral("◄◄"), "ButtonFirst");
  ButtonPrev = pageButton(QStringLiteral("◄"), "ButtonPrev");
  // The numeric buttons start out captioned 1 to 5, and UpdatePageButtons renumbers them for the
  // current window.
  for (int i = 0; i < 5; ++i)
    FPageButtons[static_cast<size_t>(i)] =
        pageButton(QString::number(i + 1), QStringLiteral("ButtonPage%1").arg(i + 1).toLatin1().constData());
  ButtonNext = pageButton(QStringLiteral("►"), "ButtonNext");
  ButtonLast = pageButton(QStringLiteral("►►"), "ButtonLast");
  page->addLayout(bottom);
  PageControl->addWidget(PageFlights);
  // Sets a first state from FCount before any reply has arrived.
  UpdatePageButtons();
}

void TCloudFrame::Retranslate() {
  LabelCloud->setText(Tr("Volantis"));
  LabelEmail->setText(Tr("Email"));
  LabelPassword->setText(Tr("Password"));
  ButtonLogin->setText(Tr("Login"));
  LabelAlreadyMember->setText(Tr("Not a member yet?"));
  // The labels render rich text, so the translated caption is HTML-escaped while the href key
  // stays untranslated.
  LinkLabelSignUp->setText(QStringLiteral("<a href=\"URL_CLOUD_REGISTER\">%1</a>").arg(Tr("Sign up").toHtmlEscaped()));
  LinkLabelForgotPassword->setText(QStringLiteral("<a href=\"CLOUD_RESET_CREDENTIALS_REDIRECT\">%1</a>")
                                       .arg(Tr("Forgot password?").toHtmlEscaped()));
  LabelToolbarName->setText(Tr("Logbook"));
  LabelLogout->setText(Tr("logout"));
  ActionCloudOpen->setText(Tr("&Open"));
  ActionCloudSaveAs->setText(Tr("Save &As ..."));
  ActionCloudUpload->setText(Tr("&Upload ..."));
  ActionCloudDelete->setText(Tr("Delete"));
  LabelFlightsFound->setText(FlightsFoundText(FCount.Total));
  // The facet bar translates its group captions when it is built, so it is rebuilt only while the
  // flights page is shown.
  if (PageControl->currentWidget() == PageFlights) RefreshFacets();
}

void TCloudFrame::changeEvent(QEvent* event) {
  // The texts are refreshed on a language change before the base class handles the event.
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

// ---- sign-in ----

void TCloudFrame::ShowLogin() {
  // The sign-in stored in QSettings wins; the setting values are used only when there is no store
  // or the stored pair is empty.
  TCloudSignIn last = FStore ? ReadCloudSignIn(*FStore) : TCloudSignIn();
  if (last.IsEmpty() && FSettings) last = {FSettings->CloudUsername, FSettings->CloudPassword};
  EditEmail->setText(last.Email);
  EditPassword->setText(last.Password);
  PageControl->setCurrentWidget(PageLogin);
}

void TCloudFrame::Login() {
  // Ignores a second request while one is still pending, such as a double click or repeated Enter
  // presses.
  if (FSigningIn) return;
  FSigningIn = true;
  StartLoadingAnimation(ImageButtonLoginProgress, {ButtonLogin}, true);
  SetGrey(ButtonLogin, true);
  LabelError->clear();
  // The email is trimmed but the password is sent exactly as typed.
  const QString email = EditEmail->text().trimmed();
  const QString password = EditPassword->text();
  std::weak_ptr<bool> alive = FAlive;
  FCloud.Login(
      email, password,
      [this, alive, email, password](TAccountRef account) {
        // A reply that arrives after the frame is gone touches nothing.
        if (alive.expired()) return;
        FSigningIn = false;
        FAccount = std::move(account);
        // The pair is written only after the server accepted it, so the form is never prefilled
        // with credentials that failed.
        if (FStore) WriteCloudSignIn(*FStore, {email, password});
        StopLoadingAnimation(ImageButtonLoginProgress, {ButtonLogin});
        SetGrey(ButtonLogin, false);
        LabelToolbarEmail->setText(FAccount->GetEmail());
        // Shows the flights page and queries page 1; the share settings are migrated only after
        // that request has started.
        InitFlights();
        if (FSettings) FCloud.MigrateShareConfigs(FAccount, *FSettings);
      },
      [this, alive](const TErrorItf& error) {
        if (alive.expired()) return;
        FSigningIn = false;
        // Kind 1 means no connection and kind 2 means rejected credentials; any other kind shows
        // the server's message.
        LabelError->setText(error.Kind == 1   ? Tr("No internet connection")
                            : error.Kind == 2 ? Tr("Incorrect username or password")
                                              : Tr("Server error: %1").arg(error.Message));
        StopLoadingAnimation(ImageButtonLoginProgress, {ButtonLogin});
        SetGrey(ButtonLogin, false);
      });
}

void TCloudFrame::Logout() {
  // Clearing the rows and the account makes any page reply still on its way be dropped by
  // QueryPage. The search text and recent searches are kept for the next sign-in.
  FFlights.clear();
  ListBoxFlights->clear();
  FGroups.clear();
  FSelectedFacets.clear();
  FAccount.reset();
  LabelUploadError->clear();
  LabelUploadError->hide();
  ShowLogin();
}

// ---- the flight list ----

void TCloudFrame::InitFlights() {
  // Every change of search, facet, deletion or finished upload comes here, and each one restarts
  // at page 1.
  PageControl->setCurrentWidget(PageFlights);
  QueryPage(1);
}

void TCloudFrame::GotoPage(int page) {
  // Pages below 1 are ignored and there is no upper check here; without an account nothing is
  // requested.
  if (FAccount && page >= 1) QueryPage(page);
}

void TCloudFrame::QueryPage(int page) {
  if (!FAccount) return;
  // The requested page is recorded at once; the count in the reply then replaces FCount as a
  // whole.
  FCount.Page = page;
  std::weak_ptr<bool> alive = FAlive;
  FCloud.GetFlights(FAccount, FSearchText, FSelectedFacets, page,
                    [this, alive](std::vector<TFlightRef>& flights, TFacetGroupMap& groups, const TFlightCountItf& count) {
                      // A result that arrives after a sign-out has no page to go to.
                      if (!alive.expired() && FAccount) ShowFlights(flights, groups, count);
                    });
}

// Takes ownership of the reply's vectors by moving them, so the caller's containers are left
// empty.
void TCloudFrame::ShowFlights(std::vector<TFlightRef>& flights, TFacetGroupMap& groups, const TFlightCountItf& count) {
  PageControl->setCurrentWidget(PageFlights);
  FCount = count;
  FFlights = std::move(flights);
  FGroups = std::move(groups);
  // The hover index refers to the old rows, so it is reset before the new rows go in.
  FHotIndex = -1;
  ListBoxFlights->clear();
  // The list items only carry names and selection; the delegate paints each row from FFlights at
  // the same index, so both must keep the same order.
  for (size_t i = 0; i < FFlights.size(); ++i) ListBoxFlights->addItem(FFlights[i]->GetName());
  RefreshFacets();
  UpdatePageButtons();
}

void TCloudFrame::UpdatePageButtons() {
  // With page 4 of 10, the numeric buttons show 2 to 6, Prev targets 3, Next targets 5, and Last
  // targets 10.
  const int p = FCount.Page;
  const int n = static_cast<int>(FCount.Pages);
  const TPageButtons b = ComputePageButtons(p, n);
  for (size_t i = 0; i < 5; ++i) {
    FPageButtons[i]->setText(QString::number(b.Pages[i]));
    FPageButtons[i]->setProperty("page", b.Pages[i]);
    FPageButtons[i]->setEnabled(b.Enabled[i]);
  }
  ButtonPrev->setProperty("page", p - 1);
  ButtonPrev->setEnabled(b.PrevEnabled);
  ButtonFirst->setProperty("page", 1);
  ButtonFirst->setEnabled(b.PrevEnabled);
  ButtonNext->setProperty("page", p + 1);
  ButtonNext->setEnabled(b.NextEnabled);
  ButtonLast->setProperty("page", n);
  ButtonLast->setEnabled(b.NextEnabled);
  // Greyed text mirrors the enabled state so that disabled pager buttons also look inactive.
  for (QPushButton* button : {ButtonFirst, ButtonPrev, ButtonNext, ButtonLast}) SetGrey(button, !button->isEnabled());
  for (QPushButton* button : FPageButtons) SetGrey(button, !button->isEnabled());
  LabelFlightsFound->setText(FlightsFoundText(FCount.Total));
}

void TCloudFrame::SetHotIndex(int row) {
  // The viewport is repainted only when the hovered row actually changes.
  if (row == FHotIndex) return;
  FHotIndex = row;
  ListBoxFlights->viewport()->update();
}

bool TCloudFrame::TooMany() const { return ListBoxFlights->selectedItems().size() > kMaxFlights; }

bool TCloudFrame::RefuseTooMany() const {
  // Returns true after telling the user, so callers stop before any network call is made.
  if (!TooMany()) return false;
  PromptTell(TPromptKind::Information, Tr("Please select less than 10 flights at a time."));
  return true;
}

std::vector<TFlightRef> TCloudFrame::SelectedFlights() const {
  std::vector<TFlightRef> out;
  // Too many selected rows yield an empty list rather than a truncated one.
  if (TooMany()) return out;
  // Rows are walked in list order and bounded by both the items and FFlights, so selecting rows 2
  // and 5 returns those two flights in that order.
  for (int row = 0; row < ListBoxFlights->count() && row < static_cast<int>(FFlights.size()); ++row)
    if (ListBoxFlights->item(row)->isSelected()) out.push_back(FFlights[static_cast<size_t>(row)]);
  // With nothing selected, the row under the pointer stands in for the selection.
  if (out.empty() && FHotIndex >= 0 && FHotIndex < static_cast<int>(FFlights.size()))
    out.push_back(FFlights[static_cast<size_t>(FHotIndex)]);
  return out;
}

void TCloudFrame::SaveFlights(const QString& folder, TSavedProc onSaved) {
  // Overlapping downloads share one spinner: FBusy counts them, and only the last one to finish
  // stops the spinner.
  if (RefuseTooMany()) return;
  StartLoadingAnimation(ImageFlightsProgress, {}, true);
  ++FBusy;
  std::weak_ptr<bool> alive = FAlive;
  FCloud.DownloadFlights(SelectedFlights(), [this, alive, folder, onSaved](std::vector<TFlightStreamItf>& streams) {
    QStringList written;
    // Creates the folder and any missing parents before the files are written.
    QDir().mkpath(folder);
    for (const TFlightStreamItf& s : streams) {
      // The service's name is reduced to a bare file name so the file lands inside the chosen
      // folder.
      const QString name = PlainFileName(s.Name);
      if (name.isEmpty()) continue;
      const QString path = QDir(folder).filePath(name);
      QSaveFile file(path);
      // A file counts as written only when open, a complete write and CommitWhole all succeed; any
      // other outcome prompts with the path and the file's error text.
      if (file.open(QIODevice::WriteOnly) && file.write(s.Bytes) == s.Bytes.size() && CommitWhole(file))
        written << path;
      else
        PromptTell(TPromptKind::Error, Tr("Cannot write %1: %2").arg(path, file.errorString()));
    }
    // The files are written even if the frame is gone; only the spinner update and the callback
    // need it alive.
    if (alive.expired()) return;
    if (--FBusy == 0) StopLoadingAnimation(ImageFlightsProgress, {});
    if (onSaved) onSaved(written);
  });
}

void TCloudFrame::OpenSelected() {
  // Before any Save As the flights go where a double click puts them.
  const QString folder = FSaveFolder.isEmpty() ? GetTempDir() : FSaveFolder;
  SaveFlights(folder, [this](const QStringList& paths) {
    if (OnOpenFiles && !paths.isEmpty()) OnOpenFiles(paths);
  });
}

void TCloudFrame::SaveAsSelected() {
  // Checked before the folder dialog, so the user is not asked for a folder that would then be
  // refused.
  if (RefuseTooMany()) return;
  const QString start = FSettings ? FSettings->LastUsedFolder : QString();
  // The AskSaveFolder hook, when set, replaces the folder dialog.
  const QString folder = AskSaveFolder ? AskSaveFolder(start)
                                       : QFileDialog::getExistingDirectory(
                                             this, Tr("Download flights from Volantis Cloud"), start);
  // An empty folder means the dialog was cancelled.
  if (folder.isEmpty()) return;
  // Remembered so that Open later saves into the same folder.
  FSaveFolder = folder;
  if (FSettings) FSettings->LastUsedFolder = folder;
  SaveFlights(folder, [](const QStringList&) { PromptTell(TPromptKind::Information, Tr("Flights downloaded successfully.")); });
}

void TCloudFrame::DeleteSelected() {
  if (RefuseTooMany()) return;
  std::vector<TFlightRef> flights = SelectedFlights();
  if (flights.empty()) return;
  // The don't-show choice is passed in and out through ask and written back to the setting.
  bool ask = FSettings ? FSettings->CloudDeleteQuery : true;
  const int answer = PromptAskDontShow(TPromptKind::Confirmation, Tr("Are you sure you want to delete this?"),
                                       pbYes | pbNo, mrYes, ask);
  if (FSettings) FSettings->CloudDeleteQuery = ask;
  if (answer != mrYes) return;
  StartLoadingAnimation(ImageFlightsProgress, {}, true);
  ++FBusy;
  std::weak_ptr<bool> alive = FAlive;
  FCloud.DeleteFlights(std::move(flights), [this, alive] {
    if (alive.expired()) return;
    if (--FBusy == 0) StopLoadingAnimation(ImageFlightsProgress, {});
    // Reloads from page 1 once the service reports the deletion finished.
    InitFlights();
  });
}

// ---- uploads ----

void TCloudFrame::ActionCloudUploadExecute() {
  // The filter is written as "caption|patterns;", and AskUploadFiles receives it in that form.
  const QString filter = QStringLiteral("Cloud Assets|*.igc;*.igcx;*.qzp;*.qzpx;*.qzb;*.json;");
  const QString start = FSettings ? FSettings->LastUsedFolder : QString();
  QStringList files;
  if (AskUploadFiles) {
    files = AskUploadFiles(filter, start);
  } else {
    // The table's "caption|patterns" in the dialog's own form.
    const QString patterns = filter.section(u'|', 1).split(u';', Qt::SkipEmptyParts).join(u' ');
    files = QFileDialog::getOpenFileNames(this, Tr("&Upload ..."), start,
                                          QStringLiteral("%1 (%2)").arg(filter.section(u'|', 0, 0), patterns));
  }
  if (files.isEmpty()) return;
  // The folder of the first chosen file becomes the starting folder next time.
  if (FSettings) FSettings->LastUsedFolder = QFileInfo(files.first()).absolutePath();
  UploadFlights(files);
}

void TCloudFrame::DropFiles(const QStringList& paths) {
  // Only paths that are existing regular files are kept, so dropped folders are skipped.
  QStringList existing;
  for (const QString& path : paths)
    if (QFileInfo(path).isFile()) existing << path;
  UploadFlights(existing);
}

QStringList TCloudFrame::UploadRowPaths() const {
  QStringList paths;
  for (const auto& [path, row] : FUploadRows) paths << path;
  return paths;
}

void TCloudFrame::UploadFlights(const QStringList& paths) {
  // Uploads need a signed-in account; without one the paths are dropped.
  if (!FAccount) return;
  QStringList start;
  // Walking backwards and prepending keeps start in the given order while skipping paths already
  // uploading or repeated in this call; for [a, b, a] the later a is kept, so start is [b, a].
  for (int i = paths.size() - 1; i >= 0; --i) {
    const QString& path = paths[i];
    // Already on its way.
    if (FUploadRows.count(path) || start.contains(path)) continue;
    auto row = std::make_unique<TUploadControl>();
    row->Path = path;
    // The row panel is parented to the uploads panel, so it lives until the done callback deletes
    // it.
    row->Panel = new QWidget(PanelUploads);
    row->Panel->setFixedSize(322, 35);
    auto* rowLayout = new QVBoxLayout(row->Panel);
    rowLayout->setContentsMargins(4, 4, 4, 4);
    row->Bar = new QProgressBar;
    row->Bar->setObjectName(QStringLiteral("UploadBar"));
    row->Bar->setRange(0, 100);
    row->Bar->setValue(0);
    row->Bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->Bar->setFormat(QFileInfo(path).fileName());
    row->Bar->setProperty("path", path);
    rowLayout->addWidget(row->Bar);
    FUploadsLayout->addWidget(row->Panel);
    FUploadRows[path] = std::move(row);
    start.prepend(path);
  }
  // When every path was already uploading, no new request is sent and any earlier error stays
  // visible.
  if (start.isEmpty()) return;
  LabelUploadError->clear();
  LabelUploadError->hide();
  // Grows the panel to fit the new rows before any progress arrives.
  LayoutUploads();
  std::weak_ptr<bool> alive = FAlive;
  FCloud.UploadFlights(
      start,
      [this, alive](const QString& path, int32_t done, int32_t total) {
        // Progress for a frame that is gone, or for a path without a row, is ignored.
        if (alive.expired()) return;
        const auto it = FUploadRows.find(path);
        // A total of zero would divide by zero, so such a report is skipped.
        if (it == FUploadRows.end() || total == 0) return;
        // Widened to 64 bits because done times 100 overflows 32 bits past about 21 MB; for
        // example, 512 of 2048 gives 25 percent.
        const int percent = static_cast<int>(static_cast<int64_t>(done) * 100 / total);
        const QString name = QFileInfo(path).fileName();
        it->second->Bar->setValue(percent);
        // At 100 percent the bar reads "Processing" while the service still works on the file.
        it->second->Bar->setFormat(done == total ? Tr("Processing %1").arg(name)
                                                 : Tr("Uploading %1 (%2%)").arg(name).arg(percent));
      },
      [this, alive](const QString& path, const TErrorItf& error) {
        // Errors go to the single error label and leave the row in place.
        if (!alive.expired()) ShowUploadError(path, error);
      },
      [this, alive](const QString& path) {
        if (alive.expired()) return;
        const auto it = FUploadRows.find(path);
        if (it != FUploadRows.end()) {
          // Deleting the panel also deletes its bar, so the row's pointers must go with the map
          // entry.
          delete it->second->Panel;
          FUploadRows.erase(it);
        }
        LayoutUploads();
        // The finished upload appears in the list only after the reload from page 1, and only
        // while still signed in.
        if (FAccount) InitFlights();
      });
}

void TCloudFrame::ShowUploadError(const QString& path, const TErrorItf& error) {
  // When the error carries no message, its code is shown instead.
  const QString message = error.Message.isEmpty() ? Tr("Server error: %1").arg(error.Code) : error.Message;
  LabelUploadError->setText(Tr("Upload of %1 failed: %2").arg(QFileInfo(path).fileName(), message));
  LabelUploadError->show();
}

void TCloudFrame::LayoutUploads() {
  // Zero rows give zero height, which takes the panel out of the page.
  PanelUploads->setFixedHeight(kUploadRowHeight * static_cast<int>(FUploadRows.size()));
}

// ---- the facet bar ----

void TCloudFrame::RefreshFacets() {
  // Painting is paused while every facet control is deleted and rebuilt.
  PanelFacets->setUpdatesEnabled(false);
  for (QWidget* w : FFacetControls) delete w;
  FFacetControls.clear();
  // The search group is rebuilt only when it is missing, which SearchFor causes by erasing it; its
  // caption is the current search text and its entries are the recent searches.
  if (!FGroups.count(QStringLiteral("search"))) {
    TFacetGroupItf search(QStringLiteral("search"), FSearchText);
    for (const QString& recent : FRecentSearches) search.Facets.emplace_back(recent);
    FGroups[QStringLiteral("search")] = std::move(search);
  }
  // The search box spans both columns of grid row 0.
  AddFacetControl(FGroups[QStringLiteral("search")], 0, 0, 2);
  int index = 0;
  for (const char* nameText : kFacetGroups) {
    const QString name = QString::fromLatin1(nameText);
    const auto selected = FSelectedFacets.find(name);
    // A selected facet is put on its group as a copy; when the reply had no such group, one is
    // built from the selection so that it still shows with its remove button.
    if (selected != FSelectedFacets.end()) {
      const auto group = FGroups.find(name);
      if (group != FGroups.end()) {
        group->second.Selected = std::make_shared<TFacetItf>(selected->second.Clone());
      } else {
        FGroups[name] = TFacetGroupItf(name, selected->second.Clone());
      }
    } else if (!FGroups.count(name)) {
      FGroups[name] = TFacetGroupItf(name, CapitalizeName(name));
    }
    AddFacetControl(FGroups[name], 1 + index / 2, index % 2, 1);
    ++index;
  }
  PanelFacets->setUpdatesEnabled(true);
}

void TCloudFrame::AddFacetControl(TFacetGroupItf& group, int row, int column, int span) {
  // A group with a selection shows a read-only box and a remove button; any other group shows a
  // combo box of its facets.
  const bool search = group.Name == u"search";
  auto* panel = new QWidget(PanelFacets);
  panel->setObjectName(QStringLiteral("Facet_") + group.Name);
  panel->setFixedHeight(35);
  // The search control is twice the width of a facet control, matching its two-column span.
  panel->setMinimumWidth(search ? 322 : 161);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  FFacetControls.push_back(panel);
  FFacetsLayout->addWidget(panel, row, column, 1, span);
  if (group.Selected) {
    auto* edit = new QLineEdit(QStringLiteral(" ") + group.Selected->GetDisplayText());
    edit->setObjectName(QStringLiteral("FacetEdit"));
    edit->setReadOnly(true);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("FacetRemove"));
    remove->setText(QStringLiteral("X"));
    QFont bold = remove->font();
    bold.setBold(true);
    bold.setPixelSize(12);
    remove->setFont(bold);
    const QString name = group.Name;
    // The group name is copied because the group object may be replaced before the button is
    // clicked.
    connect(remove, &QToolButton::clicked, this, [this, name] { RemoveSelection(name); });
    layout->addWidget(edit, 1);
    layout->addWidget(remove);
    return;
  }
  // Facet groups are sorted in place before listing; search entries keep their most-recent-first
  // order.
  if (!search) FriendlySort(group.Name, group.Facets);
  auto* combo = new QComboBox;
  combo->setObjectName(QStringLiteral("FacetCombo"));
  combo->setEditable(true);
  // Typed text never adds an item, so item indexes keep matching the copied values.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setProperty("group", group.Name);
  for (const TFacetItf& facet : group.Facets) combo->addItem(facet.GetDisplayText());
  // Nothing is preselected, so the edit text shows the caption or the placeholder.
  combo->setCurrentIndex(-1);
  if (search && group.Caption.isEmpty()) combo->lineEdit()->setPlaceholderText(Tr(" Search ..."));
  else combo->setEditText(QStringLiteral(" ") + (search ? group.Caption : Tr(group.Caption.toUtf8().constData())));
  // A facet group with no entries is greyed to show there is nothing to pick.
  if (!search && group.Facets.empty()) SetGrey(combo, true);
  // The values are copied into the handler so later changes to FGroups cannot shift what an index
  // means.
  std::vector<TFacetItf> values = group.Facets;
  connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, values, search](int i) {
    // Indexes outside the copied list are ignored.
    if (i < 0 || i >= static_cast<int>(values.size())) return;
    if (search) SearchFor(values[static_cast<size_t>(i)].GetFrom());
    else SelectFacet(values[static_cast<size_t>(i)].Clone());
  });
  // Enter and Escape in the combo box's edit are handled by eventFilter.
  combo->lineEdit()->installEventFilter(this);
  combo->lineEdit()->setProperty("facetValues", QVariant::fromValue(static_cast<int>(values.size())));
  layout->addWidget(combo);
}

void TCloudFrame::UpdateRecent(const QString& text) {
  // An empty search is not remembered.
  if (text.isEmpty()) return;
  // Moves a repeated search to the front instead of listing it twice: ["b", "a"] searched for "a"
  // becomes ["a", "b"].
  FRecentSearches.removeAll(text);
  FRecentSearches.prepend(text);
}

void TCloudFrame::SearchFor(const QString& text) {
  // An empty text clears the search without being added to the recent list.
  FSearchText = text;
  UpdateRecent(text);
  // Erasing the group makes RefreshFacets rebuild it with the new text and recent list.
  FGroups.erase(QStringLiteral("search"));
  InitFlights();
}

void TCloudFrame::SelectFacet(const TFacetItf& facet) {
  // Keyed by the facet's name, which RefreshFacets looks up among the group names, so a new pick
  // in a group replaces the old one.
  FSelectedFacets[facet.GetName()] = facet;
  InitFlights();
}

void TCloudFrame::RemoveSelection(const QString& group) {
  // Both the pending selection and the group's shown selection are cleared, so the group shows its
  // combo box again after the reload.
  FSelectedFacets.erase(group);
  auto it = FGroups.find(group);
  if (it != FGroups.end()) it->second.Selected.reset();
  InitFlights();
}

// ---- events: keys, pointer, drags and drops ----

bool TCloudFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // ShortcutOverride is caught as well so that the keys reach the password box as key presses
  // instead of triggering shortcuts.
  if (watched == EditPassword && (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      // Accepting the override keeps the key from any shortcut: it comes here.
      event->accept();
      // Enter signs in only while the button is enabled; Escape is swallowed without any action.
      if (type == QEvent::KeyPress && key != Qt::Key_Escape && ButtonLogin->isEnabled()) Login();
      return true;
    }
  }
  // All three logout labels share the click; hovering ")" underlines "logout", but hovering "("
  // does not.
  if ((watched == LabelLeft || watched == LabelLogout || watched == LabelRight)) {
    if (type == QEvent::MouseButtonRelease) {
      Logout();
      return true;
    }
    if (type == QEvent::Enter || type == QEvent::Leave) {
      QFont font = LabelLogout->font();
      font.setUnderline(type == QEvent::Enter && watched != LabelLeft);
      LabelLogout->setFont(font);
    }
  }
  // Only widgets with this filter installed arrive here; the password box has no combo box parent,
  // so it falls through.
  if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && type == QEvent::KeyPress) {
    auto* combo = qobject_cast<QComboBox*>(edit->parentWidget());
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (combo && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
      const QString group = combo->property("group").toString();
      const QString text = combo->currentText().trimmed();
      // In the search box, both Enter and Escape run the search with the trimmed text, including
      // an empty one.
      if (group == u"search") {
        SearchFor(text);
      } else if (key != Qt::Key_Escape) {
        // Enter chooses the item the typed text names.
        const int i = combo->findText(text, Qt::MatchStartsWith);
        // Emitted later from the event loop, after this filter returns, and handled like a pick
        // from the list.
        if (i >= 0) QMetaObject::invokeMethod(combo, [combo, i] { Q_EMIT combo->activated(i); }, Qt::QueuedConnection);
      }
      return true;
    }
  }
  if (ListBoxFlights && watched == ListBoxFlights->viewport()) {
    switch (type) {
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = ListBoxFlights->indexAt(e->position().toPoint());
        // Hover follows the pointer; a point on no row clears it.
        SetHotIndex(at.isValid() ? at.row() : -1);
        // A drag starts only when the press landed on a row and the pointer has moved at least the
        // system drag distance with the left button held.
        if ((e->buttons() & Qt::LeftButton) && !FDragStart.isNull() &&
            (e->position().toPoint() - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
          // Cleared first so a single press starts at most one drag.
          FDragStart = QPoint();
          StartDrag();
          return true;
        }
        break;
      }
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A press on empty space stores a null point, which blocks a drag.
        FDragStart = ListBoxFlights->indexAt(e->position().toPoint()).isValid() ? e->position().toPoint() : QPoint();
        break;
      }
      case QEvent::Leave:
        SetHotIndex(-1);
        break;
      case QEvent::Wheel: {
        // One line per wheel message.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        QScrollBar* bar = ListBoxFlights->verticalScrollBar();
        bar->setValue(bar->value() + (delta > 0 ? -1 : 1));
        return true;
      }
      default:
        break;
    }
  }
  // Delete on the list goes through the same confirmation as the menu item.
  if (watched == ListBoxFlights && type == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DeleteSelected();
    return true;
  }
  // Events not handled above continue to their targets.
  return QWidget::eventFilter(watched, event);
}

void TCloudFrame::StartDrag() {
  // Nothing is dragged when there is no selection and no hovered row, or when too many rows are
  // selected.
  if (SelectedFlights().empty()) return;
  auto* data = new QMimeData;
  // The payload carries only the frame's address, and DragSourceFrame checks it against the source
  // widget's parents.
  data->setData(QString::fromLatin1(kCloudRowsFormat), QByteArray::number(reinterpret_cast<quintptr>(this)));
  // With more than one selected row the image shows a count; otherwise it shows the name of the
  // selected or hovered flight.
  const QString text = QStringLiteral(" %1").arg(ListBoxFlights->selectedItems().size() > 1
                                                     ? Tr("%1 flights").arg(ListBoxFlights->selectedItems().size())
                                                     : SelectedFlights().front()->GetName());
  QFont font = this->font();
  font.setPointSize(10);
  const QFontMetrics metrics(font);
  // The image is 20 pixels wider than the text, leaving 10 pixels on each side.
  QPixmap picture(metrics.horizontalAdvance(text) + 20, metrics.height());
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(10, metrics.ascent(), text);
  painter.end();
  auto* drag = new QDrag(ListBoxFlights);
  drag->setMimeData(data);
  drag->setPixmap(picture);
  // exec runs until the drop ends or is cancelled, and offers only a copy.
  drag->exec(Qt::CopyAction);
}

TCloudFrame* TCloudFrame::DragSourceFrame(const QObject* source, const QMimeData* data) {
  // Drags without the frame's format are rejected at once.
  if (!data || !data->hasFormat(QString::fromLatin1(kCloudRowsFormat))) return nullptr;
  // Only a list of this process names its own panel.
  for (const QObject* o = source; o; o = o->parent())
    if (auto* frame = dynamic_cast<TCloudFrame*>(const_cast<QObject*>(o))) {
      // The address in the payload must be the frame found above the source; a drag from another
      // frame yields null.
      const quintptr named = data->data(QString::fromLatin1(kCloudRowsFormat)).toULongLong();
      return named == reinterpret_cast<quintptr>(frame) ? frame : nullptr;
    }
  return nullptr;
}

void TCloudFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Only URL drops are accepted, and only while signed in; the frame's own row drags carry no
  // URLs, so they are ignored here.
  if (FAccount && event->mimeData()->hasUrls()) event->acceptProposedAction();
  else event->ignore();
}

void TCloudFrame::dropEvent(QDropEvent* event) {
  if (!FAccount || !event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  QStringList paths;
  // Only local files become paths; other URLs are left out.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // The drop is accepted even when no local file remains; DropFiles then drops anything that is
  // not an existing file.
  event->acceptProposedAction();
  DropFiles(paths);
}
