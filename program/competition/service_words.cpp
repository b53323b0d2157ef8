#include "competition/service_words.h"

#include <QString>
#include <span>

namespace {

struct TWord {
  uint8_t Value;
  const char* Word;
};

// One enumeration: its words and the defaults of values and words outside them.
struct TWordTable {
  std::span<const TWord> Words;
  const char* NoWord;
  uint8_t NoValue;

  QByteArray ToText(uint8_t value) const {
    for (const TWord& w : Words)
      if (w.Value == value) return QByteArray(w.Word);
    return QByteArray(NoWord);
  }
  uint8_t ToValue(const QByteArray& word) const {
    for (const TWord& w : Words)
      if (CompareServiceText(word, QByteArray(w.Word)) == 0) return w.Value;
    return NoValue;
  }
};

constexpr TWord Categories[] = {{0, "any"}, {1, "glider"}, {2, "hang_glider"}, {3, "paraglider"}};
constexpr TWord LiveTracking[] = {{0, "none"}, {1, "ogn"}, {2, "flymaster"}};
constexpr TWord DayStatus[] = {{0, "cancelled"}, {1, "preliminary"}, {2, "unofficial"},
                               {3, "official"},  {4, "practice"},    {5, "no_task"}};
constexpr TWord TaskTypes[] = {{0, "unknown"},        {1, "straight_distance"}, {2, "broken_leg"}, {3, "out_and_return"},
                               {4, "polygon"},        {5, "assigned_area"},     {6, "random_order"}, {7, "triangle"},
                               {8, "fai_triangle"},   {9, "unknown_triangle"}};
constexpr TWord PointTypes[] = {{0, "start"}, {1, "point"}, {2, "finish"}, {4, "marker"}, {5, "takeoff"}, {6, "landing"}};
constexpr TWord OzTypes[] = {{0, "fixed"}, {1, "symmetric"}, {2, "next"}, {3, "previous"}, {4, "start"}, {5, "unknown"}};
constexpr TWord Integrity[] = {{0, "unknown"}, {1, "ok"}, {2, "bad"}, {3, "not_approved"}};

const TWordTable CategoryTable{Categories, "", 0};
const TWordTable LiveTrackingTable{LiveTracking, "none", 0};
const TWordTable DayStatusTable{DayStatus, "", 1};
const TWordTable TaskTypeTable{TaskTypes, "unknown", 0};
const TWordTable PointTypeTable{PointTypes, "point", 1};
const TWordTable OzTypeTable{OzTypes, "unknown", 5};
const TWordTable IntegrityTable{Integrity, "unknown", 0};

}  // namespace

int CompareServiceText(const QByteArray& a, const QByteArray& b) {
  return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive);
}

QByteArray CategoryToText(uint8_t value) { return CategoryTable.ToText(value); }
uint8_t TextToCategory(const QByteArray& word) { return CategoryTable.ToValue(word); }
QByteArray LiveTrackingToText(uint8_t value) { return LiveTrackingTable.ToText(value); }
uint8_t TextToLiveTracking(const QByteArray& word) { return LiveTrackingTable.ToValue(word); }
QByteArray DayStatusToText(uint8_t value) { return DayStatusTable.ToText(value); }
uint8_t TextToDayStatus(const QByteArray& word) { return DayStatusTable.ToValue(word); }
QByteArray TaskTypeToText(uint8_t value) { return TaskTypeTable.ToText(value); }
uint8_t TextToTaskType(const QByteArray& word) { return TaskTypeTable.ToValue(word); }
QByteArray PointTypeToText(uint8_t value) { return PointTypeTable.ToText(value); }
uint8_t TextToPointType(const QByteArray& word) { return PointTypeTable.ToValue(word); }
QByteArray OzTypeToText(uint8_t value) { return OzTypeTable.ToText(value); }
uint8_t TextToOzType(const QByteArray& word) { return OzTypeTable.ToValue(word); }
QByteArray IntegrityToText(uint8_t value) { return IntegrityTable.ToText(value); }
uint8_t TextToIntegrity(const QByteArray& word) { return IntegrityTable.ToValue(word); }
