/*
 * Hashes text lines and compares two hash arrays with a linear-space O(ND) difference. Execute
 * sizes the diagonal arrays and calls Compare, which trims common heads and tails and splits each
 * remaining box at the snake MiddleSnake finds, marking lines in FDeleted and FAdded. Execute then
 * walks both sets of marks into rows and counts them. FA and FB point into the caller's vectors
 * and are used only while Execute runs. Setting Cancel stops the search at its next check and
 * leaves no rows.
 */
#include "competitionviews/comp_diff.h"

#include <algorithm>

uint32_t LineHash(const QString& line) {
  // The low byte and then the high byte of each code unit are folded in. Equal hashes are taken as
  // equal lines, so two different lines that share a hash count as a match.
  uint32_t h = 2166136261u;  // FNV-1a over the UTF-16 code units
  for (const QChar ch : line) {
    h ^= ch.unicode() & 0xFF;
    h *= 16777619u;
    h ^= ch.unicode() >> 8;
    h *= 16777619u;
  }
  return h;
}

std::vector<uint32_t> LineHashes(const QStringList& lines) {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(lines.size()));
  for (const QString& l : lines) out.push_back(LineHash(l));
  return out;
}

void TDiff::Clear() {
  FRows.clear();
  FStats = {};
  FCancelled = false;
}

bool TDiff::Execute(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Clear();
  // A Cancel set before this call is dropped here, so only one set while Compare runs stops it.
  Cancel = false;
  FA = a.data();
  FB = b.data();
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  FDeleted.assign(static_cast<size_t>(n), false);
  FAdded.assign(static_cast<size_t>(m), false);
  // The arrays are sized around the offset n+m+1 that MiddleSnake uses for diagonal 0; every
  // sub-box is smaller, so this one allocation serves all recursion levels.
  const size_t size = static_cast<size_t>(n + m) * 2 + 4;
  FVf.assign(size, 0);
  FVb.assign(size, 0);
  Compare(0, n, 0, m);
  if (Cancel) {
    FCancelled = true;
    FRows.clear();
    return false;
  }
  // Walk both texts: matched lines are unchanged rows; between them each
  // change block pairs its deletions and additions in order.
  int i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !FDeleted[static_cast<size_t>(i)] && !FAdded[static_cast<size_t>(j)]) {
      FRows.push_back({TDiffKind::None, i++, j++});
      ++FStats.Matches;
      continue;
    }
    // Example: old A B C, new A X C. A is unchanged, then B is deleted and X added, giving one
    // Modify row (1,1), then C is unchanged: Matches 2, Modifies 1.
    std::vector<int> dels, adds;
    while (i < n && FDeleted[static_cast<size_t>(i)]) dels.push_back(i++);
    while (j < m && FAdded[static_cast<size_t>(j)]) adds.push_back(j++);
    // Surplus deletions follow the modified rows, and surplus additions come after them, all
    // within the same block.
    const size_t pairs = std::min(dels.size(), adds.size());
    for (size_t k = 0; k < pairs; ++k) FRows.push_back({TDiffKind::Modify, dels[k], adds[k]});
    for (size_t k = pairs; k < dels.size(); ++k) FRows.push_back({TDiffKind::Delete, dels[k], -1});
    for (size_t k = pairs; k < adds.size(); ++k) FRows.push_back({TDiffKind::Add, -1, adds[k]});
    FStats.Modifies += static_cast<int>(pairs);
    FStats.Deletes += static_cast<int>(dels.size() - pairs);
    FStats.Adds += static_cast<int>(adds.size() - pairs);
  }
  return true;
}

