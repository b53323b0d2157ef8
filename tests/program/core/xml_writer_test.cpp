#include "core/xml_writer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "core/date_utils.h"

namespace {

TEST(XmlWriter, Escaping) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"a & b", "a &amp; b"},
      {"<tag>", "&lt;tag&gt;"},
      {"it's \"q\"", "it&apos;s &quot;q&quot;"},
      {"&lt;", "&amp;lt;"},  // "&" first, so entities in the text stay text
  };
  for (const auto& c : cases) EXPECT_EQ(TXMLStream::StringToXML(c.in), c.out) << c.in;

  QString attrs;
  TXMLStream::AddAttribute("k<", "v\"&", attrs);
  TXMLStream::AddAttribute("n", "2", attrs);
  EXPECT_EQ(attrs, " k&lt;=\"v&quot;&amp;\" n=\"2\"");
}

TEST(XmlWriter, TypicalDocument) {
  TXMLStream x;
  x.BeginDoc();
  x.BeginSection("task");
  x.WriteString("desc", "Start & finish", false);
  x.BeginSection("points");
  x.EndSection(true);  // empty: leaves no trace
  QString attrs;
  TXMLStream::AddAttribute("id", "7", attrs);
  x.BeginSection("point" + attrs);
  x.WriteInteger("n", -3);
  x.EndDoc();
  EXPECT_EQ(x.Strings, (QStringList{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<task>",
                                    "  <desc>Start &amp; finish</desc>", "  <point id=\"7\">", "    <n>-3</n>",
                                    "  </point>", "</task>"}));
  EXPECT_TRUE(x.Sections.isEmpty());
}

TEST(XmlWriter, SectionsOpenAndClose) {
  TXMLStream x;
  x.EndSection(true);  // nothing open: nothing happens
  x.EndSection(false);
  EXPECT_TRUE(x.Strings.isEmpty());

  x.BeginSection("a");
  x.EndSection(false);  // empty element still closed
  EXPECT_EQ(x.Strings, (QStringList{"<a>", "</a>"}));

  // A value that merely contains the opening tag text is content, not emptiness.
  TXMLStream y;
  y.BeginSection("a");
  y.WriteUnformattedString("raw", "<a>", false);
  y.EndSection(true);
  EXPECT_EQ(y.Strings, (QStringList{"<a>", "  <raw><a></raw>", "</a>"}));
}

TEST(XmlWriter, ValueLines) {
  TXMLStream x;
  x.WriteString("empty", "", false);
  EXPECT_TRUE(x.Strings.isEmpty());
  x.WriteString("empty", "", true);
  x.WriteString("e a=\"1\"", "", false);  // attributes force the element
  x.WriteUnformattedString("u", "", false);
  x.WriteUnformattedString("u", "", true);
  x.WriteUnformattedString("u b=\"2\"", "", false);
  x.WriteUnformattedString("u", "<b>bold</b>", false);
  EXPECT_EQ(x.Strings, (QStringList{"<empty></empty>", "<e a=\"1\"></e>", "<u/>", "<u b=\"2\"/>",
                                    "<u><b>bold</b></u>"}));

  TXMLStream f;
  f.WriteFile("file", "C:\\data\\a&b.igc", "");
  f.WriteFile("file", "x\\y.igc", "d41d8cd9");
  f.WriteBool("on", true);
  f.WriteBool("off", false);
  f.WriteTimeSec("t", 3725);
  f.WriteTimeSec("t", 86400 + 59);
  EXPECT_EQ(f.Strings, (QStringList{"<file>C:/data/a&amp;b.igc</file>", "<file md5=\"d41d8cd9\">x/y.igc</file>",
                                    "<on>1</on>", "<off>0</off>", "<t>01:02:05</t>", "<t>00:00:59</t>"}));
}

TEST(XmlWriter, NumbersUseADotUnderAnyLocale) {
  TXMLStream x;
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.5, "0.5"}, {-1234.25, "-1234.25"}, {100, "100"}, {1.0 / 3, "0.333333333333333"},
               {1e20, "1e+20"}, {0.1 + 0.2, "0.3"}};
  for (const auto& c : cases) {
    x.Strings.clear();
    x.WriteDouble("d", c.value);
    EXPECT_EQ(x.Strings.value(0), QString("<d>%1</d>").arg(c.text)) << c.value;
  }
}

TEST(XmlWriter, DatesAndTimes) {
  TXMLStream x;
  TDateTime t = 0;
  ASSERT_TRUE(TryEncodeDateTimeParts(2021, 3, 7, 13, 45, 9, 0, t));
  x.WriteDate("d", t, false);
  x.WriteDate("d", 0.75, false);  // day 0: nothing
  x.WriteDate("d", 0.75, true);
  x.WriteIsoDateTimeEx("utc", t, false, TTimeKind::Utc);
  x.WriteIsoDateTimeEx("local", t, false, TTimeKind::Local);
  x.WriteIsoDateTimeEx("zero", 0, false, TTimeKind::Utc);
  x.WriteIsoDateTimeEx("zero", 0, true, TTimeKind::Utc);
  EXPECT_EQ(x.Strings, (QStringList{"<d>07.03.2021</d>", "<d>30.12.1899</d>", "<utc>2021-03-07T13:45:09.000Z</utc>",
                                    "<local>2021-03-07T13:45:09.000</local>",
                                    "<zero>1899-12-30T00:00:00.000Z</zero>"}));
}

TEST(XmlWriter, StringsAndData) {
  TXMLStream x;
  x.WriteStrings("lines", "", false);
  EXPECT_TRUE(x.Strings.isEmpty());
  x.WriteStrings("lines", "one\r\ntwo & three\r\n", false);
  EXPECT_EQ(x.Strings, (QStringList{"<lines>", "  <item>one</item>", "  <item>two &amp; three</item>", "</lines>"}));

  TXMLStream d;
  d.WriteData("script", "");
  EXPECT_TRUE(d.Strings.isEmpty());
  const QString script = "if a]]>b then <x> & y";
  d.WriteData("script", script);
  ASSERT_EQ(d.Strings.size(), 1);
  // A reader gets the text back exactly; the section never ends early.
  QXmlStreamReader r(d.Strings[0]);
  ASSERT_TRUE(r.readNextStartElement());
  // (XML readers normalise the CR LF around the text to LF.)
  EXPECT_EQ(r.readElementText(), QString("\n" + script + "\n"));
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
}

TEST(XmlWriter, SaveWithByteOrderMarkAndCrLf) {
  TXMLStream x;
  x.BeginDoc();
  x.BeginSection("r");
  x.WriteString("n", QString::fromUtf8("Zürich"), false);
  x.EndDoc();

  const QByteArray utf8 = x.ToBytes(QStringConverter::Utf8);
  EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF<?xml"));
  EXPECT_TRUE(utf8.endsWith("</r>\r\n"));
  EXPECT_TRUE(utf8.contains("Z\xC3\xBCrich"));
  EXPECT_TRUE(x.ToBytes(QStringConverter::Utf16LE).startsWith("\xFF\xFE"));
  EXPECT_TRUE(x.ToBytes(QStringConverter::Latin1).startsWith("<?xml"));
  x.WithBom = false;
  EXPECT_EQ(x.ToBytes(QStringConverter::Utf8), utf8.mid(3));
  x.WithBom = true;

  QTemporaryDir dir;
  const QString path = dir.filePath("out.xml");
  ASSERT_TRUE(x.SaveToFile(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), utf8);

  QString error;
  EXPECT_FALSE(x.SaveToFile(dir.filePath("missing/out.xml"), QStringConverter::Utf8, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
