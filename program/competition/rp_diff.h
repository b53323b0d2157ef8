// What the scoring service still lacks after an upload: pairs of an id and
// a kind, in the order the service sent them. Kind 0 is a day's task
// picture, 1 an entry's flight, 2 to 11 a file of that kind to be made from
// the master file with that id.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TCJsonArray;
class TContest;

class TRPDiff {
 public:
  struct TItem {
    int64_t Id = 0;
    int32_t Kind = 0;
  };

  // Nothing for no array; otherwise the list becomes the array's readable
  // records (logged in rp2.log).
  void LoadFromJson(const TCJsonArray* array);
  void Add(int64_t id, int32_t kind) { FItems.push_back({id, kind}); }
  void Clear() { FItems.clear(); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const TItem& Item(int index) const { return FItems.at(static_cast<size_t>(index)); }

  bool Contains(int32_t kind, int64_t id) const noexcept;
  bool HasWaypointFiles() const noexcept;
  bool HasAirspaceFiles() const noexcept;
  // One line (ended by CR LF) per task picture and flight of the class the
  // service lacks, day by day.
  void Describe(const TContest& contest, QString& text) const;

 private:
  std::vector<TItem> FItems;
};
