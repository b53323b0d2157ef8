// The waypoint text file (.qzp) and the competition task text: reading and
// writing of TWpContainer.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include "core/save_file.h"
#include "core/app_error.h"
#include "core/units.h"
#include "planning/planning_text.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/wp_file_io.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }

// A task line may name at most this many slots through "Point=" lines.
constexpr int MaxRouteSlots = 1000;

// The number after the first "=" of an item, def when there is none.
int NumberAfterEquals(const QString& item, int def) {
  const qsizetype eq = item.indexOf(QLatin1Char('='));
  if (eq < 0) return def;
  int64_t v = 0;
  if (!TryTextToInt(QStringView(item).mid(eq + 1), v) || v < -1000000 || v > 1000000) return def;
  return static_cast<int>(v);
}

bool IsBlank(const QString& line) { return line.trimmed().isEmpty(); }

QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& l : lines) text += l + QLatin1String("\r\n");
  return text;
}

std::unique_ptr<TWp> TryReadWp(const QStringList& items, const TWpFields& fields, const TPictureRenames* renames) {
  try {
    return ReadWpItems(items, 0, fields, renames);
  } catch (const std::exception&) {
    return nullptr;
  }
}

void WriteFile(const QString& fileName, const QByteArray& bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
    throw EAppError(Tr("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}

}  // namespace

void TWpContainer::ParseHeader(const QString& header, QString& text, TWpFields& fields, bool aliases) {
  fields = ParseWpHeader(header, text, aliases);
}

void TWpContainer::LoadFromStrings(const QStringList& lines, TDuplicateMode& mode) { LoadLines(lines, mode, nullptr); }

void TWpContainer::LoadLines(const QStringList& lines, TDuplicateMode& mode, const TPictureRenames* renames) {
  if (lines.isEmpty()) return;
  qsizetype sep = -1;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].contains(QLatin1String("-Related Tasks-"))) {
      sep = i;
      break;
    }
  }
  const qsizetype end = sep < 0 ? lines.size() : sep;
  QString headerText;
  TWpFields fields;
  ParseHeader(lines[0], headerText, fields, true);

  const QString loading = Tr("Loading waypoints");
  for (qsizetype i = 1; i < end; ++i) {
    // A blank line is no waypoint, whatever the duplicate mode.
    if (!IsBlank(lines[i])) {
      std::unique_ptr<TWp> wp = TryReadWp(SplitDelimited(lines[i], u',', true), fields, renames);
      if (wp)
        AddWp(std::move(wp), mode);
      else
        ++FSkippedLines;
    }
    Progress(static_cast<int>(i * 100 / lines.size()), loading);
  }
  if (!FRteContainer || sep < 0) return;

  std::unique_ptr<TRte> cur;
  for (qsizetype i = sep + 1; i < lines.size(); ++i) {
    QString line = lines[i];
    if (IsBlank(line)) continue;
    if (line.endsWith(QLatin1Char(','))) line.chop(1);
    const QStringList items = SplitDelimited(line, u',', true);
    if (items.isEmpty()) continue;
    const QString first = items[0].toUpper();
    if (line.contains(QLatin1String("Point="))) {
      const int slot = NumberAfterEquals(items[0], -2);
      const qsizetype comma = line.indexOf(QLatin1Char(','));
      const QString rest = comma < 0 ? QString() : line.mid(comma + 1);
      std::unique_ptr<TWp> wp = TryReadWp(SplitDelimited(rest, u',', true), fields, renames);
      if (!wp) continue;
      TWp* use = FindByName(wp->Name.trimmed());
      if (!use) {
        wp->TaskPointMarker = true;
        use = AddWp(std::move(wp), mode);
      }
      // A slot index that is no number, negative or absurdly large defines no slot.
      if (cur && slot >= 0 && slot < MaxRouteSlots) {
        if (slot >= cur->Count()) cur->Grow(slot + 1);
        cur->PutPts(slot, use);
      }
    } else if (first.contains(QLatin1String("OBSZONE=")) && cur) {
      TObsZone zone;
      zone.LoadFromString(line, true);
      const int n = NumberAfterEquals(items[0], -2);
      if (n >= -1) cur->PutOz(n + 1, &zone);
    } else if (first.contains(QLatin1String("OPTIONS")) && cur) {
      // A broken option value ends the options of this task, not the load.
      try {
        cur->Options.LoadFromText(line, true);
      } catch (const EAppError&) {
        // the task keeps its default options
      }
    } else {
      if (cur) FRteContainer->Add(std::move(cur));
      cur = std::make_unique<TRte>(FRteContainer, static_cast<int>(items.size() - 1));
      cur->Name = items[0];
      for (qsizetype k = 1; k < items.size(); ++k) {
        const QString name = items[k].trimmed();
        cur->PutPts(static_cast<int>(k - 1), name == QLatin1String("???") ? nullptr : FindByName(name));
      }
    }
  }
  if (cur) FRteContainer->Add(std::move(cur));
}

void TWpContainer::LoadFromStream(QIODevice& stream, TDuplicateMode& mode) {
  const QByteArray bytes = stream.readAll();
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = DecodeWindows1252(bytes);
  LoadFromStrings(SplitTextLines(text), mode);
}

