// The airspace dialog: which airspace files are known and loaded, which are
// kept up to date online, the start-up update mode and the display styles.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QStringList>
#include <functional>
#include <vector>

#include "planning/airspace_container.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSettings;
class TFrameAsStyles;
struct TSettingValues;

// Posted to the dialog when an online update finished: the container is
// rebuilt from the stored lists.
inline constexpr QEvent::Type AirspaceReloadEvent = static_cast<QEvent::Type>(QEvent::User + 31);

class TAirspaceDialog : public QDialog {
  Q_OBJECT
 public:
  // container: the airspace edited (the competition's or the program's);
  // mainWindow receives the refresh messages. store holds the maintained
  // names (null: the user's store). contestOpen: a competition window is open.
  TAirspaceDialog(TAirspaceContainer& container, TSettingValues& settings, QObject* mainWindow,
                  bool contestOpen = false, QSettings* store = nullptr, QWidget* parent = nullptr);
  ~TAirspaceDialog() override;

  // Loads an unknown file and adds it checked; a known path is ignored.
  void AddFile(const QString& path);

  // Writes the settings to their store (null: nothing).
  std::function<void()> OnSaveSettings;
  // The competition's airspace is read again from its database with the
  // checked files (null: the container reloads from the stored lists).
  std::function<void(const std::vector<TAirspaceFile>& checked)> OnReloadContest;
  // Starts the online check that offers the update dialog (null: none).
  std::function<void(TAirspaceContainer& container, QObject* notify)> OnCheckUpdates;
  // The files the open dialog returns (null: the file dialog).
  std::function<QStringList()> AskFiles;
  bool IsGlobalContainer = true;
  bool Changed() const noexcept { return FChanged; }
  const QStringList& Maintained() const noexcept { return FMaintained; }

  void OkBtnClick();
  void CancelBtnClick();
  void reject() override;
  void AddBtnClick();
  void RemoveBtnClick();
  void AsDownloadButtonClick();
  // The pop-up items: all or only the selected entries, checked or not.
  void SetChecks(bool selectionOnly, bool check);

  // The open dialog's filter.
  static QString FileFilter();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FillList();
  void FileListBoxClickCheck();
  bool IsMaintained(const QString& path) const;

  TAirspaceContainer& FContainer;
  TSettingValues& FSettings;
  QObject* FMainWindow;
  bool FContestOpen;
  QSettings* FStore;
  std::vector<TAirspaceFile> FKnownCopy, FCheckedCopy;
  QStringList FMaintained;
  bool FChanged = false;
  bool FFilling = false;
  QLabel* FAtStartup = nullptr;
  QListWidget* FFileListBox = nullptr;
  QPushButton* FAddBtn = nullptr;
  QPushButton* FRemoveBtn = nullptr;
  QComboBox* FAsDownloadCombo = nullptr;
  QPushButton* FAsDownloadButton = nullptr;
  TFrameAsStyles* FFrameAsOpt = nullptr;
  QMenu* FCheckPopup = nullptr;
};
