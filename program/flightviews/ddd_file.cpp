#include "flightviews/ddd_file.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/ansi_text.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TFileDDD", text); }

// The text of a file: a byte-order mark decides, else the 8-bit code page
// the models were written in.
QString DecodeText(const QByteArray& bytes) {
  if (auto encoding = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*encoding);
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
  }
  QStringDecoder decoder("windows-1252");
  if (decoder.isValid()) return decoder.decode(bytes);
  return QString::fromLatin1(bytes);
}

bool IsDigit(QChar c) noexcept { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool StartsNumber(QChar c) noexcept { return IsDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-'); }

void SkipToNumber(const QString& line, int& cursor) noexcept {
  while (cursor < line.size() && !StartsNumber(line[cursor])) ++cursor;
}

class TLines {
 public:
  explicit TLines(QStringList lines) : FLines(std::move(lines)) {}
  const QString& At(size_t index) const {
    if (index >= Size()) throw EDDDError(Tr("Line %1 is missing.").arg(index + 1));
    return FLines[static_cast<qsizetype>(index)];
  }
  size_t Size() const noexcept { return static_cast<size_t>(FLines.size()); }
  // A line that holds one plain decimal integer, at least 0 (counts).
  int32_t Count(size_t index) const { return PlainInt(index, true); }
  int32_t PlainInt(size_t index, bool count) const {
    const QString text = At(index).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || (count && value < 0))
      throw EDDDError(Tr("Line %1: \"%2\" is not a valid integer value.").arg(index + 1).arg(text.left(40)));
    return value;
  }

 private:
  QStringList FLines;
};

}  // namespace

int32_t TFileDDD::ReadInt(const QString& line, int& cursor) noexcept {
  SkipToNumber(line, cursor);
  bool negative = false;
  if (cursor < line.size() && (line[cursor] == QLatin1Char('+') || line[cursor] == QLatin1Char('-'))) {
    negative = line[cursor] == QLatin1Char('-');
    ++cursor;
  }
  int64_t value = 0;
  while (cursor < line.size() && IsDigit(line[cursor])) {
    // Digits past the 32-bit range are read but keep the value saturated.
    value = std::min<int64_t>(value * 10 + (line[cursor].unicode() - '0'), int64_t{1} << 32);
    ++cursor;
  }
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(value);
}

double TFileDDD::ReadReal(const QString& line, int& cursor) noexcept {
  SkipToNumber(line, cursor);
  QByteArray text;
  const auto take = [&](auto accept) {
    while (cursor < line.size() && accept(line[cursor])) text.append(static_cast<char>(line[cursor++].unicode()));
  };
  const auto sign = [&] {
    if (cursor < line.size() && (line[cursor] == QLatin1Char('+') || line[cursor] == QLatin1Char('-')))
      text.append(static_cast<char>(line[cursor++].unicode()));
  };
  sign();
  const qsizetype digitsAt = text.size();
  take(IsDigit);
  const bool digits = text.size() > digitsAt;
  if (digits && cursor < line.size() && line[cursor] == QLatin1Char('.')) {
    text.append('.');
    ++cursor;
    take(IsDigit);
  }
  if (digits && cursor < line.size() && (line[cursor] == QLatin1Char('E') || line[cursor] == QLatin1Char('e'))) {
    // An exponent mark counts only when digits follow it.
    int probe = cursor + 1;
    if (probe < line.size() && (line[probe] == QLatin1Char('+') || line[probe] == QLatin1Char('-'))) ++probe;
    if (probe < line.size() && IsDigit(line[probe])) {
      text.append('e');
      ++cursor;
      sign();
      take(IsDigit);
    }
  }
  if (!digits) return 0;
  const double value = std::strtod(text.constData(), nullptr);
  return std::isfinite(value) ? value : 0;
}

