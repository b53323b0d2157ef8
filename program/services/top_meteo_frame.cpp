/*
 * Builds and runs the account frame of one weather provider: a link panel that ties the provider's
 * user name to the cloud account, the account's areas and validity, the download options, and one
 * row per continent with a total bar and a floating panel of three day bars. The manager (FEnv.Wx)
 * does every network step on its own threads. The frame starts that work with DoRefresh,
 * DoIntegrationsRefresh or StartJob and gets results back through RunOnMain, holding itself in a
 * QPointer because the window may close first. ShowAreaStatus redraws every bar from the backend's
 * per-day status and must run again after any status or progress change. Option edits write
 * straight into the settings' weather configuration and ask for the weather plans to be
 * recalculated.
 */
#include "services/top_meteo_frame.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/date_utils.h"
#include "core/number_utils.h"
#include "core/setting.h"
#include "core/url_container.h"
#include "widgets/control_helpers.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TFrameTopMeteo", text); }

struct TLinkText {
  int Status;
  const char* Long;
  const char* Short;
};
// Link statuses with their long and short texts. LinkStatusText replaces a %d in either text with
// the status, and a status missing from this table falls back to the generic texts.
const TLinkText kLinkTexts[] = {
    {1, "Error (%d): invalid URL. Please contact Top Meteo for support.", "Invalid url (%d)."},
    {2, "Error (%d): invalid parameter. Please contact Top Meteo for support.", "Invalid parameter (%d)."},
    {3, "This Top Meteo username was not found.", "Username not found."},
    {4, "This Top Meteo username is already linked with another Volantis account. Click here for info.",
     "Username already linked."},
    {5, "This Top Meteo username is banned from Volantis. Click here for info.", "Username banned."},
    {6, "Error (%d): internal error. Please contact Top Meteo for support.", "Internal error (%d)."},
    {7, "Your 1-hour subscription expired recently. Click here for more info.", "Subscription expired recently."},
    {8, "2-hour subscription not valid for Volantis. Click here for more info.",
     "2-hour subscription not valid for Volantis."},
    {9, "Subscription will expire soon. Click here for more info.", "Subscription will expire soon."},
    {-1, "No subscription is active for this account. Click here for more info.", "No subscription for this account."},
    {-100, "Your account is still being verified. Please try again later.", "Verifying. Please try later."},
    {-101, "Error while connecting. Please check your connection.", "No connection. Please try later."},
    {-102, "Please sign in again to Volantis Cloud before linking your account.",
     "Please sign in again to Volantis Cloud."},
};

// Object-name suffixes of the day bars and buttons, indexed by day minus one.
const char* const kDayNames[3] = {"Today", "Tomorrow", "DayAfterTomorrow"};
// Ten heights in 500 m steps, 0 to 4500 m, which is the same top that ReadConvergenceHeight clamps
// to.
constexpr int kHgtItems = 10;
constexpr double kHgtStepM = 500;

// The colour is kept as a dynamic property as well as in the style sheet, because WxBarColour
// reads it back only from the property.
void SetBarColour(QProgressBar* bar, const QColor& colour) {
  bar->setProperty("barColour", colour);
  bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #a0a0a0; text-align: center; }"
                                    "QProgressBar::chunk { background-color: %1; }")
                         .arg(colour.name()));
}

void SetBar(QProgressBar* bar, const QColor& colour, int position) {
  SetBarColour(bar, colour);
  bar->setValue(position);
}

// An empty text also hides the bar's label, so a fresh total bar shows no percentage.
void SetTotalText(QProgressBar* bar, const QString& text) {
  bar->setFormat(text);
  bar->setTextVisible(!text.isEmpty());
}

// The greeting name: the holder's name up to its first blank.
QString GreetingName(const QString& holder) {
  // A blank at position 0, or no blank at all, keeps the whole holder: "Ann Lee" gives "Ann",
  // while " Ann" and "Ann" stay as they are.
  const int blank = holder.indexOf(QLatin1Char(' '));
  return blank <= 0 ? holder : holder.left(blank);
}

// A greeting filled without a name reads "Hi, ..." rather than "Hi , ...".
QString Greeting(const QString& format, const QStringList& values) {
  QString text = FillS(format, values);
  // Only an empty first value, the name, triggers the repair; other empty values are left as
  // filled.
  if (!values.isEmpty() && values.front().isEmpty()) text.replace(QStringLiteral(" , "), QStringLiteral(", "));
  return text;
}

}  // namespace

// The long form prefers the account's last error text when there is one. Otherwise the generic
// text is replaced by the status's table row and each %d becomes the status. For example, status
// 42, which is not in the table, yields the generic text with 42 filled in.
QString LinkStatusText(int status, const QString& lastError, bool shortText) {
  if (!shortText && !lastError.isEmpty()) return lastError;
  QString text = shortText ? Tr("Error (%d).") : Tr("Unknown error (%d). Please contact Pelmora for support.");
  for (const TLinkText& t : kLinkTexts)
    if (t.Status == status) text = Tr(shortText ? t.Short : t.Long);
  return text.replace(QStringLiteral("%d"), QString::number(status));
}

