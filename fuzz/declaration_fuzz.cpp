// A flight declaration as a recorder's driver returns it (and a flight
// file's header on the declaration page): any bytes read as Windows-1252
// lines, split into the header fields and task lines, and written back.
#include <QRegularExpression>

#include "core/ansi_text.h"
#include "devices/igc_signature.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QStringList lines = DecodeWindows1252(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)))
                                .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
  const TReadDeclaration d = ReadDeclarationText(lines);
  if (d.TaskLines.size() > lines.size()) __builtin_trap();
  const QString text = BuildDeclarationText(
      {d.GivenName.Value, d.Name.Value, d.GliderType.Value, d.Registration.Value, d.Class.Value, d.CompetitionId.Value},
      d.TaskLines);
  QStringList file = lines;
  ReplaceIgcHeader(file, text);
  return 0;
}
