// Declarations, header replacement and the program's signature of IGC files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "devices/igc_signature.h"

namespace {

// A fixed time keeps the signature text the same on every run.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 30, 0));

// An A record and L records with the FIL prefix, a stale G line and a stray "x" line, which
// signing has to rewrite or drop.
QStringList Fixture() {
  return {"AFIL01460FLIGHT:1",
          "HFDTE110811",
          "HFPLTPILOT:Old Pilot",
          "HOSITSite:Somewhere",
          "HPGTYGLIDERTYPE:Discus",
          "C110811090000000000000003",
          "LFILORIGIN1353505053750N01547420E",
          "B1353505053750N01547420EA0030000300",
          "LFILNOTE",
          "B1353555053760N01547400EA0030100301",
          "G100920010128BFF614242BB49DF47D174CBFE3D4ADA996DCD2DB2",
          "x"};
}

}  // namespace

TEST(Declaration, BuildAndRead) {
  // The given name is trimmed and joined to the family name with a dot. An empty glider id still
  // gets its line, each line ends in CRLF, and task lines follow.
  const QString text = BuildDeclarationText({" Jan ", "Novak", "Discus 2", "", "Standard", "JN"}, {"C1"});
  EXPECT_EQ(text,
            "HFPLTPILOT:Jan.Novak\r\nHFGTYGLIDERTYPE:Discus 2\r\nHFGIDGLIDERID:\r\nHFCCLCOMPETITIONCLASS:Standard\r\n"
            "HFCIDCOMPETITIONID:JN\r\nC1\r\n");
  struct TCase {
    const char* value;
    const char* given;
    const char* name;
  };
  // An underscore splits like a dot. With several words the last is the family name and the rest,
  // title-cased, the given name. A single word leaves the given name empty.
  for (const TCase& c : {TCase{"GIVEN_FAMILY", "Given", "Family"}, TCase{"jan van DER berg", "Jan Van Der", "Berg"},
                         TCase{"Ann.Smith", "Ann", "Smith"}, TCase{"Solo", "", "Solo"}}) {
    const auto [given, name] = SplitPilotName(c.value);
    EXPECT_EQ(given, c.given) << c.value;
    EXPECT_EQ(name, c.name) << c.value;
  }
  // Keys match in any case and values are trimmed. "__NOTUSED__" marks a field present but not
  // used, and the short "C1" line is not taken as a task.
  const TReadDeclaration d = ReadDeclarationText(
      {"HFPLTPILOT:GIVEN_FAMILY", "HFGIDGLIDERID:__NOTUSED__", "hfgtyGliderType: LS8 ", "C120621000000000000000002", "C1"});
  EXPECT_EQ(d.GivenName.Value, "Given");
  EXPECT_EQ(d.Name.Value, "Family");
  EXPECT_TRUE(d.Registration.Present);
  EXPECT_FALSE(d.Registration.Used);
  EXPECT_EQ(d.GliderType.Value, "LS8");
  EXPECT_FALSE(d.Class.Present);
  EXPECT_EQ(d.TaskLines, QStringList({"C120621000000000000000002"}));
}

TEST(Declaration, ReplaceIgcHeader) {
  QStringList lines = {"HFDTE110811", "HFPLTPILOT:Old", "c old task", "HFCIDCOMPETITIONID:X", "B1", "x"};
  // Without an A record "AXXX" is put first. HFDTE is kept, and the old H and C lines and the
  // stray line are replaced by the declaration, placed before the B records.
  ReplaceIgcHeader(lines, BuildDeclarationText({"Jan", "Novak", "LS8", "D-1234", "Std", "JN"}, {"C1 task"}));
  EXPECT_EQ(lines, QStringList({"AXXX", "HFDTE110811", "HFPLTPILOT:Jan.Novak", "HFGTYGLIDERTYPE:LS8",
                                "HFGIDGLIDERID:D-1234", "HFCCLCOMPETITIONCLASS:Std", "HFCIDCOMPETITIONID:JN", "C1 task",
                                "B1"}));
  // Only H lines after the first: nothing goes in.
  QStringList header = {"AABC", "HFDTE110811"};
  ReplaceIgcHeader(header, "HFPLTPILOT:A.B\r\n");
  EXPECT_EQ(header, QStringList({"AABC", "HFDTE110811"}));
}