void TWpContainer::LoadQzp(const QString& fileName, TDuplicateMode& mode) {
  QByteArray bytes = ReadWpFileBytes(fileName);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  LoadFromStream(buffer, mode);
}

QString TWpContainer::SaveToStrings(QStringList& lines, const QString& header, bool usedOnly, bool selectedOnly) {
  lines.clear();
  const int selected = SelectedCount();
  if (selectedOnly && selected == 0) return {};
  // Waypoints some route holds (only asked for with usedOnly).
  QSet<const TWp*> used;
  if (usedOnly && FRteContainer) {
    for (int r = 0; r < FRteContainer->Count(); ++r) {
      const TRte& rte = *FRteContainer->GetRte(r);
      for (int k = 0; k < rte.Count(); ++k)
        if (const TWp* wp = rte.GetPts(k)) used.insert(wp);
    }
  }
  SortBy(3, 1);
  QString headerText;
  TWpFields fields;
  ParseHeader(header, headerText, fields, false);
  fields = KnownWpFields(fields);
  lines << headerText;
  for (const auto& wp : FItems) {
    if (!(wp->Selected || selected == 0)) continue;
    if (usedOnly && !used.contains(wp.get())) continue;
    lines << wp->WriteLine(fields);
  }
  lines << WpTaskSeparator();
  if (FRteContainer && FRteContainer->Count() > 0) {
    const bool noneSelected = FRteContainer->SelectedCount() == 0 && selected == 0;
    for (int r = 0; r < FRteContainer->Count(); ++r) {
      const TRte& rte = *FRteContainer->GetRte(r);
      if (rte.Count() <= 3 || !(rte.Selected() || noneSelected)) continue;
      lines << rte.TaskLine();
      const QString options = rte.Options.GetText();
      if (!options.isEmpty()) lines << QStringLiteral("Options,") + options;
      for (int i = 0; i < rte.Count() - 2; ++i) lines << QStringLiteral("ObsZone=%1,").arg(i) + rte.ZoneText(i);
    }
  }
  return JoinLines(lines);
}

void TWpContainer::SaveQzp(const QString& fileName) {
  QStringList lines;
  WriteFile(fileName, SaveToStrings(lines, QString(), false, false).toUtf8());
}

void TWpContainer::SaveQzpAnsi(const QString& fileName) {
  QStringList lines;
  WriteFile(fileName, EncodeWindows1252(SaveToStrings(lines, QString(), false, false)));
}

bool TWpContainer::SaveToStream(QIODevice& stream, bool usedOnly) {
  QStringList lines;
  const QByteArray bytes = SaveToStrings(lines, QString(), usedOnly, false).toUtf8();
  return stream.write(bytes) == bytes.size();
}

int TWpContainer::SaveTasksToStrings(QStringList& lines, const QString& header, bool withPoints) {
  lines.clear();
  QString headerText;
  TWpFields fields;
  ParseHeader(header, headerText, fields, false);
  fields = KnownWpFields(fields);
  lines << headerText << WpTaskSeparator();
  if (FRteContainer) {
    for (int r = 0; r < FRteContainer->Count(); ++r) {
      const TRte& rte = *FRteContainer->GetRte(r);
      if (rte.Count() > 1) rte.WriteTaskLines(lines, fields, withPoints);
    }
  }
  return static_cast<int>(JoinLines(lines).size());
}

void TWpContainer::LoadTasksFromStrings(const QStringList& lines, TDuplicateMode& /*mode*/) {
  if (!FRteContainer || lines.isEmpty()) return;
  QString headerText;
  TWpFields fields;
  ParseHeader(lines[0], headerText, fields, true);
  qsizetype i = 0;
  while (i < lines.size() && !lines[i].contains(QLatin1String("-Related Tasks-"))) ++i;
  for (++i; i < lines.size(); ++i) {
    QString line = lines[i];
    if (IsBlank(line)) continue;
    if (line.endsWith(QLatin1Char(','))) line.chop(1);
    const QStringList items = SplitDelimited(line, u',', true);
    if (items.isEmpty()) continue;
    const QString first = items[0].toUpper();
    TRte* last = FRteContainer->GetRte(FRteContainer->Count() - 1);
    if (first.contains(QLatin1String("OBSZONE")) && last) {
      TObsZone zone;
      zone.LoadFromString(line, true);
      const int slot = NumberAfterEquals(items[0], -2) + 1;
      if (slot >= 0) last->PutOz(slot, &zone);
    } else if (first.contains(QLatin1String("OPTIONS")) && last) {
      try {
        last->Options.LoadFromTextEx(line, true);
      } catch (const EAppError&) {
        // a broken option value leaves the task its default options, not the load
      }
    } else if (first.contains(QLatin1String("STARTS")) && last) {
      last->SetStartsText(line);
    } else if (first.contains(QLatin1String("POINT")) && last) {
      // The points are the competition's own; its waypoints are read elsewhere.
    } else {
      auto rte = std::make_unique<TRte>(FRteContainer, static_cast<int>(items.size() - 1));
      rte->Name = items[0];
      for (qsizetype k = 1; k < items.size(); ++k) {
        const QString name = items[k].trimmed();
        rte->PutPts(static_cast<int>(k - 1), name == QLatin1String("???") ? nullptr : FindByName(name));
      }
      FRteContainer->Add(std::move(rte));
    }
  }
}