// Marks the lines of old [a0,a1) and new [b0,b1) that lie off the chosen common path; lines left
// unmarked become unchanged rows in Execute.
void TDiff::Compare(int a0, int a1, int b0, int b1) {
  while (true) {
    if (Cancel) return;
    // Common head and tail need no search.
    while (a0 < a1 && b0 < b1 && FA[a0] == FB[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && FA[a1 - 1] == FB[b1 - 1]) --a1, --b1;
    if (a0 == a1) {
      for (int j = b0; j < b1; ++j) FAdded[static_cast<size_t>(j)] = true;
      return;
    }
    if (b0 == b1) {
      for (int i = a0; i < a1; ++i) FDeleted[static_cast<size_t>(i)] = true;
      return;
    }
    int x = 0, y = 0, u = 0, v = 0, d = 0;
    // The snake lines from (x,y) to (u,v) stay unmarked as matches, and the boxes before and after
    // the snake are solved separately.
    MiddleSnake(a0, a1, b0, b1, x, y, u, v, d);
    if (Cancel) return;
    // Both halves hold fewer edits; the second is looped to keep recursion shallow.
    Compare(a0, x, b0, y);
    a0 = u;
    b0 = v;
  }
}

// Extends forward and backward furthest-reaching paths one edit level D at a time until they
// overlap. vf and vb hold, for each diagonal, the furthest x reached.
void TDiff::MiddleSnake(int a0, int a1, int b0, int b1, int& x, int& y, int& u, int& v, int& d) {
  const int n = a1 - a0, m = b1 - b0;
  const int delta = n - m;
  // With an odd delta the paths can first meet on a forward step, giving d = 2D-1; with an even
  // delta they meet on a backward step, giving d = 2D.
  const bool odd = (delta & 1) != 0;
  const int maxD = (n + m + 1) / 2;
  const int off = n + m + 1;  // index offset of diagonal 0 in the arrays
  int* vf = FVf.data();
  int* vb = FVb.data();
  // Seeding diagonal 1 with x=0 makes the single diagonal 0 at D=0 start at x=0 and follow the
  // common head.
  vf[off + 1] = 0;
  vb[off + 1] = 0;
  for (int D = 0; D <= maxD; ++D) {
    // Cancel is read every 64 levels. A cancelled return leaves the out values unset, and Compare
    // checks Cancel before using them.
    if ((D & 63) == 0 && Cancel) return;
    // Forward: furthest reaching paths on diagonals k = x - y.
    for (int k = -D; k <= D; k += 2) {
      // The step comes down from diagonal k+1 (an addition) when that path reaches further,
      // otherwise right from k-1 (a deletion).
      int xs = (k == -D || (k != D && vf[off + k - 1] < vf[off + k + 1])) ? vf[off + k + 1] : vf[off + k - 1] + 1;
      int ys = xs - k;
      int xe = xs, ye = ys;
      while (xe < n && ye < m && FA[a0 + xe] == FB[b0 + ye]) ++xe, ++ye;
      vf[off + k] = xe;
      // Backward diagonal delta-k is the same forward diagonal; when its reach plus this one
      // covers n, the paths overlap and this snake is the middle one.
      if (odd && k - delta >= -(D - 1) && k - delta <= D - 1 && xe + vb[off + delta - k] >= n) {
        x = a0 + xs, y = b0 + ys, u = a0 + xe, v = b0 + ye, d = 2 * D - 1;
        return;
      }
    }
    // Backward, on the reversed texts: diagonal k of the reverse is delta - k forward.
    for (int k = -D; k <= D; k += 2) {
      int xs = (k == -D || (k != D && vb[off + k - 1] < vb[off + k + 1])) ? vb[off + k + 1] : vb[off + k - 1] + 1;
      int ys = xs - k;
      int xe = xs, ye = ys;
      while (xe < n && ye < m && FA[a1 - 1 - xe] == FB[b1 - 1 - ye]) ++xe, ++ye;
      vb[off + k] = xe;
      if (!odd && delta - k >= -D && delta - k <= D && xe + vf[off + delta - k] >= n) {
        // The backward snake ran from reverse x=xs to xe, which in forward coordinates is a1-xe to
        // a1-xs.
        x = a1 - xe, y = b1 - ye, u = a1 - xs, v = b1 - ys, d = 2 * D;
        return;
      }
    }
  }
}
