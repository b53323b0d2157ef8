#include "flights/polar.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/ansi_text.h"
#include "core/save_file.h"
#include "core/text_utils.h"
#include "core/units.h"

static void InitPolarResources() { Q_INIT_RESOURCE(flights_data); }

namespace {

constexpr double SpeedScale = 0.036;  // m/s to units of 100 km/h

QString Tr(const char* text) { return QCoreApplication::translate("TPolar", text); }

// "0.####": at most four decimals, no trailing zeros, "." as separator.
QString CoefficientText(double v) {
  QString s = QString::number(v, 'f', 4);
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

// A name the item splitter gives back unchanged: quoted when it holds a
// delimiter, a quote or blanks at its ends.
QString NameField(const QString& name) {
  if (!name.contains(u',') && !name.contains(u'"') && name.trimmed() == name) return name;
  QString q = name;
  q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

// The text of a polar file: UTF-8 or UTF-16 by its byte-order mark, else the ANSI code page.
QString DecodePolarFile(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
    QString s = d(bytes);
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    return s;
  }
  return DecodeWindows1252(bytes);
}

std::atomic<int> GSortDirection{1};

int Sign(int64_t v) noexcept { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// --- TPolar -------------------------------------------------------------------

TPolar::TPolar() : Name(QStringLiteral("  ") + Tr("default")) {}

void TPolar::Assign(const TPolar& other) {
  Name = other.Name;
  A = other.A;
  B = other.B;
  C = other.C;
  Vmin = other.Vmin;
  Load = other.Load;
}

double TPolar::GetSink(double n, double airspeedMps) const noexcept {
  const double s = n > 1 ? std::sqrt(n) : n;
  const double v = SpeedScale * airspeedMps;
  return v * (v * A / s + B) + s * C;
}

double TPolar::GetMaxLD() const noexcept {
  if (A * C < 0) return 9999;
  const double d = (2 * std::sqrt(A * C) + B) * SpeedScale;
  return d > 0 ? 1 / d : 9999;
}

double TPolar::GetMinSink() const noexcept { return A != 0 ? C - B * B / (4 * A) : C; }

double TPolar::ReferenceSpeed() const noexcept {
  if (C > 0 && A > 0) return std::max(std::sqrt(C / A), Vmin);
  return Vmin;
}

bool TPolar::SamePolar(const TPolar& p1, const TPolar& p2) noexcept {
  constexpr double eps = 5e-11;
  return std::fabs(p1.A - p2.A) < eps && std::fabs(p1.B - p2.B) < eps && std::fabs(p1.C - p2.C) < eps;
}

QString TPolar::ToText(const TUnitSettings& units) const {
  return NameField(Name) + u',' + FormatWingLoad(true, Load, units) + u',' +
         FormatSpeed(QStringLiteral("%.1f"), true, static_cast<float>(Vmin), units) + u',' + CoefficientText(A) +
         u',' + CoefficientText(B) + u',' + CoefficientText(C);
}

void TPolar::FromText(const QString& line) {
  const QStringList f = SplitDelimited(line, u',', true);
  if (f.size() > 0) Name = f[0];
  if (f.size() > 1) Load = StrToWingLoad(f[1], 1);
  if (f.size() > 2) Vmin = StrToSpeed(f[2], 1);
  double v = 0;
  if (f.size() > 3 && TryTextToFloat(f[3], v)) A = v;
  if (f.size() > 4 && TryTextToFloat(f[4], v)) B = v;
  if (f.size() > 5 && TryTextToFloat(f[5], v)) C = v;
}

bool TPolar::FitPoints(std::span<const double> speedsMps, std::span<const double> sinksMps) {
  if (speedsMps.size() != sinksMps.size()) return false;
  std::vector<double> x(speedsMps.begin(), speedsMps.end());
  for (double& v : x) v *= SpeedScale;
  try {
    std::vector<double> c;
    double r = 0;
    PolyFit(x, sinksMps, 3, static_cast<int>(x.size()), c, r);
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) return false;
    C = c[0];
    B = c[1];
    A = c[2];
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- TPolarList ---------------------------------------------------------------

TPolar* TPolarList::GetPolar(int index) const noexcept {
  return index >= 0 && index < Count() ? FPolars[static_cast<size_t>(index)].get() : nullptr;
}

int TPolarList::IndexOf(const TPolar* polar) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (FPolars[static_cast<size_t>(i)].get() == polar) return i;
  return -1;
}

int TPolarList::Add(std::unique_ptr<TPolar> polar) {
  FPolars.push_back(std::move(polar));
  return Count() - 1;
}

int TPolarList::AddValues(const QString& name, double a, double b, double c, double vminMps, double loadKgM2) {
  auto p = std::make_unique<TPolar>();
  p->Name = name;
  p->A = a;
  p->B = b;
  p->C = c;
  p->Vmin = vminMps;
  p->Load = loadKgM2;
  return Add(std::move(p));
}

void TPolarList::Delete(int index) {
  if (index >= 0 && index < Count()) FPolars.erase(FPolars.begin() + index);
}

void TPolarList::LoadBuiltIn() {
  InitPolarResources();
  QFile f(QStringLiteral(":/flights/builtin_polars.txt"));
  if (!f.open(QIODevice::ReadOnly)) return;
  for (const QString& line : SplitTextLines(QString::fromUtf8(f.readAll()))) {
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    // Names are taken as they stand: one ends in a blank.
    const QStringList v = line.split(u'|');
    if (v.size() < 6) continue;
    AddValues(v[0], TextToFloat(v[1]), TextToFloat(v[2]), TextToFloat(v[3]), TextToFloat(v[4]), TextToFloat(v[5]));
  }
}

void TPolarList::LoadFromFile(const QString& path) {
  QFile f(path);
  if (f.exists() && f.open(QIODevice::ReadOnly)) {
    LoadFromBytes(f.readAll());
    return;
  }
  Clear();
  LoadBuiltIn();
}

void TPolarList::LoadFromBytes(const QByteArray& bytes) {
  Clear();
  const QStringList lines = SplitTextLines(DecodePolarFile(bytes));
  if (lines.isEmpty()) {
    LoadBuiltIn();
    return;
  }
  for (const QString& line : lines) {
    auto p = std::make_unique<TPolar>();
    p->FromText(line);  // an unreadable number ends the loading here
    Add(std::move(p));
  }
}

void TPolarList::SaveToFile(const QString& path, const TUnitSettings& units) const {
  QString text;
  for (const auto& p : FPolars) text += p->ToText(units) + QStringLiteral("\r\n");
  // A fresh installation has no data folder yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(EncodeWindows1252(text)) < 0 || !CommitWhole(f))
    throw EAppError(Tr("Cannot write %1: %2").arg(path, f.errorString()));
}

int TPolarList::SortDirection() noexcept { return GSortDirection.load(); }

void TPolarList::SetSort(int mode, int direction) {
  GSortDirection = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
  FSortMode = mode;
  Sort();
}

void TPolarList::Sort() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const int d = GSortDirection.load();
  const int mode = FSortMode;
  auto names = [&](const TPolar& p, const TPolar& q) { return Sign(collator.compare(p.Name, q.Name)); };
  // Values compare in rounded thousandths, held as doubles (no integer to
  // overflow), in the direction; NaN last either way. Equal values go by name.
  auto values = [d](double a, double b) {
    const double ka = std::nearbyint(a * 1000), kb = std::nearbyint(b * 1000);
    if (std::isnan(ka) || std::isnan(kb)) return std::isnan(ka) == std::isnan(kb) ? 0 : (std::isnan(ka) ? 1 : -1);
    return ka < kb ? -d : (ka > kb ? d : 0);
  };
  std::stable_sort(FPolars.begin(), FPolars.end(), [&](const auto& pp, const auto& qq) {
    const TPolar& p = *pp;
    const TPolar& q = *qq;
    int c = 0;
    switch (mode) {
      case psStallSpeed: c = values(p.Vmin, q.Vmin); break;
      case psLoad: c = values(p.Load, q.Load); break;
      case psMaxLD: c = values(p.GetMaxLD(), q.GetMaxLD()); break;
      default: return names(p, q) * d < 0;
    }
    return c != 0 ? c < 0 : names(p, q) < 0;
  });
}

QString TPolarList::NormalizeName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar ch : name) {
    const char16_t c = ch.unicode();
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')
      out += ch;
    else if (c >= u'a' && c <= u'z')
      out += QChar(c - u'a' + u'A');
  }
  return out;
}