// Parsing uses the C locale, so only a dot works as the decimal sign. Out-of-range values are
// clamped rather than refused: "2" gives 1.5 and "0.1" gives 0.3. Unreadable text returns false
// and leaves factor unchanged.
bool ReadPilotFactor(const QString& text, double& factor) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok) return false;
  factor = std::clamp(v, 0.3, 1.5);
  return true;
}

// Only the first blank-separated word counts, so the combo's own "1500 m" reads as 1500. Values
// are clamped to 0..4500, so "6000" gives 4500. A false result leaves heightM unchanged.
bool ReadConvergenceHeight(const QString& text, double& heightM) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  const double v = QLocale::c().toDouble(trimmed.section(QLatin1Char(' '), 0, 0), &ok);
  if (!ok) return false;
  heightM = std::clamp(v, 0.0, 4500.0);
  return true;
}

// Gives an invalid QColor when the bar's colour was never set or was cleared by a status outside
// 0..8 in ShowAreaStatus.
QColor WxBarColour(const QProgressBar& bar) { return bar.property("barColour").value<QColor>(); }

TFrameTopMeteo::TFrameTopMeteo(TWxFrameEnv env, QWidget* parent) : QWidget(parent), FEnv(std::move(env)) {
  setObjectName(QStringLiteral("FrameTopMeteo"));
  BuildControls();
}

TFrameTopMeteo::~TFrameTopMeteo() = default;