void TFileDDD::LoadFromBytes(const QByteArray& bytes) {
  *this = TFileDDD();
  const TLines lines(SplitTextLines(DecodeText(bytes)));
  Name = lines.At(0);
  int c = 0;
  const QString& line1 = lines.At(1);
  Header1 = ReadInt(line1, c);
  if (Header1 < 0) {
    Header2 = ReadInt(line1, c);
    Header3 = ReadInt(line1, c);
  }
  Header4 = lines.PlainInt(2, false);
  HeaderText1 = lines.At(3).trimmed();
  HeaderText2 = lines.At(4).trimmed();
  c = 0;
  Header5 = ReadInt(lines.At(5), c);
  Header6 = ReadInt(lines.At(5), c);

  // Every count is checked against the lines left before anything is
  // reserved, so a large count in a short file costs nothing.
  size_t at = 6;
  const auto count = [&](size_t index) {
    const size_t n = static_cast<size_t>(lines.Count(index));
    if (n > lines.Size() - std::min(lines.Size(), index + 1))
      throw EDDDError(Tr("Line %1 is missing.").arg(lines.Size() + 1));
    return n;
  };

  const size_t v = count(at++);
  Vertices.reserve(v);
  for (size_t i = 0; i < v; ++i) {
    const QString& line = lines.At(at++);
    c = 0;
    const double a = ReadReal(line, c), b = ReadReal(line, c), cz = ReadReal(line, c);
    Vertices.push_back({static_cast<float>(b), static_cast<float>(a), static_cast<float>(-cz)});
  }

  const size_t f = count(at++);
  Faces.reserve(f);
  for (size_t i = 0; i < f; ++i) {
    const size_t index = at++;
    const QString& line = lines.At(index);
    c = 0;
    TDDDFace face;
    const int32_t n = ReadInt(line, c);
    if (n < 0 || n > TDDDFace::kMaxCorners)
      throw EDDDError(Tr("Line %1: a face has %2 corners.").arg(index + 1).arg(n));
    face.Count = n;
    for (int k = 0; k < n; ++k) {
      const int32_t corner = ReadInt(line, c);
      if (corner < 0 || static_cast<size_t>(corner) >= v)
        throw EDDDError(Tr("Line %1: vertex %2 does not exist.").arg(index + 1).arg(corner));
      face.Corners[size_t(k)] = corner;
    }
    face.Attr1 = ReadInt(line, c);
    face.TwoSided = ReadInt(line, c);
    face.Opacity = ReadReal(line, c);
    for (auto& component : face.Rgb) component = static_cast<uint16_t>(ReadInt(line, c));
    face.Attr2 = ReadInt(line, c);
    Faces.push_back(face);
  }

  const size_t t = count(at++);
  Points.reserve(t);
  for (size_t i = 0; i < t; ++i) {
    const QString& line = lines.At(at++);
    c = 0;
    const int64_t a = ReadInt(line, c), b = ReadInt(line, c);
    const auto abs32 = [](int64_t x) { return static_cast<int32_t>(std::min<int64_t>(std::llabs(x), INT32_MAX)); };
    Points.push_back({abs32(a), abs32(b)});
  }

  const size_t p = count(at++);
  Polygons.reserve(p);
  for (size_t i = 0; i < p; ++i) {
    const size_t index = at++;
    const QString& line = lines.At(index);
    c = 0;
    TDDDPolygon polygon;
    const int32_t n = ReadInt(line, c);
    if (n < 1 || n > TDDDFace::kMaxCorners)
      throw EDDDError(Tr("Line %1: a polygon has %2 corners.").arg(index + 1).arg(n));
    polygon.Count = n;
    for (int k = 0; k < n; ++k) polygon.Corners[size_t(k)] = ReadInt(line, c);
    Polygons.push_back(polygon);
  }
}

TDDDMesh BuildDDDMesh(const TFileDDD& file) {
  TDDDMesh mesh;
  mesh.Name = file.Name;
  mesh.Vertices = file.Vertices;
  const TDDDFace* first = nullptr;  // the face that started the current group
  for (size_t i = 0; i < file.Faces.size(); ++i) {
    const TDDDFace& face = file.Faces[i];
    if (!first || face.Rgb != first->Rgb || face.Attr2 != first->Attr2 || face.Attr1 != first->Attr1) {
      first = &face;
      TDDDGroup group;
      group.Material = QStringLiteral("Mat%1").arg(i);
      group.Rgb = face.Rgb;
      group.Opacity = face.Opacity;
      group.TwoSided = face.TwoSided == 1;
      mesh.Groups.push_back(std::move(group));
    }
    auto& indices = mesh.Groups.back().Indices;
    for (int k = 1; k + 1 < face.Count; ++k) {
      const uint32_t a = uint32_t(face.Corners[0]), b = uint32_t(face.Corners[size_t(k)]),
                     c = uint32_t(face.Corners[size_t(k + 1)]);
      indices.insert(indices.end(), {c, b, a, a, b, c});
    }
  }
  return mesh;
}

TDDDMesh LoadDDDMesh(const QByteArray& bytes) {
  TFileDDD file;
  file.LoadFromBytes(bytes);
  return BuildDDDMesh(file);
}
