/*
 * Tests TFileDDD, which reads a line-based 3D model: a name, header lines, a vertex count with
 * vertex lines, a face count with face lines, then trailing counts. It also tests LoadDDDMesh,
 * which turns the faces into material groups of triangle indices. Model writes such a file as
 * UTF-8, and each test feeds bytes to LoadFromBytes and inspects the fields or the mesh. Parse
 * failures must show up as EDDDError.
 */
#include "flightviews/ddd_file.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <QStringList>

namespace {

// A file of the format: header lines, then the given vertex and face lines,
// no 2D points and no polygons unless given.
QByteArray Model(const QStringList& vertices, const QStringList& faces, const QString& header1 = QStringLiteral("1"),
                 const QStringList& tail = {QStringLiteral("0"), QStringLiteral("0")}) {
  // Header lines in order: name, Header1, Header4 = 7, two text lines (the first read trimmed into
  // HeaderText1), then "5 6" into Header5 and Header6.
  QStringList lines{QStringLiteral("Test model"), header1, QStringLiteral("7"), QStringLiteral("  text one  "),
                    QStringLiteral("text two"), QStringLiteral("5 6")};
  lines << QString::number(vertices.size()) << vertices << QString::number(faces.size()) << faces << tail;
  return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

const QStringList kTriangle{QStringLiteral("0 0 0"), QStringLiteral("1 0 0"), QStringLiteral("0 1 0")};

TEST(DddFileTest, VertexAxesAndNumberSeparators) {
  TFileDDD f;
  // The file's first number becomes y, the second x, and the negated third z: "1 2 3" reads as x
  // 2, y 1, z -3.
  f.LoadFromBytes(Model({QStringLiteral("1 2 3"), QStringLiteral("1,5"), QStringLiteral("x-2.5e1; .5 tail 4E")}, {}));
  ASSERT_EQ(f.Vertices.size(), 3u);
  EXPECT_FLOAT_EQ(f.Vertices[0].x, 2);
  EXPECT_FLOAT_EQ(f.Vertices[0].y, 1);
  EXPECT_FLOAT_EQ(f.Vertices[0].z, -3);
  // A decimal comma separates two numbers; a number missing at the end is 0.
  EXPECT_FLOAT_EQ(f.Vertices[1].y, 1);
  EXPECT_FLOAT_EQ(f.Vertices[1].x, 5);
  EXPECT_FLOAT_EQ(f.Vertices[1].z, 0);
  // "." without a digit before it is a separator; "4E" is 4.
  EXPECT_FLOAT_EQ(f.Vertices[2].y, -25);
  EXPECT_FLOAT_EQ(f.Vertices[2].x, 5);
  EXPECT_FLOAT_EQ(f.Vertices[2].z, -4);
  EXPECT_EQ(f.Name, QStringLiteral("Test model"));
  EXPECT_EQ(f.Header4, 7);
  EXPECT_EQ(f.HeaderText1, QStringLiteral("text one"));
  EXPECT_EQ(f.Header5, 5);
  EXPECT_EQ(f.Header6, 6);
}

TEST(DddFileTest, NegativeHeaderCarriesTwoMoreIntegersOnItsLine) {
  TFileDDD f;
  // When Header1 is negative, its line also holds Header2 and Header3; the rest of the header then
  // reads as usual, Header4 still 7.
  f.LoadFromBytes(Model(kTriangle, {QStringLiteral("3 0 1 2 0 1 1 10 20 30 0")}, QStringLiteral("-4 8 9")));
  EXPECT_EQ(f.Header1, -4);
  EXPECT_EQ(f.Header2, 8);
  EXPECT_EQ(f.Header3, 9);
  EXPECT_EQ(f.Header4, 7);
  ASSERT_EQ(f.Vertices.size(), 3u);
  ASSERT_EQ(f.Faces.size(), 1u);
  EXPECT_EQ(f.Faces[0].Rgb, (std::array<uint16_t, 3>{10, 20, 30}));
}

TEST(DddFileTest, LineEndsAndByteOrderMarksReadAlike) {
  // In a face line, the third number after the corners is the opacity and the next three are the
  // colour.
  const QByteArray lf = Model(kTriangle, {QStringLiteral("3 0 1 2 0 1 0.5 255 0 0 0")});
  QByteArray crlf = lf, cr = lf;
  crlf.replace("\n", "\r\n");
  cr.replace('\n', '\r');
  const QByteArray utf8Bom = "\xEF\xBB\xBF" + lf;
  QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
  const QByteArray utf16 = toUtf16(QString::fromUtf8(lf));
  // All five encodings must yield the same name and face, so line ends and byte order marks do not
  // reach the parser's fields.
  for (const QByteArray& bytes : {lf, crlf, cr, utf8Bom, utf16}) {
    TFileDDD f;
    f.LoadFromBytes(bytes);
    EXPECT_EQ(f.Name, QStringLiteral("Test model"));
    ASSERT_EQ(f.Faces.size(), 1u);
    EXPECT_DOUBLE_EQ(f.Faces[0].Opacity, 0.5);
    EXPECT_EQ(f.Faces[0].Rgb[0], 255);
  }
}

TEST(DddFileTest, EqualConsecutiveFacesShareOneGroup) {
  const QStringList vertices{QStringLiteral("0 0 0"), QStringLiteral("1 0 0"), QStringLiteral("0 1 0"),
                             QStringLiteral("1 1 0")};
  // The first two faces match in every number after the corners and share one group. The third
  // differs only in its last number and the fourth in its colour, so each starts a group named
  // after its own face index.
  const TDDDMesh mesh = LoadDDDMesh(Model(vertices, {QStringLiteral("3 0 1 2 0 1 1 200 10 10 0"),
                                                     QStringLiteral("3 1 2 3 0 1 1 200 10 10 0"),
                                                     QStringLiteral("3 0 2 3 0 1 1 200 10 10 5"),
                                                     QStringLiteral("4 0 1 3 2 0 0 1 9 9 9 5")}));
  ASSERT_EQ(mesh.Groups.size(), 3u);
  EXPECT_EQ(mesh.Groups[0].Material, QStringLiteral("Mat0"));
  EXPECT_EQ(mesh.Groups[1].Material, QStringLiteral("Mat2"));  // attribute 2 differs
  EXPECT_EQ(mesh.Groups[2].Material, QStringLiteral("Mat3"));  // colour differs
  EXPECT_TRUE(mesh.Groups[0].TwoSided);
  // The four-corner face's second number after the corners is 0 where the others have 1, and its
  // group is not two-sided.
  EXPECT_FALSE(mesh.Groups[2].TwoSided);
  // Each triangle from the last corner to the first, then the other way round.
  EXPECT_EQ(mesh.Groups[0].Indices, (std::vector<uint32_t>{2, 1, 0, 0, 1, 2, 3, 2, 1, 1, 2, 3}));
  // A four-corner face becomes two triangles, each facing both ways.
  EXPECT_EQ(mesh.Groups[2].Indices.size(), 12u);
}

TEST(DddFileTest, BrokenFilesFailCleanly) {
  const auto fails = [](const QByteArray& bytes) {
    TFileDDD f;
    EXPECT_THROW(f.LoadFromBytes(bytes), EDDDError) << bytes.constData();
  };
  QStringList elevenCorners{QStringLiteral("11")};
  for (int i = 0; i < 11; ++i) elevenCorners << QStringLiteral("0");
  // With three vertices, index 3 is one past the last.
  fails(Model(kTriangle, {QStringLiteral("3 0 1 3 0 1 1 1 1 1 0")}));     // index = V
  fails(Model(kTriangle, {QStringLiteral("3 0 -1 2 0 1 1 1 1 1 0")}));    // negative index
  fails(Model(kTriangle, {elevenCorners.join(QLatin1Char(' '))}));        // over 10 corners
  // The tail announces one more item than the file then holds.
  fails(Model(kTriangle, {}, QStringLiteral("1"), {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}));
  fails(Model(kTriangle, {}, QStringLiteral("1"), {QStringLiteral("zero")}));  // bad count line
  QByteArray badCount = Model(kTriangle, {});
  // Turns the vertex count line into a non-number.
  badCount.replace("\n3\n", "\n3x\n");
  fails(badCount);
  QByteArray hugeCount = Model(kTriangle, {});
  hugeCount.replace("\n3\n", "\n2000000000\n");  // more lines than the file has
  fails(hugeCount);
  // Cuts the file inside the header.
  fails(Model(kTriangle, {}).left(30));  // missing lines
  fails(QByteArray());
}

}  // namespace
