// The account frame of the weather manager window: for one provider it
// links the provider's account with the cloud account, shows who is linked
// and which areas the account includes, shows per continent and day what
// the weather database holds or is loading, offers downloads of single days
// and whole continents, and edits the weather options (download mode,
// continents, pilot factor, minimum convergence height).
//
// Main thread only. The link runs on a job of the weather manager and comes
// back by a queued call that finds the frame through a guarded pointer, so
// closing the window while a link or download runs is safe; downloads
// report through the manager's posted progress and RefreshUserData.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "services/top_meteo.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QUrl;
struct TSettingValues;

// What the frame needs beyond the manager; every hook may be empty.
struct TWxFrameEnv {
  TTopMeteo* Wx = nullptr;
  TSettingValues* Settings = nullptr;
  // The remembered cloud sign-in and the account holder's name.
  std::function<TWxSignIn()> RememberedSignIn;
  std::function<QString()> HolderName;
  // After a successful link: the sign-in, holder's name and account id.
  std::function<void(const TWxSignIn&, const QString& holder, const QString& accountId)> RememberSignIn;
  // The sign-in window with its caption; false when cancelled or unavailable.
  std::function<bool(const QString& caption, QString& email, QString& password)> SignInWindow;
  std::function<void(const QUrl&)> OpenUrl;
  // The home screen's forecast tiles go (before a new load fills them).
  std::function<void()> RemoveForecastTiles;
  // The waypoints-and-tasks windows recompute their weather plans.
  std::function<void()> RecalculateWeatherPlans;
};

inline const QColor kWxBarGreen{0, 193, 0};
inline const QColor kWxBarAmber{191, 175, 0};
inline const QColor kWxBarRed{191, 0, 0};
inline const QColor kWxBarSilver{192, 192, 192};

// The text of a link status (the long one replaced by a non-empty last error).
QString LinkStatusText(int status, const QString& lastError, bool shortText);
// The pilot factor of an edited text: clamped to 0.3..1.5; false when no number.
bool ReadPilotFactor(const QString& text, double& factor);
// The height (m) of an edited text, cut at its first blank: clamped to
// 0..4500; false when no number.
bool ReadConvergenceHeight(const QString& text, double& heightM);

class TFrameTopMeteo : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameTopMeteo(TWxFrameEnv env, QWidget* parent = nullptr);
  ~TFrameTopMeteo() override;

  // Fills the option controls from the settings, then the provider's texts
  // and status; an unlinked provider gets a forced integrations refresh.
  void FrameCreate(QWidget* owner, int provider, QPushButton* reload);
  void SetProvider(int provider);
  int GetProvider() const noexcept { return FProvider; }

  void ShowAccount();
  void ShowAreaStatus();
  // A download report: the day bar of the area and day at percent.
  void SetAreaProgress(int percent, int area, int day);

  // --- Handlers (the controls call them; tests too)
  void ButtonLinkClick();
  void DayButtonClick(int area, int day);
  void ButtonTotalClick(int continent);
  void TMCheckContinentClick(int continent, bool on);
  void ComboDownloadChange(int mode);
  void ComboHgtChange(int index);
  void ComboHgtExit();
  void EditPilotFactorExit();

  // --- Controls by continent (0 Eu .. 3 Aus) and day (1..3)
  QProgressBar* GetTotalBar(int row) const;
  QPushButton* GetTotalButton(int row) const;
  // The day bar of an area (0 Eu, 1 Af, 2 and 4 Usa, 3 and 5 Aus); null for others.
  QProgressBar* GetDayBar(int area, int day) const;
  QPushButton* GetDayButton(int area, int day) const;
  QWidget* DayPanel(int continent) const;
  QLabel* ErrorLabel() const noexcept { return FLabelErrors; }
  QLineEdit* LinkEdit() const noexcept { return FEditLink; }
  QComboBox* DownloadCombo() const noexcept { return FComboDownload; }
  QComboBox* HeightCombo() const noexcept { return FComboHgt; }
  QLineEdit* PilotFactorEdit() const noexcept { return FEditPilotFactor; }
  QCheckBox* ContinentCheck(int continent) const { return FContinents[continent].Check; }
  // True while no link runs from this frame.
  bool LinkIdle() const noexcept { return !FLinking; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TContinentRow {
    QWidget* Panel = nullptr;
    QCheckBox* Check = nullptr;
    QProgressBar* Total = nullptr;
    QPushButton* TotalButton = nullptr;
    QWidget* DropPanel = nullptr;
    std::array<QProgressBar*, 3> Bars{};
    std::array<QPushButton*, 3> Buttons{};
    QTimer* Timer = nullptr;
  };
  void BuildControls();
  void BuildContinent(int continent, const QString& name, const QString& key);
  void ShowDayPanel(int continent);
  void FinishLink(int status, bool signedIn, const QString& userName, const TWxSignIn& signIn,
                  const QString& holder, const QString& accountId);
  void SetLinkError(const QString& text);
  QString ProviderTexts(QString text) const;

  TWxFrameEnv FEnv;
  int FProvider = 0;
  bool FInitialised = false;
  bool FLinking = false;
  QPointer<QWidget> FOwner;
  QPointer<QPushButton> FReload;

  QWidget* FPanelTop = nullptr;
  QLabel* FLabelLink = nullptr;
  QLabel* FLabelCloudName = nullptr;
  QLineEdit* FEditLink = nullptr;
  QPushButton* FButtonLink = nullptr;
  QLabel* FImageProgress = nullptr;
  QLabel* FLabelErrors = nullptr;
  QLabel* FLabelTMName = nullptr;
  QLabel* FLabelTMAreas = nullptr;
  QLabel* FLabelTMValid = nullptr;
  QComboBox* FComboDownload = nullptr;
  QLineEdit* FEditPilotFactor = nullptr;
  QComboBox* FComboHgt = nullptr;
  std::array<TContinentRow, 4> FContinents;
};

// The bar's colour as the frame set it (invalid: none).
QColor WxBarColour(const QProgressBar& bar);
