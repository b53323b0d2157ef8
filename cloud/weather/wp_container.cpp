#include "weather/wp_container.h"

#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/conversions.h"
#include "core/streams.h"
#include "core/text_lines.h"
#include "weather/qzp_items.h"

namespace cloud {

namespace {

struct HeaderName {
  const char* name;
  QzpField field;
};

constexpr HeaderName kHeaderNames[] = {
    {"name", kQzpName},       {"title", kQzpName},          {"code", kQzpCode},
    {"country", kQzpCountry}, {"lat", kQzpLatitude},        {"latitude", kQzpLatitude},
    {"lon", kQzpLongitude},   {"longitude", kQzpLongitude}, {"elev", kQzpElevation},
    {"elevation", kQzpElevation}, {"style", kQzpStyle},     {"rwdir", kQzpRunwayDirection},
    {"direction", kQzpRunwayDirection}, {"rwlen", kQzpRunwayLength}, {"length", kQzpRunwayLength},
    {"rwwidth", kQzpRunwayWidth}, {"freq", kQzpFrequency},  {"frequency", kQzpFrequency},
    {"desc", kQzpDescription}, {"description", kQzpDescription}, {"userdata", kQzpUserData},
    {"pics", kQzpPictures},
};

QzpField HeaderField(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const HeaderName& h : kHeaderNames)
    if (lower == h.name) return h.field;
  return kQzpNone;
}

// The description's escaped line breaks ("\n" as two characters) as CR LF.
CString UnescapeLineBreaks(const CString& text) {
  std::string out;
  const std::string_view in = text.view();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += in[i];
    }
  }
  return CString(out);
}

std::string_view AfterEquals(std::string_view item) {
  const size_t eq = item.find('=');
  return eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first waypoint of each name (ASCII upper case) while a file is read
// under the container's section: the same answer as FindByName without a
// walk over every slot for every name of a task line.
class NameIndex {
 public:
  explicit NameIndex(CWpContainer& wps) {
    for (int32_t i = 0; i < wps.GetSize(); ++i) {
      CHeldRef<CWp> wp(wps.GetAddRef(i));
      if (wp) Note(wp.Get());
    }
  }
  // Waypoints stay alive in the container while the section is held.
  void Note(CWp* wp) { FFirst.emplace(UpperAscii(wp->Name.view()), wp); }
  CWp* Find(std::string_view name) const {
    const auto found = FFirst.find(UpperAscii(name));
    if (found == FFirst.end()) return nullptr;
    found->second->AddRef();
    return found->second;
  }

 private:
  std::unordered_map<std::string, CWp*> FFirst;
};

}  // namespace

void ParseQzpHeader(const CString& header, CStringList& items, CQzpColumns& columns) {
  for (int32_t i = 0; i < CQzpColumns::kColumns; ++i) {
    columns.fieldMap[i] = kQzpNone;
    columns.fieldIndex[i] = -1;
  }
  const int32_t n = items.Split(header.c_str());
  for (int32_t column = 0; column < n && column < CQzpColumns::kColumns; ++column) {
    const QzpField field = HeaderField(items.GetAt(column).view());
    columns.fieldMap[column] = field;
    columns.fieldIndex[field] = column;
  }
}

void CWp::ParseLine(bool dropFirst, const CString& line, CStringList& items, const CQzpColumns& columns,
                    int16_t& error) {
  error = 0;
  Clear();
  items.Split(line.c_str());
  if (dropFirst && items.GetSize() > 0) items.RemoveAt(0);
  const int32_t count = items.GetSize();
  for (QzpField upper : {kQzpLatitude, kQzpLongitude, kQzpElevation, kQzpRunwayLength, kQzpRunwayWidth}) {
    const int32_t column = columns.fieldIndex[upper];
    if (column >= 0 && column < count) items.SetAt(column, CString(UpperAscii(items.GetAt(column).view())));
  }
  for (int32_t i = 0; i < count && i < CQzpColumns::kColumns; ++i) {
    const CString& item = items.GetAt(i);
    const char* text = item.c_str();
    switch (columns.fieldMap[i]) {
      case kQzpName: Name = item; break;
      case kQzpCode: Code = item; break;
      case kQzpCountry: Country = item; break;
      case kQzpFrequency: Frequency = item; break;
      case kQzpUserData: UserData = item; break;
      case kQzpLatitude: Latitude = ParseQzpLatitude(text, &error); break;
      case kQzpLongitude: Longitude = ParseQzpLongitude(text, &error); break;
      case kQzpElevation: Elevation = ParseLength(text, nullptr, 1.0); break;
      case kQzpRunwayLength: RunwayLength = ParseLength(text, nullptr, 1.0); break;
      case kQzpRunwayWidth: RunwayWidth = ParseLength(text, nullptr, 1.0); break;
      case kQzpStyle: SetStyle(ParseInt(text, 0, -1, nullptr, 0)); break;
      case kQzpRunwayDirection: RunwayDirection = ParseInt(text, 0, -1, nullptr, 0) * (std::numbers::pi / 180.0); break;
      case kQzpDescription: Description = UnescapeLineBreaks(item); break;
      case kQzpPictures: SetPics(text); break;
      default: break;
    }
  }
}

