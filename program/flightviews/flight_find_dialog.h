// "Search for flights": finds flight logs in a folder tree by pilot, date
// and take-off place and lets the user open the selected ones. The scan runs
// on a worker through the find cache; rows come back by queued calls tagged
// with the run's number, so a stopped run's late rows are dropped.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "flights/flight_search.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTreeWidget;

class TFltFindDialog final : public QDialog {
  Q_OBJECT
 public:
  struct TPlace {
    QString Name;
    double Lat = 0, Lon = 0;  // radians
  };
  // places: the take-off candidates (the active waypoints); homeName and
  // flightFolder: the defaults of the take-off box and the search path.
  TFltFindDialog(TFindCache& cache, QSettings& store, std::vector<TPlace> places, const QString& homeName,
                 const QString& flightFolder, QWidget* parent = nullptr);
  ~TFltFindDialog() override;

  // The reader of the scan (tests count the files read).
  void SetReader(TFlightSearch::TReader reader) { FReader = std::move(reader); }

  // "&Search" / "&Stop".
  void SearchClick();
  bool Searching() const noexcept { return FSearching.load(); }
  // Waits for the running scan and delivers its last rows (tests).
  void WaitForSearch();

  struct TChosen {
    QString FileName;
    int Position = 0;
  };
  // The selected rows, in list order.
  std::vector<TChosen> Selected() const;
  bool OpenSingle() const;

  QLineEdit* PathEdit() const noexcept { return FPath; }
  QCheckBox* SubfolderBox() const noexcept { return FSubfolders; }
  QCheckBox* PilotBox() const noexcept { return FPilotOn; }
  QLineEdit* PilotEdit() const noexcept { return FPilot; }
  QCheckBox* DateBox() const noexcept { return FDateOn; }
  QDateEdit* DateFromEdit() const noexcept { return FDateFrom; }
  QDateEdit* DateToEdit() const noexcept { return FDateTo; }
  QCheckBox* TakeOffBox() const noexcept { return FTakeOffOn; }
  QComboBox* TakeOffCombo() const noexcept { return FTakeOff; }
  QTreeWidget* ResultList() const noexcept { return FList; }
  QLabel* StatusLabel() const noexcept { return FStatus; }
  QPushButton* SearchButton() const noexcept { return FSearchBtn; }
  QPushButton* OpenButton() const noexcept { return FOpenBtn; }
  // Closing stops the search and waits for it, then stores the criteria.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void LoadStore();
  void SaveStore();
  void StopSearch();
  void AddRow(const TFindCacheItem& entry);
  void Finished(int run, bool stopped);
  void CopyRows();

  TFindCache& FCache;
  QSettings& FStore;
  std::vector<TPlace> FPlaces;
  TFlightSearch::TReader FReader;
  std::atomic<bool> FSearching{false};
  std::thread FWorker;
  int FRun = 0;
  QString FLastCopied;

  QLineEdit* FPath;
  QCheckBox* FSubfolders;
  QCheckBox* FPilotOn;
  QLineEdit* FPilot;
  QCheckBox* FDateOn;
  QDateEdit* FDateFrom;
  QDateEdit* FDateTo;
  QCheckBox* FTakeOffOn;
  QComboBox* FTakeOff;
  QCheckBox* FOpenSingle;
  QTreeWidget* FList;
  QLabel* FStatus;
  QPushButton* FSearchBtn;
  QPushButton* FOpenBtn;
};