double TPolarList::NameScore(const QString& a, const QString& b) {
  return 0.25 * EditDistanceSimilarity(a, b) + 0.25 * CommonSubstringSimilarity(a, b) +
         0.25 * TrigramSimilarity(a, b) + 0.25 * NormalizedEditSimilarity(a, b);
}

const TPolar* TPolarList::BestMatch(const std::vector<const TPolar*>& ordered, const QString& gliderType) {
  try {
    const QString wanted = NormalizeName(gliderType);
    if (wanted.isEmpty()) return nullptr;  // no type, no polar
    const TPolar* best = nullptr;
    double bestScore = 0;
    for (const TPolar* p : ordered) {
      const double s = NameScore(wanted, NormalizeName(p->Name));
      if (s == 1) return p;
      if (s > bestScore) {
        bestScore = s;
        best = p;
      }
    }
    return best;
  } catch (...) {
    return nullptr;
  }
}

TPolar* TPolarList::FindByName(const QString& gliderType) {
  SetSort(psName, 1);
  std::vector<const TPolar*> ordered;
  for (const auto& p : FPolars) ordered.push_back(p.get());
  return const_cast<TPolar*>(BestMatch(ordered, gliderType));
}

bool TPolarList::FindByName(const QString& gliderType, TPolar& polar) const {
  // Name order without touching the list, which a view may be showing.
  std::vector<const TPolar*> ordered;
  for (const auto& p : FPolars) ordered.push_back(p.get());
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const TPolar* p, const TPolar* q) { return collator.compare(p->Name, q->Name) < 0; });
  const TPolar* found = BestMatch(ordered, gliderType);
  if (!found) return false;
  polar.Assign(*found);
  return true;
}

