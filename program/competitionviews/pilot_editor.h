// "Pilot Editor": edits a competition contestant (a crew of up to three
// pilots, their glider and the entry's competition data) or a personal pilot
// with his glider. Offers a type-ahead search of the ranking list, reads
// pilot, glider and recorder data from a flight log and proposes the
// handicap from the glider type. Works on copies; OK writes them back.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "competition/pilot.h"
#include "competition/rank_list_search.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QToolButton;
class IContestWindow;
class TContest;
class TContestant;
class TPopupSearchForm;

// Where the pilot dialogs reach their services: the URL table's links
// unless set (tests point them at loopback stand-ins).
struct TPilotServiceLinks {
  QString RankList;     // base address of the ranking-list search
  QString PilotWakeUp;  // the pilot directory's query, "%s" for the text
};
TPilotServiceLinks PilotServiceLinks();
// Empty fields fall back to the table.
void SetPilotServiceLinks(const TPilotServiceLinks& links);
// The clock (ms) that spaces the pilot directory's wake-ups; none: the
// steady clock. Setting it also forgets the last wake-up.
void SetPilotDirectoryClock(std::function<int64_t()> clock);

// When typing into a search field sends a search.
class TSearchTrigger {
 public:
  // The search text (blanks as "%20") when the typed text is to be searched
  // now: at least 3 characters or a whole number, and not equal (case
  // ignored) to the last text sent unless that has exactly 3 characters.
  // Empty when nothing is sent.
  QString Next(const QString& typed);
  QString LastSent() const { return FLast; }
  void Forget() { FLast.clear(); }

 private:
  QString FLast;
};

// The value of the leading digits of a text (0 without any).
int64_t LeadingInteger(const QString& text);

class TPilotEdtDlg : public QDialog {
  Q_OBJECT
 public:
  // Contestant mode: window gives the competition's lock and access mode
  // (none: no lock is taken).
  TPilotEdtDlg(TContestant& contestant, TContest* contest, IContestWindow* window, QWidget* parent = nullptr);
  // Personal mode: a pilot of the personal list with his glider.
  explicit TPilotEdtDlg(TPilotGlider& pilot, QWidget* parent = nullptr);
  ~TPilotEdtDlg() override;

  // Checks, then (contestant mode, under the competition's lock) stores and
  // closes with OK. Nothing happens when a check fails or the lock is refused.
  void OkBtnClick();
  // The first problem of the contestant's entries, told through the prompt;
  // false when there is one.
  bool ValidateContestant();
  // Asks for a flight log and fills the fields from it.
  void LoadFromIGCBtnClick();
  // Fills the fields from that flight log; false when nothing could be read.
  bool LoadFromIgc(const QString& path);
  // The picked search result goes into the shown pilot.
  void ApplyRankListPilot(const TRankListPilot& pilot);
  // Crew tabs (contestant mode).
  void AddCrewMember();
  void CloseCrewTab(int index);
  int CrewCount() const noexcept { return static_cast<int>(FCrew.size()); }
  const TPilot* CrewMember(int index) const;
  // Searches sent so far (each from its own job).
  int SearchesSent() const noexcept { return FSearchesSent; }
  // The results of the newest search (the pop-up's list).
  const std::vector<TRankListPilot>& SearchResults() const noexcept { return FResults; }

  QLineEdit *NameEdit, *SurnameEdit, *RankEdit, *CIVLEdit, *EmailEdit, *EditSponsor, *EditPhone;
  QLabel *LabelCivl, *LabelRank, *LabelEmail, *LabelClass, *LabelGty;
  QDateEdit* Birth;
  QComboBox* CountryCombo;
  QLineEdit* EditSearch;
  TPopupSearchForm* PopupSearch;
  QTabBar* PilotTabs;
  QToolButton* TabAddButton;
  QComboBox* EditGty;
  QDoubleSpinBox* SpinIndex;
  QLineEdit *EditReg, *EditID;
  QComboBox* ComboClass;
  QCheckBox* CheckPureGlider;
  QGroupBox* GroupFR;
  QLineEdit *EditFrid, *ClubEdit, *EditTag, *TeamEdit, *EditTracker;
  QListWidget* ComboCat;
  QCheckBox* CheckHc;
  QPushButton *OkBtn, *CancelBtn, *LoadFromIGCBtn;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  explicit TPilotEdtDlg(QWidget* parent);
  void Build();
  void FormCreate();
  void WakePilotDirectory();
  void ApplyAccessMode();

  void ShowPilot(const TPilot& pilot);
  void StorePilot(TPilot& pilot) const;
  void ShowGlider(const TGlider& glider);
  void StoreGlider(TGlider& glider) const;
  void SelectCountry(const QString& code2);

  void EditSearchChange(const QString& text);
  void SearchDone(const QString& text, std::vector<TRankListPilot> results);
  void PickSelectedResult();
  void ActiveTabChanged(int index);
  void UpdateTabButtons();
  void NameEditKeyUp();
  void ProposeHandicap(bool onlyWhenZero);

  TContestant* FContestant = nullptr;
  TContest* FContest = nullptr;
  IContestWindow* FWindow = nullptr;
  TPilot* FPilot = nullptr;    // personal mode
  TGlider* FGlider = nullptr;  // the glider shown
  std::vector<std::unique_ptr<TPilot>> FCrew;
  int FTabIndex = -1;
  bool FHintShown = true;
  bool FShowing = false;  // fields being filled by the program
  TSearchTrigger FTrigger;
  std::vector<TRankListPilot> FResults;
  int FSearchesSent = 0;
  // Lets search jobs find out whether the dialog still exists (main thread).
  std::shared_ptr<TPilotEdtDlg*> FSelf;
};

// The editor for a personal pilot (the "Pilots" dialog's Edit and Add); true after OK.
bool EditPersonalPilot(QWidget* parent, TPilotGlider& pilot);
