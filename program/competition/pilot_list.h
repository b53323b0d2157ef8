// The personal pilot list: the pilots (with their gliders) a user flies with
// or enters often, kept in "pilots.txt" apart from any competition.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "competition/pilot.h"

// Sort keys of the list (4 and unknown keys leave the order as it is).
enum TPilotSortKey : int {
  pskGivenName = 0,
  pskLastName = 1,
  pskCountry = 2,
  pskBirthDate = 3,
  pskGliderModel = 5,
  pskRegistration = 6,
  pskCompId = 7,
  pskClass = 8,
  pskHandicap = 9,
};

// Whether a sorts before b under the key and direction (+1 / -1): the primary
// field first (numbers equal when they round to the same thousandth), then last name ascending.
bool PilotLess(const TPilotGlider& a, const TPilotGlider& b, int key, int dir);

class TPilotList {
 public:
  TPilotList() = default;
  TPilotList(const TPilotList&) = delete;
  TPilotList& operator=(const TPilotList&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TPilotGlider* GetPilot(int index) const;

  // The first entry whose given name, last name, glider model, registration,
  // competition id, class and country each equal the pilot's (case ignored)
  // or are empty in the pilot, and whose birth day equals the pilot's unless
  // the pilot has none; -1 when there is none.
  int IndexOfPilot(const TPilotGlider& pilot) const;
  bool IsNewPilot(const TPilotGlider& pilot) const { return IndexOfPilot(pilot) < 0; }
  // Appends a new pilot; a known one is dropped and its entry's index returned.
  int AddUnique(std::unique_ptr<TPilotGlider> pilot);
  void DeletePilot(int index);
  void Clear();

  // Replace the contents; an unreadable line is skipped. A missing file
  // leaves the list as it is.
  void LoadFromStrings(const QStringList& lines);
  void LoadFromFile(const QString& path);
  QStringList SaveToStrings() const;
  // Writes the whole file or nothing (the old file stays); false with the
  // reason in *error.
  bool SaveToFile(const QString& path, QString* error = nullptr) const;

  void Sort(int key, int dir);
  int SortKey() const noexcept { return FSortKey; }
  // Shared by every list in the program.
  static int SortDir() noexcept;

  // One line of the file for a pilot, and the pilot of a line (none when the
  // line cannot be read).
  static QString PilotToLine(const TPilotGlider& pilot);
  static std::unique_ptr<TPilotGlider> PilotFromLine(const QString& line);

 private:
  void IndexAll() const;

  std::vector<std::unique_ptr<TPilotGlider>> FItems;
  int FSortKey = pskHandicap;
  // Upper-cased last name -> entry indexes in list order; rebuilt on demand.
  mutable QHash<QString, std::vector<int>> FByLastName;
  mutable bool FIndexValid = false;
};