void TFrameTopMeteo::BuildControls() {
  auto* root = new QVBoxLayout(this);

  FPanelTop = new QWidget(this);
  FPanelTop->setObjectName(QStringLiteral("PanelTop"));
  auto* top = new QGridLayout(FPanelTop);
  top->setContentsMargins(0, 0, 0, 0);
  FLabelCloudName = new QLabel(FPanelTop);
  FLabelCloudName->setObjectName(QStringLiteral("LabelCloudName"));
  FLabelCloudName->setWordWrap(true);
  FLabelLink = new QLabel(Tr("Please enter your Top Meteo user name:"), FPanelTop);
  FLabelLink->setObjectName(QStringLiteral("LabelLink"));
  FEditLink = new QLineEdit(FPanelTop);
  FEditLink->setObjectName(QStringLiteral("EditLink"));
  FButtonLink = new QPushButton(Tr("Link with Top Meteo"), FPanelTop);
  FButtonLink->setObjectName(QStringLiteral("ButtonLink"));
  FImageProgress = new QLabel(FPanelTop);
  FImageProgress->setObjectName(QStringLiteral("ImageProgress"));
  FImageProgress->setFixedSize(20, 20);
  FLabelErrors = new QLabel(FPanelTop);
  FLabelErrors->setObjectName(QStringLiteral("LabelErrors"));
  FLabelErrors->setWordWrap(true);
  FLabelErrors->setStyleSheet(QStringLiteral("color: #bf0000;"));
  FLabelErrors->hide();
  // The error label acts as a link: eventFilter opens the help page on a click and underlines the
  // label while the pointer is over it.
  FLabelErrors->installEventFilter(this);
  top->addWidget(FLabelCloudName, 0, 0, 1, 3);
  top->addWidget(FLabelLink, 1, 0, 1, 3);
  top->addWidget(FEditLink, 2, 0);
  top->addWidget(FButtonLink, 2, 1);
  top->addWidget(FImageProgress, 2, 2);
  top->addWidget(FLabelErrors, 3, 0, 1, 3);
  root->addWidget(FPanelTop);
  connect(FButtonLink, &QPushButton::clicked, this, [this] { ButtonLinkClick(); });
  // Enter in the user-name edit starts the link through eventFilter.
  FEditLink->installEventFilter(this);

  const auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
  };
  FLabelTMName = label("LabelTMName");
  FLabelTMAreas = label("LabelTMAreas");
  FLabelTMAreas->setStyleSheet(QStringLiteral("font-weight: bold;"));
  FLabelTMValid = label("LabelTMValid");
  root->addWidget(FLabelTMName);
  root->addWidget(FLabelTMAreas);
  root->addWidget(FLabelTMValid);

  auto* options = new QGridLayout;
  auto* label1 = new QLabel(Tr("When new continental weather data is available:"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  FComboDownload = new QComboBox(this);
  FComboDownload->setObjectName(QStringLiteral("ComboDownload"));
  FComboDownload->addItems(
      {Tr("Download continent"), Tr("Download on demand"), Tr("Notify me"), Tr("Do nothing")});
  // activated fires only on a user's choice, not on setCurrentIndex, so FrameCreate filling the
  // combo from the settings writes nothing back.
  connect(FComboDownload, &QComboBox::activated, this, [this](int index) { ComboDownloadChange(index); });
  auto* label5 = new QLabel(Tr("Pilot factor"), this);
  label5->setObjectName(QStringLiteral("Label5"));
  FEditPilotFactor = new QLineEdit(QStringLiteral("0.8"), this);
  FEditPilotFactor->setObjectName(QStringLiteral("EditPilotFactor"));
  FEditPilotFactor->installEventFilter(this);
  auto* label6 = new QLabel(Tr("Min. conv. height"), this);
  label6->setObjectName(QStringLiteral("Label6"));
  FComboHgt = new QComboBox(this);
  FComboHgt->setObjectName(QStringLiteral("ComboHgt"));
  // Editable with NoInsert, so typed heights are never added as items; ComboHgtExit reads and
  // normalises them instead.
  FComboHgt->setEditable(true);
  FComboHgt->setInsertPolicy(QComboBox::NoInsert);
  for (int i = 0; i < kHgtItems; ++i) FComboHgt->addItem(QString::number(int(i * kHgtStepM)) + QStringLiteral(" m"));
  FComboHgt->lineEdit()->installEventFilter(this);
  connect(FComboHgt, &QComboBox::activated, this, [this](int index) { ComboHgtChange(index); });
  options->addWidget(label1, 0, 0, 1, 2);
  options->addWidget(FComboDownload, 0, 2, 1, 2);
  options->addWidget(label5, 1, 0);
  options->addWidget(FEditPilotFactor, 1, 1);
  options->addWidget(label6, 1, 2);
  options->addWidget(FComboHgt, 1, 3);
  root->addLayout(options);

  auto* group = new QGroupBox(Tr("Continents"), this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  auto* grid = new QGridLayout(group);
  const char* names[4] = {"Europe", "Africa", "America", "Australia"};
  const char* keys[4] = {"Eu", "Af", "Usa", "Aus"};
  for (int c = 0; c < 4; ++c) {
    BuildContinent(c, Tr(names[c]), QString::fromLatin1(keys[c]));
    grid->addWidget(FContinents[c].Panel, c / 2, c % 2);
  }
  // The check boxes are named here because BuildContinent names only the panels, bars and buttons.
  FContinents[0].Check->setObjectName(QStringLiteral("TMCheckEu"));
  FContinents[1].Check->setObjectName(QStringLiteral("TMCheckAf"));
  FContinents[2].Check->setObjectName(QStringLiteral("TMCheckAm"));
  FContinents[3].Check->setObjectName(QStringLiteral("TMCheckAus"));
  // SetProvider shows the fourth continent only for provider 1.
  FContinents[3].Panel->hide();
  root->addWidget(group);
  root->addStretch(1);
}

void TFrameTopMeteo::BuildContinent(int continent, const QString& name, const QString& key) {
  TContinentRow& row = FContinents[continent];
  row.Panel = new QWidget(this);
  row.Panel->setObjectName(QStringLiteral("Panel") + key);
  auto* box = new QVBoxLayout(row.Panel);
  row.Check = new QCheckBox(name, row.Panel);
  // A click only stores the continent's flag, through TMCheckContinentClick.
  connect(row.Check, &QCheckBox::clicked, this, [this, continent](bool on) { TMCheckContinentClick(continent, on); });
  auto* line = new QHBoxLayout;
  row.Total = new QProgressBar(row.Panel);
  row.Total->setObjectName(QStringLiteral("ProgressBar%1Total").arg(key));
  row.Total->setRange(0, 100);
  row.Total->setValue(0);
  SetTotalText(row.Total, QString());
  row.TotalButton = new QPushButton(Tr("Download"), row.Panel);
  row.TotalButton->setObjectName(QStringLiteral("Button%1Total").arg(key));
  row.TotalButton->hide();
  connect(row.TotalButton, &QPushButton::clicked, this, [this, continent] { ButtonTotalClick(continent); });
  line->addWidget(row.Total, 1);
  line->addWidget(row.TotalButton);
  box->addWidget(row.Check);
  box->addLayout(line);

  // The day panel floats under the total bar while the pointer is over the continent.
  auto* drop = new QFrame(this);
  drop->setObjectName(QStringLiteral("PanelDrop") + key);
  drop->setFrameShape(QFrame::StyledPanel);
  drop->setAutoFillBackground(true);
  // The panel is parented to the frame rather than the row's panel, so it can overlap the rows
  // below; ShowDayPanel places it in frame coordinates.
  row.DropPanel = drop;
  auto* days = new QGridLayout(drop);
  for (int d = 0; d < 3; ++d) {
    auto* bar = new QProgressBar(drop);
    bar->setObjectName(QStringLiteral("ProgressBar%1%2").arg(key, QLatin1String(kDayNames[d])));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setMinimumWidth(140);
    auto* button = new QPushButton(Tr("Download"), drop);
    button->setObjectName(QStringLiteral("Button%1%2").arg(key, QLatin1String(kDayNames[d])));
    button->hide();
    // The buttons pass day 1..3 while the arrays use 0..2, and the continent index doubles as the
    // area.
    connect(button, &QPushButton::clicked, this, [this, continent, d] { DayButtonClick(continent, d + 1); });
    days->addWidget(bar, d, 0);
    days->addWidget(button, d, 1);
    row.Bars[d] = bar;
    row.Buttons[d] = button;
    // Every widget of the row, including the floating panel, reports Enter and Leave to
    // eventFilter. Moving from the total bar onto the panel therefore keeps the panel open.
    bar->installEventFilter(this);
    button->installEventFilter(this);
  }
  drop->hide();
  drop->installEventFilter(this);
  row.Total->installEventFilter(this);
  row.TotalButton->installEventFilter(this);
  // Leaving the row starts this 300 ms delay; on timeout the panel hides and the timer stops
  // itself. Entering any widget of the row again stops the timer first, in ShowDayPanel.
  row.Timer = new QTimer(this);
  row.Timer->setInterval(300);
  connect(row.Timer, &QTimer::timeout, this, [this, continent] {
    TContinentRow& r = FContinents[continent];
    if (r.DropPanel->isVisible()) r.DropPanel->hide();
    r.Timer->stop();
  });
}

// Centres the panel under the total bar: a bar at x 10 that is 200 wide, with a panel 160 wide,
// puts the panel at x 30. adjustSize comes first so the width is current, and raise keeps the
// panel above the rows it covers.
void TFrameTopMeteo::ShowDayPanel(int continent) {
  TContinentRow& row = FContinents[continent];
  row.Timer->stop();
  row.DropPanel->adjustSize();
  const QPoint below = row.Total->mapTo(this, QPoint(0, row.Total->height()));
  row.DropPanel->move(below.x() + row.Total->width() / 2 - row.DropPanel->width() / 2, below.y());
  row.DropPanel->show();
  row.DropPanel->raise();
}

// Returns true only where the event is consumed here: a click on the error label and the Enter
// keys handled below. Every other event goes on to the widget.
bool TFrameTopMeteo::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == FLabelErrors) {
    if (type == QEvent::MouseButtonPress) {
      if (FEnv.OpenUrl) FEnv.OpenUrl(QUrl(TUrlContainer().GetValue(QStringLiteral("WEATHER_SERVICES_FAQ_REDIRECT"))));
      return true;
    }
    if (type == QEvent::Enter || type == QEvent::Leave) {
      QFont font = FLabelErrors->font();
      font.setUnderline(type == QEvent::Enter);
      FLabelErrors->setFont(font);
      FLabelErrors->setCursor(type == QEvent::Enter ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return false;
  }
  if (type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && watched == FEditLink) {
      ButtonLinkClick();
      return true;
    }
    if (enter && watched == FEditPilotFactor) {
      EditPilotFactorExit();
      return true;
    }
    // Enter is passed on when the text names a listed item, so the combo activates that item and
    // ComboHgtChange stores it. Typed text is consumed after ComboHgtExit has read it.
    if (enter && watched == FComboHgt->lineEdit()) {
      const bool itemChosen = FComboHgt->currentIndex() >= 0 &&
                              FComboHgt->currentText() == FComboHgt->itemText(FComboHgt->currentIndex());
      ComboHgtExit();
      return !itemChosen;
    }
    return false;
  }
  // Leaving an edit commits it the same way that Enter does.
  if (type == QEvent::FocusOut) {
    if (watched == FEditPilotFactor) EditPilotFactorExit();
    if (watched == FComboHgt->lineEdit()) ComboHgtExit();
    return false;
  }
  if (type != QEvent::Enter && type != QEvent::Leave) return false;
  // Each continent checks whether the widget is one of its own; entering shows that continent's
  // panel, and leaving starts the hide delay.
  for (int c = 0; c < 4; ++c) {
    TContinentRow& row = FContinents[c];
    const bool mine = watched == row.Total || watched == row.TotalButton || watched == row.DropPanel ||
                      std::find(row.Bars.begin(), row.Bars.end(), watched) != row.Bars.end() ||
                      std::find(row.Buttons.begin(), row.Buttons.end(), watched) != row.Buttons.end();
    if (!mine) continue;
    if (type == QEvent::Enter)
      ShowDayPanel(c);
    else
      row.Timer->start();
  }
  return false;
}

// --- Creation and provider

void TFrameTopMeteo::FrameCreate(QWidget* owner, int provider, QPushButton* reload) {
  // FInitialised stays false while the controls are filled from the settings, so ComboHgtExit only
  // normalises the shown height and writes nothing back.
  FInitialised = false;
  TSettingValues* s = FEnv.Settings;
  if (s) {
    // The mode is an index into the combo's four items; stored values outside 0..3 are clamped.
    FComboDownload->setCurrentIndex(std::clamp(s->WxAutoDownload, 0, 3));
    FEditPilotFactor->setText(QString::number(s->WxConfig.GetPilotFactor(), 'g', 6));
    // No item is selected first, so ComboHgtExit parses the text and then selects any item it
    // matches. A height of 1500 becomes "1500 m" and selects item 3, while 750 matches no item and
    // stays as text.
    FComboHgt->setCurrentIndex(-1);
    FComboHgt->setEditText(QString::number(s->WxConfig.GetMinConvHgt(), 'g', 6) + QStringLiteral(" m"));
    ComboHgtExit();
  }
  FInitialised = true;

  IWxBackend* backend = FEnv.Wx ? FEnv.Wx->Backend() : nullptr;
  // The day after tomorrow is named from the backend's clock in UTC; without a backend, the local
  // date is used.
  const QDate now = backend ? SerialToDateTime(backend->Now(), Qt::UTC).date() : QDate::currentDate();
  const QString third = QLocale().standaloneDayName(now.addDays(2).dayOfWeek());
  for (TContinentRow& row : FContinents) {
    SetTotalText(row.Total, QString());
    const QString texts[3] = {Tr("Today"), Tr("Tomorrow"), third};
    for (int d = 0; d < 3; ++d) {
      row.Bars[d]->setFormat(texts[d]);
      row.Bars[d]->setTextVisible(true);
    }
  }
  if (s) {
    const bool flags[4] = {s->WxEurope, s->WxAfrica, s->WxAmerica, s->WxAustralia};
    for (int c = 0; c < 4; ++c) {
      FContinents[c].Check->setChecked(flags[c]);
      // The continent choices are locked while the download mode is 3, the last combo item.
      FContinents[c].Check->setEnabled(s->WxAutoDownload != 3);
    }
  }
  FOwner = owner;
  FReload = reload;
  SetProvider(provider);

  // An unlinked account gets a forced integrations refresh. Its continuation holds copies instead
  // of this and checks the link again, so the account view, the tile removal and a new load follow
  // only a refresh that actually linked.
  if (FEnv.Wx && !IsLinked(FEnv.Wx->GetQuery(provider))) {
    QPointer<TFrameTopMeteo> self(this);
    TTopMeteo* wx = FEnv.Wx;
    const std::function<void()> removeTiles = FEnv.RemoveForecastTiles;
    wx->DoIntegrationsRefresh(
        provider,
        [wx, provider, self, removeTiles] {
          if (!IsLinked(wx->GetQuery(provider))) return;
          // RunOnMain waits for the call to finish, so the captures by reference stay valid. The
          // QPointer skips the redraw when the frame has gone meanwhile.
          wx->RunOnMain([&] {
            if (self) self->ShowAccount();
            if (removeTiles) removeTiles();
          });
          wx->DoLoad(provider, {});
        },
        true);
  }
}

QString TFrameTopMeteo::ProviderTexts(QString text) const {
  // Only provider 1 changes texts, with both spellings of provider 0's name swapped for provider
  // 1's.
  if (FProvider != 1) return text;
  return text.replace(QStringLiteral("Top Meteo"), QStringLiteral("SkySight"))
      .replace(QStringLiteral("TopMeteo"), QStringLiteral("SkySight"));
}

void TFrameTopMeteo::SetProvider(int provider) {
  FProvider = provider;
  // Provider 0's texts are set again before the swap, so repeated provider switches start from the
  // same wording.
  FLabelLink->setText(Tr("Please enter your Top Meteo user name:"));
  FButtonLink->setText(Tr("Link with Top Meteo"));
  FLabelCloudName->setText(ProviderTexts(FLabelCloudName->text()));
  FButtonLink->setText(ProviderTexts(FButtonLink->text()));
  QString link = ProviderTexts(FLabelLink->text());
  // Provider 1 links by e-mail rather than by user name.
  if (provider == 1) link.replace(QStringLiteral("user name"), QStringLiteral("e-mail"));
  FLabelLink->setText(link);
  FContinents[3].Panel->setVisible(provider == 1);
  ShowAccount();
}

// --- Account and status

void TFrameTopMeteo::ShowAccount() {
  // Redraws the link panel and the account lines from the manager's access record of the provider,
  // then ends with ShowAreaStatus.
  if (!FEnv.Wx) return;
  const TTopMeteoQuery query = FEnv.Wx->GetQuery(FProvider);
  const QString greeting = GreetingName(FEnv.HolderName ? FEnv.HolderName() : QString());
  const QString provider = WeatherProviderName(FProvider);
  const bool linked = IsLinked(query);
  if (!linked) {
    FLabelCloudName->setText(
        Greeting(Tr("Hi %s, please link to %s before using weather services."), {greeting, provider}));
    for (QWidget* w : {static_cast<QWidget*>(FLabelLink), static_cast<QWidget*>(FButtonLink),
                       static_cast<QWidget*>(FEditLink)})
      w->setEnabled(true);
  } else if (!FPanelTop->isHidden()) {
    // Once the account is linked, the link panel is hidden and the owner shrinks to fit; nothing
    // in this frame shows the panel again.
    FPanelTop->hide();
    if (FOwner) FOwner->adjustSize();
  }
  if (linked) {
    QString regionsText;
    FEnv.Wx->LoadRegions(regionsText);
    const std::vector<TTopMeteoRegion> regions = ParseRegions(regionsText);
    const QStringList keys = SplitUserRegions(query.UserRegions);
    const QStringList values = {greeting, provider, query.Username};
    // A linked record without region keys is shown as an account with no areas and an expired
    // subscription.
    if (keys.isEmpty()) {
      FLabelTMName->setText(Greeting(Tr("Hi %s, your linked %s account (%s) does not include any areas."), values));
      FLabelTMValid->setText(
          FillS(Tr("Your subscription has expired. Please contact %s to renew your subscription."), {provider}));
      FLabelTMAreas->setText(QStringLiteral(":("));
    } else {
      FLabelTMName->setText(Greeting(Tr("Hi %s, your linked %s account (%s) includes the following areas:"), values));
      // LastUpdated is a day serial, shown as a short local date.
      const QDate updated = SerialToDateTime(query.LastUpdated).date();
      FLabelTMValid->setText(
          FillS(Tr("Your account was last updated %s."), {QLocale().toString(updated, QLocale::ShortFormat)}));
      QStringList names;
      for (const QString& key : keys) {
        QString name = AreaDisplayName(FProvider, key);
        // A stored region with the same id overrides the built-in area name, and its name is
        // translated too; if several regions match, the last one wins.
        for (const TTopMeteoRegion& r : regions)
          if (r.Id == key) name = QCoreApplication::translate("TFrameTopMeteo", r.Name.toUtf8().constData());
        names << name;
      }
      FLabelTMAreas->setText(names.join(QStringLiteral(", ")));
    }
  }
  // Unfilled account lines take no room.
  for (QLabel* l : {FLabelTMName, FLabelTMAreas, FLabelTMValid}) l->setVisible(!l->text().isEmpty());
  ShowAreaStatus();
}

void TFrameTopMeteo::ShowAreaStatus() {
  IWxBackend* backend = FEnv.Wx ? FEnv.Wx->Backend() : nullptr;
  if (!backend) return;
  const std::vector<bool> user = FEnv.Wx->GetUserAreas(FProvider);
  // Without settings, the mode counts as 1, which shows no download buttons.
  const int mode = FEnv.Settings ? FEnv.Settings->WxAutoDownload : 1;
  // Download buttons are offered only in modes 2 and 3, and only on the user's own rows.
  const bool offerMode = mode == 2 || mode == 3;
  // The fourth row exists only for provider 1.
  const int rows = FProvider == 1 ? 4 : 3;
  bool anyLoading = false;
  for (int r = 0; r < rows; ++r) {
    const bool userRow = r < static_cast<int>(user.size()) && user[r];
    bool allCurrent = true, allCached = true, error = false, loading = false, offer = false;
    int sum = 0;
    for (int day = 1; day <= 3; ++day) {
      const int s = backend->Status(FProvider, r, day);
      // A row counts as current when all three days are 0, and as cached when all three are 1..3.
      allCurrent = allCurrent && s == 0;
      allCached = allCached && s >= 1 && s <= 3;
      QProgressBar* bar = GetDayBar(r, day);
      QPushButton* button = GetDayButton(r, day);
      // A missing bar or button skips only the drawing; that day still counts toward current and
      // cached.
      if (!bar || !button) continue;
      bool showButton = false;
      // Day statuses map as follows: 0 green full; 1 amber full; 2 and 3 amber full with an offer;
      // 4 and 5 empty with an offer; 6 silver full; 7 green at the progress already on the bar; 8
      // red. Any other status clears the bar.
      switch (s) {
        case 0:
          SetBar(bar, kWxBarGreen, 100);
          sum += 100;
          break;
        case 1:
          SetBar(bar, kWxBarAmber, 100);
          sum += 100;
          break;
        case 2:
        case 3:
          SetBar(bar, kWxBarAmber, 100);
          sum += 100;
          // offer is only ever set to userRow, so it ends true exactly when this is a user row and
          // some day is 2..5.
          offer = userRow;
          showButton = offer && offerMode;
          break;
        case 4:
        case 5:
          SetBar(bar, kWxBarGreen, 0);
          offer = userRow;
          showButton = offer && offerMode;
          break;
        case 6:
          SetBar(bar, kWxBarSilver, 100);
          sum += 100;
          break;
        case 7:
          SetBarColour(bar, kWxBarGreen);
          // A loading day adds the percentage that SetAreaProgress last put on the bar.
          sum += bar->value();
          loading = true;
          break;
        case 8:
          SetBar(bar, kWxBarRed, 100);
          error = true;
          break;
        default:
          bar->setProperty("barColour", QVariant());
          bar->setStyleSheet(QString());
          bar->setValue(0);
          break;
      }
      button->setVisible(showButton);
    }
    QProgressBar* total = GetTotalBar(r);
    QPushButton* button = GetTotalButton(r);
    // The total follows the first matching case: current, cached, error, loading, then offer. For
    // example, days at 0, 7 with the bar at 50, and 4 give a sum of 150 and a green Loading total
    // at 50.
    if (allCurrent) {
      SetBar(total, kWxBarGreen, 100);
      SetTotalText(total, Tr("Loaded"));
      button->hide();
    } else if (allCached) {
      SetBar(total, kWxBarAmber, 100);
      SetTotalText(total, Tr("Cache loaded"));
      // A cached row shows its total button only if some day is 2 or 3 and the mode offers
      // downloads.
      button->setVisible(offer && offerMode);
    } else if (error) {
      SetBar(total, kWxBarRed, sum / 3);
      SetTotalText(total, Tr("Error while loading"));
      button->hide();
    } else if (loading) {
      SetBar(total, kWxBarGreen, sum / 3);
      SetTotalText(total, Tr("Loading"));
      button->hide();
    } else if (offer) {
      SetBar(total, kWxBarGreen, sum / 3);
      SetTotalText(total, QString());
      button->setVisible(offerMode);
    } else {
      // A row that matches no case, such as days 6, 0, 0, keeps its previous total bar; only its
      // button is hidden.
      button->hide();
    }
    anyLoading = anyLoading || loading;
  }
  // Reload stays disabled while any row is loading.
  if (FReload) FReload->setEnabled(!anyLoading);
}

void TFrameTopMeteo::SetAreaProgress(int percent, int area, int day) {
  // The progress is clamped to 0..100 and stored on the day bar before the redraw reads it back
  // for status 7.
  if (QProgressBar* bar = GetDayBar(area, day)) bar->setValue(std::clamp(percent, 0, 100));
  ShowAreaStatus();
}

// --- Controls

QProgressBar* TFrameTopMeteo::GetTotalBar(int row) const { return row >= 0 && row < 4 ? FContinents[row].Total : nullptr; }
QPushButton* TFrameTopMeteo::GetTotalButton(int row) const {
  return row >= 0 && row < 4 ? FContinents[row].TotalButton : nullptr;
}
QWidget* TFrameTopMeteo::DayPanel(int continent) const { return FContinents[continent].DropPanel; }

namespace {
// The continent row of an area's day bar: 2 and 4 are America, 3 and 5 Australia.
int DayBarRow(int area) noexcept {
  // Areas 0..3 are the rows themselves; negative areas and areas above 5 have no bar.
  if (area >= 0 && area <= 3) return area;
  if (area == 4) return 2;
  if (area == 5) return 3;
  return -1;
}
}  // namespace

QProgressBar* TFrameTopMeteo::GetDayBar(int area, int day) const {
  const int row = DayBarRow(area);
  return row < 0 || day < 1 || day > 3 ? nullptr : FContinents[row].Bars[day - 1];
}
QPushButton* TFrameTopMeteo::GetDayButton(int area, int day) const {
  const int row = DayBarRow(area);
  return row < 0 || day < 1 || day > 3 ? nullptr : FContinents[row].Buttons[day - 1];
}

// --- Link

void TFrameTopMeteo::SetLinkError(const QString& text) {
  FLabelErrors->setText(text);
  FLabelErrors->show();
}

void TFrameTopMeteo::ButtonLinkClick() {
  // FLinking blocks a second link while one is running; FinishLink clears it and stops the
  // animation.
  if (FLinking || !FEnv.Wx) return;
  FLabelErrors->hide();
  FLinking = true;
  StartLoadingAnimation(FImageProgress, {FButtonLink}, true);
  // The sign-in comes first, on the main thread: it may ask the user.
  TWxSignIn signIn = FEnv.RememberedSignIn ? FEnv.RememberedSignIn() : TWxSignIn();
  // A missing e-mail or password asks the user through the sign-in window, and a cancelled window
  // leaves the sign-in empty.
  if (signIn.Email.isEmpty() || signIn.Password.isEmpty()) {
    signIn = TWxSignIn();
    if (FEnv.SignInWindow &&
        !FEnv.SignInWindow(Tr("Please sign in again with Volantis Cloud"), signIn.Email, signIn.Password))
      signIn = TWxSignIn();
  }
  const bool signedIn = !signIn.Email.isEmpty() && !signIn.Password.isEmpty();
  const QString userName = FEditLink->text().trimmed();
  // Without a sign-in or a user name nothing is sent. FinishLink with -101 shows the user-name
  // error when the user is signed in; otherwise it only stops the animation.
  if (!signedIn || userName.isEmpty()) {
    FinishLink(-101, signedIn, userName, signIn, QString(), QString());
    return;
  }
  TTopMeteo* wx = FEnv.Wx;
  const int provider = FProvider;
  QPointer<TFrameTopMeteo> self(this);
  const auto remember = FEnv.RememberSignIn;
  // The link runs on a manager thread, and LinkAccount fills in the holder and the account id. A
  // successful link starts a load of the provider before the window learns the result.
  const bool started = wx->StartJob([wx, provider, self, signIn, userName, remember] {
    QString holder, accountId;
    const int status = wx->LinkAccount(provider, signIn.Email, false, userName, signIn.Password, holder, accountId);
    if (status == 0) wx->StartLoad(provider, wx->GetQuery(provider), {});
    wx->RunOnMain([&] {
      // The sign-in is remembered even when the window has gone meanwhile.
      if (status == 0 && remember) remember(signIn, holder, accountId);
      if (self) self->FinishLink(status, true, userName, signIn, holder, accountId);
    });
  });
  // While the manager is closing, no job runs and the result is shown as status -101, unless the
  // record has a last error text.
  if (!started) FinishLink(-101, true, userName, signIn, QString(), QString());
}

void TFrameTopMeteo::FinishLink(int status, bool signedIn, const QString& userName, const TWxSignIn&, const QString&,
                                const QString&) {
  // Runs on the main thread. Messages are chosen in this order: empty user name, then failing
  // status, and otherwise the account view is redrawn; a caller that is not signed in gets none of
  // these.
  if (signedIn && userName.isEmpty())
    SetLinkError(Tr("Please enter a valid Top Meteo username. Click here for more info"));
  else if (signedIn && status != 0)
    SetLinkError(LinkStatusText(status, FEnv.Wx ? FEnv.Wx->GetQuery(FProvider).LastError : QString(), false));
  else if (signedIn)
    ShowAccount();
  StopLoadingAnimation(FImageProgress, {FButtonLink});
  FLinking = false;
}

// --- Downloads

void TFrameTopMeteo::DayButtonClick(int area, int day) {
  if (!FEnv.Wx) return;
  TTopMeteo* wx = FEnv.Wx;
  const int provider = FProvider;
  // A non-forced account refresh comes first. Its continuation downloads the single day with
  // notify set and showStatus clear, using the continent row as the area.
  wx->DoRefresh(provider, [wx, provider, area, day] { wx->RunDownload(provider, area, day, false, true); }, false);
}

void TFrameTopMeteo::ButtonTotalClick(int continent) {
  if (!FEnv.Wx || continent < 0 || continent > 3) return;
  TTopMeteo* wx = FEnv.Wx;
  const int provider = FProvider;
  // Refreshes the account, then downloads days 1..3 of the continent side by side and rebuilds the
  // home screen's tiles of those days. The tiles are rebuilt whatever RunAreaDownloads returns.
  wx->DoRefresh(
      provider,
      [wx, provider, continent] {
        wx->RunAreaDownloads(provider, continent);
        wx->RefreshHomeForecast({1, 2, 3}, true);
      },
      false);
}

// --- Options

void TFrameTopMeteo::TMCheckContinentClick(int continent, bool on) {
  // Only the settings flag changes; no download or redraw follows here.
  TSettingValues* s = FEnv.Settings;
  if (!s) return;
  bool* flags[4] = {&s->WxEurope, &s->WxAfrica, &s->WxAmerica, &s->WxAustralia};
  if (continent >= 0 && continent < 4) *flags[continent] = on;
}

void TFrameTopMeteo::ComboDownloadChange(int mode) {
  TSettingValues* s = FEnv.Settings;
  if (!s) return;
  // Only a real change updates the backend's minimum product set and status and redraws the bars.
  // The check boxes are set either way and are locked only in mode 3.
  if (mode != s->WxAutoDownload) {
    s->WxAutoDownload = mode;
    if (IWxBackend* backend = FEnv.Wx ? FEnv.Wx->Backend() : nullptr) {
      backend->SetMinimumProductSet(FEnv.Wx->BuildMinimumProductSet(FProvider, mode));
      backend->RefreshStatus();
    }
    ShowAreaStatus();
  }
  for (const TContinentRow& row : FContinents) row.Check->setEnabled(mode != 3);
}

void TFrameTopMeteo::ComboHgtChange(int index) {
  if (index < 0 || !FEnv.Settings) return;
  // The height is the item index times 500 m, so item 3 is 1500 m.
  const double height = index * kHgtStepM;
  TCWxConfig& config = FEnv.Settings->WxConfig;
  // Nothing is written during FrameCreate or when the height is unchanged.
  if (!FloatEqual(height, config.GetMinConvHgt()) && FInitialised) {
    config.SetMinConvHgt(height);
    if (FEnv.RecalculateWeatherPlans) FEnv.RecalculateWeatherPlans();
  }
}

void TFrameTopMeteo::ComboHgtExit() {
  // A selected item that still matches its text is left to ComboHgtChange. Typed text is parsed,
  // clamped, stored and then shown in the items' form: "1200" becomes "1200 m" with no item
  // selected, and "2000" selects item 4. Unreadable text stays as typed.
  const int index = FComboHgt->currentIndex();
  if (index >= 0 && FComboHgt->currentText() == FComboHgt->itemText(index)) return;
  double height = 0;
  if (!ReadConvergenceHeight(FComboHgt->currentText(), height)) return;
  if (FEnv.Settings) {
    TCWxConfig& config = FEnv.Settings->WxConfig;
    if (!FloatEqual(height, config.GetMinConvHgt()) && FInitialised) {
      config.SetMinConvHgt(height);
      if (FEnv.RecalculateWeatherPlans) FEnv.RecalculateWeatherPlans();
    }
  }
  const QString text = QLocale::c().toString(height, 'g', 10) + QStringLiteral(" m");
  FComboHgt->setCurrentIndex(FComboHgt->findText(text));
  FComboHgt->setEditText(text);
}

void TFrameTopMeteo::EditPilotFactorExit() {
  double factor = 0;
  // Unreadable text stays in the edit and nothing is stored. A readable value is written back
  // normalised, so "0.80" shows as "0.8" and "3" shows as "1.5".
  if (!ReadPilotFactor(FEditPilotFactor->text(), factor)) return;
  FEditPilotFactor->setText(QLocale::c().toString(factor, 'g', 6));
  if (!FEnv.Settings) return;
  TCWxConfig& config = FEnv.Settings->WxConfig;
  // The weather plans are recalculated only when the stored factor actually changes.
  if (!FloatEqual(factor, config.GetPilotFactor())) {
    config.SetPilotFactor(factor);
    if (FEnv.RecalculateWeatherPlans) FEnv.RecalculateWeatherPlans();
  }
}
