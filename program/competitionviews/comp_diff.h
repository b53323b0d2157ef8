// The line comparison behind the competition comparison: an O(ND)
// difference of two arrays of 32-bit line hashes (linear space, by middle
// snakes), turned into rows of kind unchanged, added, deleted or modified.
// Inside one change block deletions and additions pair in order as
// modified rows; the rest stay deleted or added.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <vector>

// The hash of a whole line (letter case and blanks count).
uint32_t LineHash(const QString& line);
std::vector<uint32_t> LineHashes(const QStringList& lines);

enum class TDiffKind : uint8_t { None = 0, Add = 1, Delete = 2, Modify = 3 };

struct TDiffRow {
  TDiffKind Kind = TDiffKind::None;
  int OldIndex = -1;  // -1 for an added line
  int NewIndex = -1;  // -1 for a deleted line
};

struct TDiffStats {
  int Matches = 0, Modifies = 0, Adds = 0, Deletes = 0;
};

class TDiff {
 public:
  // Compares; false when cancelled (the rows are then empty).
  bool Execute(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
  void Clear();
  const std::vector<TDiffRow>& Rows() const noexcept { return FRows; }
  std::vector<TDiffRow>& Rows() noexcept { return FRows; }
  const TDiffStats& Stats() const noexcept { return FStats; }
  // Set from any thread to stop a running comparison.
  std::atomic<bool> Cancel{false};
  bool Cancelled() const noexcept { return FCancelled; }

 private:
  void Compare(int a0, int a1, int b0, int b1);
  // The middle snake of the box; the edit distance d.
  void MiddleSnake(int a0, int a1, int b0, int b1, int& x, int& y, int& u, int& v, int& d);

  const uint32_t* FA = nullptr;
  const uint32_t* FB = nullptr;
  std::vector<int> FVf, FVb;
  std::vector<bool> FDeleted, FAdded;  // per old and new line
  std::vector<TDiffRow> FRows;
  TDiffStats FStats;
  bool FCancelled = false;
};