TEST(Signature, SignsAndSignsAgain) {
  QStringList lines = Fixture();
  // Signing renames the FIL prefix to XVO and drops the old G and stray lines. It then appends a
  // signature L line and two G lines of 75 and 57 characters.
  SignIgc(lines, kNow);
  EXPECT_EQ(lines[0], "AXVO01460FLIGHT:1");
  EXPECT_TRUE(lines.contains("LXVOORIGIN1353505053750N01547420E"));
  EXPECT_TRUE(lines.contains("LXVONOTE"));
  EXPECT_FALSE(lines.contains("x"));
  EXPECT_TRUE(lines.contains("HOSITSite:Somewhere"));
  ASSERT_GE(lines.size(), 3);
  const QString signature = lines[lines.size() - 3];
  EXPECT_TRUE(signature.startsWith("LXVO Version 10.76 digitally signed ")) << signature.toStdString();
  EXPECT_EQ(lines[lines.size() - 2].size(), 75);
  EXPECT_TRUE(lines[lines.size() - 2].startsWith("G00"));
  EXPECT_EQ(lines.back().size(), 57);
  EXPECT_EQ(lines.filter(QRegularExpression("^G")).size(), 2);
  EXPECT_TRUE(HasSecurityRecord(lines));

  // A change outside the digest (HO, HP) keeps the G lines; one inside does not.
  const QStringList g = lines.mid(lines.size() - 2);
  QStringList outside = lines.mid(0, lines.size() - 2);
  outside.replace(outside.indexOf("HOSITSite:Somewhere"), "HOSITSite:Elsewhere");
  EXPECT_EQ(SignatureLines(outside), g);
  QStringList inside = lines.mid(0, lines.size() - 2);
  inside.replace(inside.indexOf("HFDTE110811"), "HFDTE120811");
  EXPECT_NE(SignatureLines(inside), g);
  // Another key gives other G lines.
  TSignatureKey other;
  // Flipping one bit of a single key offset is enough to change the G lines.
  other.Offsets[0] ^= 1;
  EXPECT_NE(SignatureLines(lines.mid(0, lines.size() - 2), other), g);

  // Signing again keeps the earlier signature line and replaces the G lines.
  QStringList again = lines;
  SignIgc(again, kNow.addSecs(60));
  EXPECT_EQ(again.filter(QRegularExpression("^G")).size(), 2);
  EXPECT_EQ(again.filter("digitally signed").size(), 2);
  EXPECT_TRUE(again.contains(signature));
}

TEST(Signature, FileWithoutARecordAndSecurityRecordPlacement) {
  QStringList bare = {"HFDTE110811", "B1"};
  SignIgc(bare, kNow);
  EXPECT_EQ(bare[0], "AXVO");
  // A G record counts only after the last B record, and L records may come between them.
  EXPECT_FALSE(HasSecurityRecord({"A", "B1", "G1", "B2"}));
  EXPECT_TRUE(HasSecurityRecord({"A", "B1", "LX", "G1"}));
}

TEST(SignatureShared, RealRecorderFileTakesTheProgramsSignature) {
  QFile file(QStringLiteral(VOLANTIS_SHARED_DATA "/recorder-logs/lxn/18BF14K1.igc"));
  // The shared recorder logs are optional, so the test is skipped without them.
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no shared recorder logs";
  QStringList lines = QString::fromLatin1(file.readAll()).split(QRegularExpression("\r\n|\n"), Qt::SkipEmptyParts);
  SignIgc(lines, kNow);
  EXPECT_EQ(lines[0], "AXVO01460FLIGHT:1");
  EXPECT_TRUE(lines.filter(QRegularExpression("^LFIL")).isEmpty());
  EXPECT_FALSE(lines.filter(QRegularExpression("^LXVOORIGIN")).isEmpty());
  EXPECT_EQ(lines.filter(QRegularExpression("^G")).size(), 2);
  EXPECT_EQ(lines[lines.size() - 2].size(), 75);
  EXPECT_EQ(lines.back().size(), 57);
}
