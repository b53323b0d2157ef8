/*
 * Checks how TFlight turns IGC text into fixes, header values, extension data, event markers,
 * declared-task lines and a fingerprint, and how TIgcStringList splits raw bytes into Windows-1252
 * lines. Most tests build lines with MakeFlight and parse through Parsed with ffNoRecalc, so each
 * fix keeps what its record said; tests that expect errors or task calls parse with AllSteps.
 * Table-driven tests loop over their cases under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/atmosphere.h"
#include "core/units.h"
#include "igc_test_support.h"

using namespace flight_test;

namespace {

// What an unset float fix field (gsp, hdg, w) reads; kept apart from NoValue, which the tests use
// for enl and the field elevation.
constexpr float NoVal = -16384.0f;

// Parses without recalculation, so that the fixes keep what the records said.
std::unique_ptr<TFlight> Parsed(const QStringList& lines, const TFlightSettings& settings = {}) {
  auto flight = MakeFlight(lines, settings);
  flight->ParseIgc(ffNoRecalc);
  return flight;
}

// Day count from 30 Dec 1899, the scale FlightDate is compared on; Days(1899, 12, 31) is 1.
double Days(int y, int m, int d) {
  return static_cast<double>(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
}

// A declared task that records what it is given and refuses lines containing "BAD".
class TRecordingTask : public IDeclaredTask {
 public:
  // The list is only pointed to, so it must outlive the task.
  explicit TRecordingTask(QStringList* seen) : FSeen(seen) {}
  // Each call is logged as tag|line before the check, so refused lines appear in the log too and a
  // test can see which failures the reader swallows.
  void ReadIGCLine(const QString& line, const QString& tag) override {
    FSeen->append(tag + QLatin1Char('|') + line);
    if (line.contains(QLatin1String("BAD"))) throw EAppError(QStringLiteral("task line"));
  }

 private:
  QStringList* FSeen;
};

}  // namespace

// Worked example: 123456 is 12 h 34 min 56 s = 45296 s; 51 deg 30.123 min N is 51 + 30.123 / 60 =
// 51.50205 deg; 010 deg 45.678 min E is 10.7613 deg; A gives fsOk and V fsBad; then pressure
// altitude 512 and GNSS altitude 560. In the blank-padded case the minutes field " 4" reads as 4,
// giving 43496 s.
TEST(IgcReader, BRecordTable) {
  const QString example = QStringLiteral("B1234565130123N01045678EA0051200560");
  const struct {
    const char* name;
    QString line;
    bool kept;
    int tsec = 0;
    double laDeg = 0, loDeg = 0;
    TFixMode validity = fsNone;
    float aa = 0, ga = 0;
  } cases[] = {
      {"example", example, true, 45296, 51.50205, 10.7613, fsOk, 512, 560},
      {"south and west", QStringLiteral("B1234565130123S01045678WA0051200560"), true, 45296, -51.50205, -10.7613, fsOk,
       512, 560},
      {"recorder marks it bad", QStringLiteral("B1234565130123N01045678EV0051200560"), true, 45296, 51.50205, 10.7613,
       fsBad, 512, 560},
      {"negative and unreadable altitudes", QStringLiteral("B1234565130123N01045678EA-00120X560"), true, 45296,
       51.50205, 10.7613, fsOk, -12, 0},
      {"no altitudes at all (25 characters)", QStringLiteral("B1234565130123N01045678EA"), true, 45296, 51.50205,
       10.7613, fsOk, 0, 0},
      {"blank-padded and signed fields", QStringLiteral("B12 4565130123N01045678EA+0512 0560"), true, 43496,
       51.50205, 10.7613, fsOk, 512, 560},
      {"lower-case record letter", QStringLiteral("b1234565130123N01045678EA0051200560"), true, 45296, 51.50205,
       10.7613, fsOk, 512, 560},
      {"validity X", QStringLiteral("B1234565130123N01045678EX0051200560"), false},
      {"hemisphere Q", QStringLiteral("B1234565130123Q01045678EA0051200560"), false},
      {"hemisphere e", QStringLiteral("B1234565130123N01045678eA0051200560"), false},
      {"time above 86400", QStringLiteral("B2500005130123N01045678EA0051200560"), false},
      {"latitude 91", QStringLiteral("B1234569100000N01045678EA0051200560"), false},
      {"shorter than 25", QStringLiteral("B1234565130123N01045678E"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A valid fix first, so that every log has flight data.
    auto flight = Parsed({QStringLiteral("B0000005000000N01000000EA0010000100"), c.line});
    // A refused record leaves only the leading fix, so rejection shows as a count of 1 rather than
    // as an error.
    ASSERT_EQ(flight->Count(), c.kept ? 2 : 1);
    if (!c.kept) continue;
    const TFix& f = flight->Fix(1);
    EXPECT_EQ(f.tsec, c.tsec);
    EXPECT_NEAR(f.la, c.laDeg * Deg, 1e-12);
    EXPECT_NEAR(f.lo, c.loDeg * Deg, 1e-12);
    EXPECT_EQ(f.status, TFixStatus{c.validity});
    EXPECT_EQ(f.aa, c.aa);
    EXPECT_EQ(f.ga, c.ga);
    EXPECT_EQ(f.index, 1);
    // With no FXA extension and no HFFXA header the accuracy reads 100, and the extension-only
    // fields stay unset.
    EXPECT_EQ(f.fxa, 100);
    EXPECT_EQ(f.gsp, NoVal);
    EXPECT_EQ(f.enl, NoValue);
  }
  // The V record would be the second fix; with ShowBadFixes off it is dropped, not just marked.
  TFlightSettings hideBad;
  hideBad.ShowBadFixes = false;
  EXPECT_EQ(Parsed({example, QStringLiteral("B1234575130123N01045678EV0051200560")}, hideBad)->Count(), 1);
}

TEST(IgcReader, ExtensionsFollowTheIRecord) {
  const QString base = QStringLiteral("B1234565130123N01045678EA0051200560");
  auto flight = Parsed({
      QStringLiteral("K123000090"),  // before the first fix: ignored
      QStringLiteral("I053638FXA3941ENL4246GSP4749IAS5053SIU"),
      base + QStringLiteral("035120123451000007"),
      QStringLiteral("I063638TAS3941VAR4244WDI4548WVE4952RPM5355EGT"),
      QStringLiteral("J020810HDT1113XYZ"),
      QStringLiteral("B1234575130123N01045678EA005120056009001209003602500650"),
      QStringLiteral("K123457180042"),
  });
  ASSERT_EQ(flight->Count(), 2);
  const TFix& a = flight->Fix(0);
  EXPECT_EQ(a.fxa, 35);
  EXPECT_EQ(a.enl, 120);
  EXPECT_NEAR(a.gsp, 123.45 / 3.6, 1e-4);              // five characters: km/h with two decimals
  EXPECT_NEAR(a.tas, IasToTas(512, 100 / 3.6), 1e-4);  // IAS stored as TAS at the fix's altitude
  EXPECT_GT(a.tas, 100 / 3.6);
  EXPECT_EQ(a.hdg, NoVal);
  for (int kind : {fdFXA, fdENL, fdGSP, fdIAS, fdSIU, fdTAS, fdVAR, fdWDI, fdWVE})
    EXPECT_TRUE(flight->HasData(kind)) << kind;
  EXPECT_FALSE(flight->HasData(fdMOP));

  const TFix& b = flight->Fix(1);
  EXPECT_NEAR(b.tas, 25, 1e-4);
  EXPECT_EQ(b.w, 12);
  EXPECT_NEAR(b.wx, 10, 1e-4);  // 36 km/h from the east
  EXPECT_NEAR(b.wy, 0, 1e-4);
  EXPECT_NEAR(b.hdg, 180 * Deg, 1e-6);  // from the K record
  EXPECT_EQ(b.fxa, 100);                // no FXA definition any more
  // Unknown codes keep their values apart even when I and J number them alike.
  const TExtContainer& ext = flight->ExtValues();
  float v = 0;
  ASSERT_NE(ext.Find(QStringLiteral("RPM")), nullptr);
  EXPECT_TRUE(ext.Val(QStringLiteral("RPM"), b, v));
  EXPECT_EQ(v, 2500);
  EXPECT_TRUE(ext.Val(QStringLiteral("EGT"), b, v));
  EXPECT_EQ(v, 650);
  EXPECT_TRUE(ext.Val(QStringLiteral("XYZ"), b, v));
  EXPECT_EQ(v, 42);
  // The first fix came before RPM was defined, so it has no RPM value.
  EXPECT_FALSE(ext.Val(QStringLiteral("RPM"), a, v));
  EXPECT_EQ(flight->BExtensions()[4].kind, 29);
  EXPECT_EQ(flight->KExtensions()[1].kind, 29);
  EXPECT_TRUE(flight->HasData(29));
}

TEST(IgcReader, ExtensionSpecialCases) {
  const QString base = QStringLiteral("B1234565130123N01045678EA0051200560");
  // A one-character ENL is a yes/no flag.
  auto flag = Parsed(
      {QStringLiteral("I013636ENL"), base + QLatin1Char('Y'), QStringLiteral("B1234575130123N01045678EA0051200560n")});
  // Y reads as 999 and lower-case n as 0.
  EXPECT_EQ(flag->Fix(0).enl, 999);
  EXPECT_EQ(flag->Fix(1).enl, 0);
  // With exactly one origin record the recorder's VAR is not used.
  auto origin = Parsed(
      {QStringLiteral("LLXNORIGIN4630000N01500000E"), QStringLiteral("I013638VAR"), base + QStringLiteral("015")});
  EXPECT_EQ(origin->Fix(0).w, NoVal);
  // "0" or an unreadable count keeps the definitions in force.
  auto keep = Parsed({QStringLiteral("I013638FXA"), QStringLiteral("I00"), QStringLiteral("IXX3941ENL"),
                      base + QStringLiteral("042")});
  // Neither I00 nor the unreadable IXX replaces the FXA definition, so 042 in columns 36-38 still
  // gives the accuracy.
  EXPECT_EQ(keep->Fix(0).fxa, 42);
  // Definitions that point nowhere or are cut off are left out.
  auto broken = Parsed({QStringLiteral("I0300XXFXA4038ENL4143"), base + QStringLiteral("1234567")});
  // The first definition's end field XX is unreadable, the second ends at 38 before it starts at
  // 40, and the third has no code; all three are dropped.
  EXPECT_TRUE(broken->BExtensions().empty());
}

// Each case gives header lines and a check on the parsed flight; the shared fix is appended where
// a case lacks it, so every log has flight data.
TEST(IgcReader, HeaderTable) {
  const QString fix = QStringLiteral("B1234565130123N01045678EA0051200560");
  const struct {
    const char* name;
    QStringList lines;
    std::function<void(const TFlight&)> check;
  } cases[] = {
      {"date without colon",
       {QStringLiteral("HFDTE010203")},
       [](const TFlight& f) { EXPECT_EQ(f.Header().FlightDate, Days(2003, 2, 1)); }},
      {"date after colon",
       {QStringLiteral("HFDTEDATE:311299,01")},
       [](const TFlight& f) { EXPECT_EQ(f.Header().FlightDate, Days(1999, 12, 31)); }},
      {"impossible date",
       {QStringLiteral("HFDTE320199")},
       [](const TFlight& f) { EXPECT_EQ(f.Header().FlightDate, 0); }},
      {"unreadable year counts 1",
       {QStringLiteral("HFDTEDATE:1503")},
       [](const TFlight& f) { EXPECT_EQ(f.Header().FlightDate, Days(2001, 3, 15)); }},
      {"half-hour time zone",
       {QStringLiteral("HFTZNTIMEZONE:-3.5")},
       [](const TFlight& f) { EXPECT_EQ(f.TimeZone(), -12600); }},
      {"unreadable time zone",
       {QStringLiteral("HFTZNTIMEZONE:2"), QStringLiteral("HFTZNTIMEZONE:UTC+1")},
       [](const TFlight& f) { EXPECT_EQ(f.TimeZone(), 7200); }},
      {"pilot capitalised",
       {QStringLiteral("HFPLTPILOTINCHARGE: jOHN_o'neil-SMITH ")},
       [](const TFlight& f) { EXPECT_EQ(f.Header().Pilot, "John O'Neil-Smith"); }},
      {"glider, ids and class trimmed",
       {QStringLiteral("HFGTYGLIDERTYPE: ASW 20 "), QStringLiteral("HFGIDGLIDERID: D-1234"),
        QStringLiteral("HFCIDCOMPETITIONID: XY "), QStringLiteral("HFCCLCOMPETITIONCLASS:Club")},
       [](const TFlight& f) {
         // Leading and trailing blanks are trimmed, while inner blanks such as in ASW 20 stay.
         EXPECT_EQ(f.Header().GliderType, "ASW 20");
         EXPECT_EQ(f.Header().GliderId, "D-1234");
         EXPECT_EQ(f.Header().CompetitionId, "XY");
         EXPECT_EQ(f.Header().CompetitionClass, "Club");
       }},
      {"own records override the recorder's headers",
       {QStringLiteral("HFGTYGLIDERTYPE:ASW20"), QStringLiteral("HFPLTPILOT:Max"), fix,
        QStringLiteral("LQZ::HPGTYGLIDERTYPE:ASW 20"), QStringLiteral("LQZ::HPPLTPILOT:jane doe")},
       [](const TFlight& f) {
         // The LQZ::HP lines come after the fix yet override the earlier HF headers, and the own
         // pilot name is capitalised like a header one.
         EXPECT_EQ(f.Header().GliderType, "ASW 20");
         EXPECT_EQ(f.Header().Pilot, "Jane Doe");
       }},
      {"Cambridge glider id lines",
       {QStringLiteral("ACAM3LK"), QStringLiteral("HFGIDGLIDERTYPE:LS8"), QStringLiteral("HFGIDGLIDERID:AB")},
       [](const TFlight& f) {
         // Under the CAM maker code the HFGID line with GLIDERTYPE sets the glider type and the
         // one with GLIDERID sets the competition id, leaving the glider id Unknown.
         EXPECT_EQ(f.Header().MakerName, "Cambridge Aero Instruments");
         EXPECT_EQ(f.Header().GliderType, "LS8");
         EXPECT_EQ(f.Header().CompetitionId, "AB");
         EXPECT_EQ(f.Header().GliderId, "Unknown");
       }},
      {"fix accuracy default",
       {QStringLiteral("HFFXA035")},
       [](const TFlight& f) {
         // The header default also becomes the appended fix's accuracy, as no FXA extension is
         // defined.
         EXPECT_EQ(f.Header().FxaDefault, 35);
         EXPECT_EQ(f.Fix(0).fxa, 35);
       }},
      {"QNH and field elevation",
       {QStringLiteral("HFATS:101800"), QStringLiteral("HFELVELEVATION:450")},
       [](const TFlight& f) {
         // 101800 reads as 1018, the value divided by 100.
         EXPECT_EQ(f.Header().Qnh, 1018);
         EXPECT_EQ(f.Header().FieldElevation, 450);
       }},
      {"field elevation 0 is none",
       {QStringLiteral("HFELVELEVATION:0")},
       [](const TFlight& f) { EXPECT_EQ(f.Header().FieldElevation, NoValue); }},
      {"recorder texts kept as written",
       {QStringLiteral("AFIL01460FLIGHT:1"), QStringLiteral("HFFTYFRTYPE:LXNAV,LX8000F"),
        QStringLiteral("HFRFWFIRMWAREVERSION: 2.1"), QStringLiteral("HFDTM100GPSDATUM:WGS-1984")},
       [](const TFlight& f) {
         // The maker name comes from the recorder type before its comma, while the firmware text
         // keeps its leading blank.
         EXPECT_EQ(f.Header().MakerCode, "FIL");
         EXPECT_EQ(f.Header().Serial, 1460);
         EXPECT_EQ(f.Header().MakerName, "LXNAV");
         EXPECT_EQ(f.Header().RecorderType, "LXNAV,LX8000F");
         EXPECT_EQ(f.Header().FirmwareVersion, " 2.1");
         EXPECT_EQ(f.Header().Datum, "WGS-1984");
         EXPECT_EQ(f.Header().HardwareVersion, "Unknown");
         EXPECT_TRUE(f.Header().ARecordRead);
       }},
      {"serial in base 36, only the first A record",
       {QStringLiteral("AXXXABCFLIGHT"), QStringLiteral("ALXV12345")},
       [](const TFlight& f) {
         // ABC read in base 36 is 10 * 1296 + 11 * 36 + 12 = 13368; the second A record changes
         // nothing, and the maker name stays Unknown for XXX.
         EXPECT_EQ(f.Header().Serial, 10 * 1296 + 11 * 36 + 12);
         EXPECT_EQ(f.Header().MakerName, "Unknown");
         EXPECT_EQ(f.Header().ARecordText, "ABCFLIGHT");
       }},
      {"program's flags",
       {fix, QStringLiteral("LVOLANTIS PureGlider=TRUE"), QStringLiteral("LVOLANTIS SoaringBegin=0"),
        QStringLiteral("LVOLANTIS SoaringEnd=0")},
       [](const TFlight& f) { EXPECT_TRUE(f.Header().PureGlider); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList lines = c.lines;
    if (!lines.contains(fix)) lines.append(fix);
    c.check(*Parsed(lines));
  }
}

TEST(IgcReader, LogWithoutFixesFails) {
  const QStringList headerOnly = {QStringLiteral("AXXX001"), QStringLiteral("HFDTE010203"),
                                  QStringLiteral("HFPLTPILOT:Max")};
  auto flight = MakeFlight(headerOnly);
  try {
    flight->ParseIgc(AllSteps);
    FAIL() << "no error";
  } catch (const EAppError& e) {
    // The message names the file path that MakeFlight set.
    EXPECT_EQ(e.Message(), "File test.igc contains no flight data.");
  }
  // B records that are all refused fail in the recalculation the same way.
  auto refused = MakeFlight({QStringLiteral("B1234565130123N01045678EX0051200560")});
  // The single record has validity X and is refused, leaving no fixes.
  EXPECT_THROW(refused->ParseIgc(AllSteps), EAppError);
}

// An E record marks the next fix after its time when its code reads PEV in either case: the PEV at
// 12:00:00 marks fix 0 (12:00:01) and the pev at 12:00:30 marks fix 3 (12:00:31). OAX and XYZ do
// not count, and the PEV at 25:00:00 is refused.
TEST(IgcReader, EventsMarkTheNextFix) {
  auto flight = Parsed({
      QStringLiteral("E120000PEV"),
      QStringLiteral("B1200015130123N01045678EA0051200560"),
      QStringLiteral("B1200025130123N01045678EA0051200560"),
      QStringLiteral("E120010OAX"),
      QStringLiteral("B1200115130123N01045678EA0051200560"),
      QStringLiteral("E120020XYZsomething"),
      QStringLiteral("E120030pevhello"),
      QStringLiteral("E250000PEV"),
      QStringLiteral("B1200315130123N01045678EA0051200560"),
  });
  ASSERT_EQ(flight->Count(), 4);
  EXPECT_TRUE(flight->Fix(0).status.Contains(fsPev));
  EXPECT_FALSE(flight->Fix(1).status.Contains(fsPev));
  EXPECT_FALSE(flight->Fix(2).status.Contains(fsPev));
  EXPECT_TRUE(flight->Fix(3).status.Contains(fsPev));
  // Only PEV events become markers, holding the event time (43200 and 43230 s) and the text after
  // the code, empty for the first.
  ASSERT_EQ(flight->Markers().size(), 2u);
  EXPECT_EQ(flight->Markers()[0].time, 43200);
  EXPECT_EQ(flight->Markers()[0].text, "");
  EXPECT_EQ(flight->Markers()[1].time, 43230);
  EXPECT_EQ(flight->Markers()[1].text, "hello");
}

// Recorder task lines are known by a mark anywhere in the line; lines of
// other codes, marks cut short and FLARM data lines pass as comments.
TEST(IgcReader, RecorderTaskLinesByTheirMarks) {
  // Each task line holds a mark written exactly, in upper case with its = or , right after it; the
  // comment lines break that with a blank (OZ =, NAME ,), a semicolon, a cut-off word (STAR,),
  // lower case (tsk,oz=) or a code that is not a recorder's (ABC). LLXVFF lines pass to the task
  // only when they carry such a mark.
  QStringList seen;
  const QStringList taskLines = {
      "LLXVOZ=0,Style=1,R1=10000m",  "LLXVTSK,TaskTime=0s",    "LPELxOZN=3",        "LQZMNAME,Home",
      "LXKTSTART,0930",             "LXKDa TSKN,2",            "LLXVFF110902[%M<OZ=;;@", "LLXVFFq,START,",
  };
  const QStringList comments = {
      "LLXVFF11085810 3d0996 2793.875 457",
      "LLXVFF11090302VohTVXXSRUKj=kB]mVkWCV=NBK>Y",
      "LLXVOZ =1",
      "LLXVTSK;1",
      "LLXVOZN1=2",
      "LLXVNAME ,x",
      "LLXVSTAR,T,",
      "LABCOZ=1,TSK,",  // not a recorder's code
      "LLXVtsk,oz=",
  };
  QStringList lines = {QStringLiteral("B1200015130123N01045678EA0051200560")};
  lines << taskLines << comments;
  auto flight = MakeFlight(lines);
  flight->SetDeclaredTask(std::make_unique<TRecordingTask>(&seen));
  ASSERT_NO_THROW(flight->ParseIgc(AllSteps));
  QStringList expected;
  // The task gets the three characters after L as its tag and the rest of the line, in file order.
  for (const QString& l : taskLines) expected << l.mid(1, 3) + "|" + l.mid(4);
  EXPECT_EQ(seen, expected);
}

TEST(IgcReader, TaskLinesAndUnreadableOwnRecords) {
  QStringList seen;
  const QString fix = QStringLiteral("B1200015130123N01045678EA0051200560");
  auto flight = MakeFlight({
      fix,
      QStringLiteral("C010203040506"),
      QStringLiteral("LQZ::C0102BAD"),                             // refused own task line: skipped
      QStringLiteral("LQZ::B1200025130123N01045678EA0051200560"),  // more fixes than B records: skipped
      QStringLiteral("LVOLANTIS TSK,BAD"),
      QStringLiteral("LVOLANTIS SOURCE=1 TSK"),
      QStringLiteral("LXKDOZ=1,Style=2"),
      QStringLiteral("LXKDPLAIN"),
      QStringLiteral("LQZ::HPPLTPILOT:Kept"),
  });
  flight->SetDeclaredTask(std::make_unique<TRecordingTask>(&seen));
  ASSERT_NO_THROW(flight->ParseIgc(AllSteps));
  EXPECT_EQ(flight->Count(), 1);
  EXPECT_EQ(flight->Header().Pilot, "Kept");
  // A plain C record reaches the task with an empty tag, own LQZ:: lines with tag QZ: and
  // LVOLANTIS lines with VOL; the refusals of the QZ: and VOL lines are caught and reading goes on
  // to the pilot record. LVOLANTIS SOURCE=1 TSK and LXKDPLAIN carry no task mark and are not
  // passed.
  EXPECT_EQ(seen, (QStringList{"|C010203040506", "QZ:|C0102BAD", "VOL|TSK,BAD", "XKD|OZ=1,Style=2"}));
  // The recorder's own task line failing ends the reading.
  auto failing = MakeFlight({fix, QStringLiteral("CBAD")});
  failing->SetDeclaredTask(std::make_unique<TRecordingTask>(&seen));
  // A refused plain C record is not caught: the task's EAppError leaves ParseIgc.
  EXPECT_THROW(failing->ParseIgc(AllSteps), EAppError);
}

TEST(IgcReader, FingerprintCoversTheBRecordsOnly) {
  const QStringList a = {QStringLiteral("HFPLTPILOT:A"), QStringLiteral("B1200015130123N01045678EA0051200560")};
  const QStringList b = {QStringLiteral("HFPLTPILOT:B"), QStringLiteral("B1200015130123N01045678EA0051200560"),
                         QStringLiteral("LQZ::HPPLTPILOT:C")};
  const QStringList c = {QStringLiteral("B1200015130123N01045678EA0051200561")};
  // MD5 over the B records only: the pilot headers and the own LQZ:: record differ between a and b
  // without changing it, while one altered altitude digit in c does.
  EXPECT_EQ(Parsed(a)->Fingerprint().size(), 16);
  EXPECT_EQ(Parsed(a)->Fingerprint(), Parsed(b)->Fingerprint());
  EXPECT_NE(Parsed(a)->Fingerprint(), Parsed(c)->Fingerprint());
  // The digest is MD5 over the records' 8-bit bytes in order, other text too.
  const QByteArray first("B1200015130123N01045678EA0051200560");
  const QByteArray second("B1200025130123N01045678EA0051200560\xE9\x80x");
  const QStringList d = {DecodeWindows1252(first), QStringLiteral("HFPLTPILOT:A"), DecodeWindows1252(second)};
  EXPECT_EQ(Parsed(d)->Fingerprint(), QCryptographicHash::hash(QByteArray(first + second), QCryptographicHash::Md5));
}

// Lines of every length against every line end, in plain ASCII text and in
// text with a byte of the upper half: the split must not depend on where the
// ends fall among the bytes read together.
TEST(IgcReader, TextLinesSplitAtEveryOffset) {
  // Line k has k letters and ends with CRLF, LF or CR by k % 3, so across 21 lines every length
  // meets every end; the line of length 0 gives an empty string.
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (const char extra : {'\0', '\xE9'}) {
    QByteArray text;
    QStringList expected;
    for (int len = 0; len < 21; ++len) {
      QByteArray line;
      for (int k = 0; k < len; ++k) line.append(static_cast<char>('A' + (len + k) % 26));
      if (extra && len == 11) line[5] = extra;
      text += line + ends[len % 3];
      expected << DecodeWindows1252(line);
    }
    // A last line without any end is still kept.
    text += "B123";
    expected << QStringLiteral("B123");
    TIgcStringList lines;
    lines.SetIgcText(text);
    EXPECT_EQ(lines, expected) << int(extra);
  }
}

TEST(IgcReader, TextLinesKeepEveryByte) {
  TIgcStringList lines;
  // The length 28 is given so the embedded NUL is part of the text.
  lines.SetIgcText(QByteArray("A1\r\nB2\nC3\rD\0x\r\n\r\nHFPLT:J\xF6rg\x81", 28));
  ASSERT_EQ(lines.size(), 6);
  // SetIgcText turns the NUL into an underscore, while decoding alone keeps it, as the 256-byte
  // round trip below requires.
  EXPECT_EQ(lines[3], "D_x");
  // The second CRLF of the pair ends an empty line.
  EXPECT_EQ(lines[4], "");
  // 0xF6 decodes to U+00F6 and 0x81, which has no Windows-1252 character, to U+0081.
  EXPECT_EQ(lines[5], QString::fromUtf8("HFPLT:J\u00f6rg\u0081"));
  EXPECT_EQ(EncodeWindows1252(lines[5]), QByteArray("HFPLT:J\xF6rg\x81"));
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  // Every byte value survives decoding and encoding again.
  EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}