// --- PolyFit --------------------------------------------------------------------

namespace {

[[noreturn]] void Singular(bool* singular, const char* text) {
  if (singular) *singular = true;
  throw EMathError(QString::fromLatin1(text));
}

// Gauss-Jordan elimination with full pivoting of a (m x m) with one
// right-hand side b; a becomes the inverse's workspace, b the solution.
void GaussJordan(std::vector<std::vector<double>>& a, std::vector<double>& b, bool* singular) {
  const int m = static_cast<int>(b.size());
  std::vector<int> ipiv(m, 0), indxr(m, 0), indxc(m, 0);
  bool pending = false;  // the last round found no pivot
  for (int i = 0; i < m; ++i) {
    if (pending) Singular(singular, "Error in GaussJordan2: matrix is singular");
    double big = 0;
    int irow = -1, icol = -1;
    for (int j = 0; j < m; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < m; ++k) {
        if (ipiv[k] == 0 && std::fabs(a[j][k]) > big) {
          big = std::fabs(a[j][k]);
          irow = j;
          icol = k;
        }
      }
    }
    if (icol < 0) {
      pending = true;
      continue;
    }
    ++ipiv[icol];
    if (irow != icol) {
      std::swap(a[irow], a[icol]);
      std::swap(b[irow], b[icol]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    const double pivinv = 1.0 / a[icol][icol];
    a[icol][icol] = 1.0;
    for (double& v : a[icol]) v *= pivinv;
    b[icol] *= pivinv;
    for (int ll = 0; ll < m; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0;
      for (int l = 0; l < m; ++l) a[ll][l] -= a[icol][l] * dum;
      b[ll] -= b[icol] * dum;
    }
  }
  for (int k = 0; k < m; ++k)
    if (ipiv[k] != 1) Singular(singular, "Error in GaussJordan: matrix is singular");
  for (int l = m - 1; l >= 0; --l)
    if (indxr[l] != indxc[l])
      for (int k = 0; k < m; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
}

}  // namespace

void PolyFit(std::span<const double> x, std::span<const double> y, int m, int n, std::vector<double>& c, double& r,
             bool* singular) {
  if (m <= 0) throw EMathError(QStringLiteral("PolyFit called with less than one term"));
  if (n < 2) throw EMathError(QStringLiteral("PolyFit called with less than two points"));
  if (x.size() < static_cast<size_t>(n) || y.size() < static_cast<size_t>(n))
    throw EMathError(QStringLiteral("PolyFit called with less than two points"));
  std::vector<std::vector<double>> X(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(m)));
  for (int i = 0; i < n; ++i) {
    X[i][0] = 1;
    for (int j = 1; j < m; ++j) X[i][j] = x[i] * X[i][j - 1];
  }
  std::vector<std::vector<double>> a(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(m), 0.0));
  std::vector<double> b(static_cast<size_t>(m), 0.0);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < m; ++k)
      for (int i = 0; i < n; ++i) a[j][k] += X[i][j] * X[i][k];
    for (int i = 0; i < n; ++i) b[j] += X[i][j] * y[i];
  }
  GaussJordan(a, b, singular);
  c = b;
  double sy = 0, syy = 0, sres = 0;
  for (int i = 0; i < n; ++i) {
    double fit = 0;
    for (int j = m - 1; j >= 0; --j) fit = fit * x[i] + c[j];
    sy += y[i];
    syy += y[i] * y[i];
    sres += (fit - y[i]) * (fit - y[i]);
  }
  const double stot = syy - sy * sy / n;
  const double rr = stot != 0 ? sres / stot : 0;
  r = rr >= 1 ? 0 : std::sqrt(1 - rr);
}
