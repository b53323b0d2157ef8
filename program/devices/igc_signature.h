// The IGC lines the recorder wizard writes itself: a flight declaration
// (pilot, glider and task header lines with the task's C records), the
// replacement of a downloaded file's header by a declaration, and the
// program's own signature (an "LXVO" line and G lines over an MD5 digest
// encrypted with RC5).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "core/rc5.h"

// The pilot, glider and class fields of a declaration.
struct TDeclarationFields {
  QString GivenName, Name, GliderType, Registration, Class, CompetitionId;
};

// One field read from a declaration: its value and whether the recorder
// stores it ("__NOTUSED__" marks a field it does not).
struct TDeclaredValue {
  QString Value;
  bool Present = false;  // the line was there
  bool Used = true;
};

struct TReadDeclaration {
  TDeclaredValue GivenName, Name, GliderType, Registration, Class, CompetitionId;
  QStringList TaskLines;  // lines that do not begin with "H"
};

// "HFPLTPILOT:" + given + "." + name, "HFGTYGLIDERTYPE:", "HFGIDGLIDERID:",
// "HFCCLCOMPETITIONCLASS:", "HFCIDCOMPETITIONID:" (values trimmed, lines
// always written), then the task lines; CR LF after each.
QString BuildDeclarationText(const TDeclarationFields& fields, const QStringList& taskLines);
// The header fields and task lines of IGC lines (lines of 5 characters or less are skipped).
TReadDeclaration ReadDeclarationText(const QStringList& lines);
// A pilot value split at its last blank, else at the last of "_ \/,.", each
// part with capitalised words: (given name, name).
std::pair<QString, QString> SplitPilotName(const QString& value);

// Puts the declaration's header and task lines into a flight file's lines.
void ReplaceIgcHeader(QStringList& lines, const QString& declaration);

// The secret parts of the signature: the RC5 key and the three byte offsets.
struct TSignatureKey {
  TRC5Key Key = RC5WizardKey();
  std::array<uint8_t, 3> Offsets = kBuiltInSignOffsets;
};
// The signature in use; a setting may replace it. Never logged.
TSignatureKey SignatureKey();
void SetSignatureKey(const TSignatureKey& key);

// Makes the lines the program's signed file, signed at `now`.
void SignIgc(QStringList& lines, const QDateTime& now = QDateTime::currentDateTime(),
             const TSignatureKey& key = SignatureKey());
// The G lines of the digest of the lines that are covered by the signature.
QStringList SignatureLines(const QStringList& lines, const TSignatureKey& key = SignatureKey());
// Whether a security record (a G line) follows the last fix (B line).
bool HasSecurityRecord(const QStringList& lines);
