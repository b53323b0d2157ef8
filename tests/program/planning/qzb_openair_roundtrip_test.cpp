// The competition container's road for a master airspace file: OpenAir read
// by the program, written as .qzb by the program, turned back into OpenAir by
// the cloud library (through its C export) and read again. Names, classes,
// limits and points (at whole arc seconds) survive. Runs over the OpenAir
// files of the shared data when they are at hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>

#include "cloud/cloud.h"
#include "core/ansi_text.h"
#include "planning/airspace_container.h"
#include "planning/airspace_qzb.h"

namespace {

constexpr double kArcSecond = 3.14159265358979323846 / 180.0 / 3600.0;

// The OpenAir text the library makes of .qzb bytes; empty when it fails.
QByteArray LibraryOpenAir(const QByteArray& qzb) {
  HostObj in = Host_new_CStreamMemory();
  Host_CStreamBase_SetContentPtr(in, qzb.constData(), static_cast<int32_t>(qzb.size()));
  Host_CStreamBase_Seek(in, 0, 0);
  HostObj out = Host_new_CStreamMemory();
  QByteArray text;
  if (Host_CCompRPost_ConvertQzbToOpenAir(nullptr, in, out)) {
    int32_t size = 0;
    const void* p = Host_CStreamBase_GetContentPtr(out, &size);
    text = QByteArray(static_cast<const char*>(p), size);
  }
  Host_delete_CStreamMemory(out);
  Host_delete_CStreamMemory(in);
  return text;
}

bool Near(const TLoLaPoint& a, const TLoLaPoint& b) {
  // Whole arc seconds, the .qzb step and float positions.
  return std::fabs(a.lo - b.lo) <= 1.1 * kArcSecond && std::fabs(a.la - b.la) <= 1.1 * kArcSecond;
}

// The library's outline: the item's points, turned round when they ran
// clockwise, and the first point once more when the ends lie apart.
bool SameOutline(const std::vector<TLoLaPoint>& points, std::vector<TLoLaPoint> written) {
  if (written.size() == points.size() + 1 && written.front().lo == written.back().lo &&
      written.front().la == written.back().la)
    written.pop_back();
  if (written.size() != points.size()) return false;
  const size_t n = points.size();
  bool forward = true, backward = true;
  for (size_t k = 0; k < n; ++k) {
    forward = forward && Near(points[k], written[k]);
    backward = backward && Near(points[k], written[n - 1 - k]);
  }
  return forward || backward;
}

bool HasHeight(uint8_t kind) { return kind == lkMsl || kind == lkFlightLevel || kind == lkGround; }

}  // namespace

TEST(QzbOpenAirRoundTrip, SharedOpenAirFilesSurviveTheLibrarysConversion) {
  const QDir dir(QStringLiteral(VOLANTIS_SHARED_DATA "/airspace"));
  const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) GTEST_SKIP() << "no shared OpenAir files";
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TAirspaceContainer original(nullptr);
    original.LoadOpenAir(f.readAll(), name);
    ASSERT_GT(original.Count(), 0);

    QByteArray qzb;
    ASSERT_GT(SaveToQzbBytes(original, qzb), 0);
    const QByteArray text = LibraryOpenAir(qzb);
    ASSERT_FALSE(text.isEmpty());
    TAirspaceContainer back(nullptr);
    back.LoadOpenAir(text, name);
    ASSERT_EQ(back.Count(), original.Count());

    for (int i = 0; i < original.Count(); ++i) {
      const TAirspaceItem &a = *original.Item(i), &b = *back.Item(i);
      SCOPED_TRACE(a.Name.toStdString());
      // Names go through 63 bytes of Windows-1252.
      EXPECT_EQ(EncodeWindows1252(b.Name.trimmed()), EncodeWindows1252(a.Name.trimmed()).left(63).trimmed());
      // A class letter survives; without one the library writes the type
      // as the class ("AC ASRA"), which readers take as they please.
      if (a.AsClass != 0) EXPECT_EQ(b.AsClass, a.AsClass);
      EXPECT_EQ(b.LowerKind, a.LowerKind);
      EXPECT_EQ(b.UpperKind, a.UpperKind);
      // Whole metres of a 16-bit field in the .qzb file, whole feet in the text.
      if (HasHeight(a.LowerKind)) EXPECT_NEAR(b.Lower, std::clamp(a.Lower, -32767.0, 32767.0), 1.0);
      if (HasHeight(a.UpperKind)) EXPECT_NEAR(b.Upper, std::clamp(a.Upper, -32767.0, 32767.0), 1.0);
      EXPECT_TRUE(SameOutline(a.Points, b.Points)) << a.Points.size() << " / " << b.Points.size() << " points";
    }
  }
}