CWp* CWpContainer::FindByName(const CString& name) {
  for (int32_t i = 0; i < GetSize(); ++i) {
    CHeldRef<CWp> wp(GetAddRef(i));
    if (wp && CStringList::CompareNoCase(wp->Name.view(), name.view()) == 0) return wp.Detach();
  }
  return nullptr;
}

bool CWpContainer::LoadQzp(CStreamBase* stream, int32_t& value) {
  value = 0;
  if (!stream) return true;
  CTextStream text(stream);
  CStringList items(true);
  CCSLock wpLock(GetLock());

  text.DetectLineEnd();
  CString line;
  if (!text.ReadLine(line)) return true;
  CQzpColumns columns;
  ParseQzpHeader(line, items, columns);

  NameIndex names(*this);
  bool marker = false;
  while (text.ReadLine(line)) {
    if (line.IsEmpty()) continue;
    if (line.Find('-') >= 0 && UpperAscii(line.view()).find("-RELATED TASKS-") != std::string::npos) {
      marker = true;
      break;
    }
    CHeldRef<CWp> wp(new CWp());
    int16_t error = 0;
    wp->ParseLine(false, line, items, columns, error);
    wp->ReadMarker = 0;
    if (error) continue;
    names.Note(wp.Get());
    Add(wp.Detach());
  }
  if (!FRoutes || !marker) return true;

  CCSLock routeLock(FRoutes->GetLock());
  CRte* current = nullptr;  // held by the task container
  while (text.ReadLine(line)) {
    const int32_t n = items.Split(line.c_str());
    if (n == 0) continue;
    const std::string keyword = UpperAscii(items.GetAt(0).view());
    if (StartsWith(keyword, "STARTS=")) {
      if (!current) continue;
      for (int32_t i = 0; i < n; ++i) {
        const std::string_view name = i == 0 ? AfterEquals(keyword) : items.GetAt(i).view();
        CHeldRef<CWp> wp(names.Find(name));
        if (!wp) continue;
        CHeldRef<CTaskPoint> start(new CTaskPoint());
        start->Name = wp->Name;
        start->Elevation = wp->Elevation;
        start->Zone.Latitude = wp->Latitude;
        start->Zone.Longitude = wp->Longitude;
        if (!start->Zone.Aat) {
          start->Latitude = wp->Latitude;
          start->Longitude = wp->Longitude;
        }
        current->Starts.Add(start.Detach());
      }
    } else if (StartsWith(keyword, "OBSZONE=")) {
      if (!current) continue;
      const CString number(AfterEquals(keyword));
      const int32_t entry = ParseInt(number.c_str(), 0, -1, nullptr, -2) + 1;
      CHeldRef<CWpOz> point(entry >= 0 ? current->Points.GetAddRef(entry) : nullptr);
      if (!point) continue;
      CHeldRef<CObsZone> zone(new CObsZone());
      zone->ParseZone(line);  // a number that did not parse keeps what the parser gave
      point->SetZone(zone.Detach());
    } else if (StartsWith(keyword, "POINT=")) {
      if (!current) continue;
      const CString number(AfterEquals(keyword));
      const int32_t entry = ParseInt(number.c_str(), 0, -1, nullptr, -1);
      CHeldRef<CWpOz> point(entry >= 0 ? current->Points.GetAddRef(entry) : nullptr);
      if (!point || !point->Wp()) continue;
      // The entry gets its own waypoint: the list and other tasks that
      // share the old one keep their values.
      CHeldRef<CWp> own(new CWp());
      int16_t ignored = 0;
      own->ParseLine(true, line, items, columns, ignored);
      point->SetWp(own.Detach());
    } else if (keyword == "OPTIONS") {
      if (current) current->Options.ParseOptions(line);
    } else {
      CHeldRef<CRte> task(new CRte());
      task->Name = items.GetAt(0);
      for (int32_t i = 1; i < n; ++i) {
        CHeldRef<CWpOz> point(new CWpOz());
        const CString& name = items.GetAt(i);
        CWp* wp = names.Find(name.view());
        if (!wp && !name.IsEmpty()) {
          wp = new CWp();
          wp->Name = name;
        }
        point->SetWp(wp);
        task->Points.Add(point.Detach());
      }
      task->Value1 = 0;
      current = task.Get();
      FRoutes->Add(task.Detach());
    }
  }
  return true;
}

}  // namespace cloud
