#include "competition/pilot_list.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

#include "core/ansi_text.h"
#include "core/save_file.h"

namespace {

// One direction for every list: the frame's columns and the list agree on it.
int GSortDir = 1;

// The day number the older file form wrote for "no birth date".
constexpr int kOldNoBirthDay = 26356;

int CompareText(const QString& a, const QString& b) {
  const int c = QString::localeAwareCompare(a.toLower(), b.toLower());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Thousandths: values that round alike are equal. Rounding each value (not
// the difference) keeps "equal" transitive, which sorting needs.
int CompareNumber(double a, double b) {
  const long long x = std::llround(a * 1000), y = std::llround(b * 1000);
  return x < y ? -1 : (x > y ? 1 : 0);
}

const QString& TextField(const TPilotGlider& p, int key) {
  switch (key) {
    case pskGivenName: return p.GivenName;
    case pskLastName: return p.LastName;
    case pskCountry: return p.Country;
    case pskGliderModel: return p.Glider->ModelType;
    case pskRegistration: return p.Glider->Registration;
    case pskCompId: return p.Glider->CompId;
    default: return p.Glider->CompClass;
  }
}

QString Quoted(const QString& text) {
  QString s = text;
  s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

bool SameText(const QString& wanted, const QString& have) {
  return wanted.isEmpty() || wanted.compare(have, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool PilotLess(const TPilotGlider& a, const TPilotGlider& b, int key, int dir) {
  int primary;
  switch (key) {
    case pskBirthDate: primary = CompareNumber(a.BirthDate, b.BirthDate); break;
    case pskHandicap: primary = CompareNumber(a.Glider->Handicap, b.Glider->Handicap); break;
    case pskGivenName:
    case pskLastName:
    case pskCountry:
    case pskGliderModel:
    case pskRegistration:
    case pskCompId:
    case pskClass: primary = CompareText(TextField(a, key), TextField(b, key)); break;
    default: return false;
  }
  if (primary != 0) return primary * (dir < 0 ? -1 : 1) < 0;
  const int tieKey = key == pskLastName ? pskGivenName : pskLastName;
  return CompareText(TextField(a, tieKey), TextField(b, tieKey)) < 0;
}

TPilotGlider* TPilotList::GetPilot(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

int TPilotList::SortDir() noexcept { return GSortDir; }

void TPilotList::IndexAll() const {
  if (FIndexValid) return;
  FByLastName.clear();
  for (int i = 0; i < Count(); ++i) FByLastName[FItems[static_cast<size_t>(i)]->LastName.toUpper()].push_back(i);
  FIndexValid = true;
}

int TPilotList::IndexOfPilot(const TPilotGlider& pilot) const {
  const auto matches = [&pilot](const TPilotGlider& e) {
    if (!SameText(pilot.GivenName, e.GivenName) || !SameText(pilot.LastName, e.LastName) ||
        !SameText(pilot.Glider->ModelType, e.Glider->ModelType) ||
        !SameText(pilot.Glider->Registration, e.Glider->Registration) ||
        !SameText(pilot.Glider->CompId, e.Glider->CompId) || !SameText(pilot.Glider->CompClass, e.Glider->CompClass) ||
        !SameText(pilot.Country, e.Country))
      return false;
    return pilot.BirthDate == 0 || std::floor(pilot.BirthDate) == std::floor(e.BirthDate);
  };
  if (pilot.LastName.isEmpty()) {
    for (int i = 0; i < Count(); ++i)
      if (matches(*FItems[static_cast<size_t>(i)])) return i;
    return -1;
  }
  // Only entries with that last name can match; they are kept in list order.
  IndexAll();
  const auto it = FByLastName.constFind(pilot.LastName.toUpper());
  if (it == FByLastName.constEnd()) return -1;
  for (int i : *it)
    if (matches(*FItems[static_cast<size_t>(i)])) return i;
  return -1;
}

int TPilotList::AddUnique(std::unique_ptr<TPilotGlider> pilot) {
  if (!pilot) return -1;
  const int known = IndexOfPilot(*pilot);
  if (known >= 0) return known;
  FItems.push_back(std::move(pilot));
  const int index = Count() - 1;
  if (FIndexValid) FByLastName[FItems.back()->LastName.toUpper()].push_back(index);
  return index;
}

void TPilotList::DeletePilot(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  FIndexValid = false;
}

void TPilotList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
  FIndexValid = false;
}

void TPilotList::Sort(int key, int dir) {
  FSortKey = key;
  GSortDir = dir < 0 ? -1 : 1;
  switch (key) {
    case pskGivenName:
    case pskLastName:
    case pskCountry:
    case pskBirthDate:
    case pskGliderModel:
    case pskRegistration:
    case pskCompId:
    case pskClass:
    case pskHandicap: break;
    default: return;
  }
  const int d = GSortDir;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [key, d](const auto& a, const auto& b) { return PilotLess(*a, *b, key, d); });
  FIndexValid = false;
}

QString TPilotList::PilotToLine(const TPilotGlider& p) {
  const TGlider& g = *p.Glider;
  QString birth = QStringLiteral("*");
  if (p.BirthDate != 0) birth += QString::number(static_cast<qint64>(std::trunc(p.BirthDate)));
  // "." always: a comma would split the line.
  const QString handicap = QString::number(g.Handicap, 'g', QLocale::FloatingPointShortest);
  const QStringList fields = {Quoted(p.GivenName), Quoted(p.LastName), birth, QString(),
                              Quoted(g.ModelType), Quoted(g.Registration), Quoted(g.CompId), Quoted(g.CompClass),
                              handicap, Quoted(p.Country), QString(), Quoted(p.Picture),
                              g.PureGlider ? QStringLiteral("1") : QStringLiteral("0")};
  return fields.join(QLatin1Char(','));
}

std::unique_ptr<TPilotGlider> TPilotList::PilotFromLine(const QString& line) {
  if (line.trimmed().isEmpty()) return nullptr;
  QStringList f = SplitDelimited(line, QLatin1Char(','), true);
  // Older versions wrote the handicap in a comma locale: "102,5" made 14 fields.
  if (f.size() == 14) {
    bool whole = false, frac = false;
    f[8].toInt(&whole);
    f[9].toUInt(&frac);
    if (whole && frac) {
      f[8] += QLatin1Char('.') + f[9];
      f.removeAt(9);
    }
  }
  auto p = std::make_unique<TPilotGlider>();
  TGlider& g = *p->Glider;
  QString* texts[] = {&p->GivenName, &p->LastName, nullptr, nullptr, &g.ModelType, &g.Registration, &g.CompId,
                      &g.CompClass, nullptr, &p->Country, nullptr, &p->Picture, nullptr};
  for (int i = 0; i < std::min<int>(f.size(), 13); ++i) {
    const QString& v = f[i];
    if (v.isEmpty()) continue;
    if (texts[i]) {
      *texts[i] = v;
    } else if (i == 2) {
      const bool starred = v.startsWith(QLatin1Char('*'));
      const QString digits = starred ? v.mid(1).trimmed() : v;
      if (digits.isEmpty()) continue;
      bool ok = false;
      const double day = digits.toDouble(&ok);
      if (!ok || !std::isfinite(day) || std::fabs(day) > 3.0e6) return nullptr;
      if (!starred && std::trunc(day) == kOldNoBirthDay) continue;
      p->BirthDate = std::trunc(day);
    } else if (i == 8) {
      bool ok = false;
      const double h = v.toDouble(&ok);
      g.Handicap = ok && std::isfinite(h) ? h : 100;
    } else if (i == 12) {
      bool ok = false;
      const int pure = v.toInt(&ok);
      if (ok) g.PureGlider = (pure % 2) != 0;
    }
  }
  return p;
}

void TPilotList::LoadFromStrings(const QStringList& lines) {
  Clear();
  for (const QString& line : lines)
    if (auto p = PilotFromLine(line)) AddUnique(std::move(p));
}

void TPilotList::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  QString text;
  // A byte-order mark says how the file is written; without one it is the ANSI code page.
  if (const auto bom = QStringConverter::encodingForData(bytes); bom && bytes.size() >= 2 &&
      (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))) {
    QStringDecoder decode(*bom, QStringDecoder::Flag::Stateless);
    text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  } else {
    text = DecodeWindows1252(bytes);
  }
  LoadFromStrings(SplitTextLines(text));
}

QStringList TPilotList::SaveToStrings() const {
  QStringList lines;
  lines.reserve(Count());
  for (const auto& p : FItems) lines << PilotToLine(*p);
  return lines;
}

bool TPilotList::SaveToFile(const QString& path, QString* error) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  for (const QString& line : SaveToStrings()) file.write(EncodeWindows1252(line) + "\r\n");
  if (!CommitWhole(file)) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
