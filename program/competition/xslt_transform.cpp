#include "competition/xslt_transform.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <cstdarg>
#include <memory>
#include <mutex>

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace {

// What every parse here may do: no network, no DTD loading, no entity
// substitution (so external entities are never read).
constexpr int SafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;
constexpr int UnsafeParseOptions = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_XINCLUDE;

xsltDocLoaderFunc GLibraryLoader = nullptr;

// Imports, includes and document(): local files only, parsed safely.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
  const QString url = QString::fromUtf8(reinterpret_cast<const char*>(uri));
  const qsizetype scheme = url.indexOf(QLatin1String("://"));
  if (scheme > 1 && !url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return nullptr;
  return GLibraryLoader(uri, dict, (options & ~UnsafeParseOptions) | XML_PARSE_NONET, ctxt, type);
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    exsltRegisterAll();
    xsltRegisterExtModuleFunction(reinterpret_cast<const xmlChar*>("node-set"),
                                  reinterpret_cast<const xmlChar*>("urn:schemas-microsoft-com:xslt"),
                                  xsltFunctionNodeSet);
    GLibraryLoader = xsltDocDefaultLoader;
    xsltSetLoaderFunc(SafeLoader);
  });
}

// Collects the libraries' messages for one call and restores their hooks.
class TErrorCollector {
 public:
  TErrorCollector() {
    xmlSetGenericErrorFunc(this, &TErrorCollector::Collect);
    xsltSetGenericErrorFunc(this, &TErrorCollector::Collect);
  }
  ~TErrorCollector() {
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xsltSetGenericErrorFunc(nullptr, nullptr);
  }
  TErrorCollector(const TErrorCollector&) = delete;
  TErrorCollector& operator=(const TErrorCollector&) = delete;

  static void Collect(void* self, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    static_cast<TErrorCollector*>(self)->Text += QString::fromUtf8(buf);
  }
  QString Text;
};

struct TDocFree {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct TSheetFree {
  void operator()(xsltStylesheetPtr sheet) const { xsltFreeStylesheet(sheet); }
};
struct TContextFree {
  void operator()(xsltTransformContextPtr ctxt) const { xsltFreeTransformContext(ctxt); }
};
struct TPrefsFree {
  void operator()(xsltSecurityPrefsPtr prefs) const { xsltFreeSecurityPrefs(prefs); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

TDoc ParseDocument(const QByteArray& bytes, const QByteArray& url) {
  return TDoc(xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), url.constData(), nullptr,
                            SafeParseOptions));
}

QString Trimmed(const QString& text) { return text.trimmed().replace(QLatin1Char('\n'), QLatin1String("; ")); }

}  // namespace

bool XsltTransform(const QByteArray& xml, const QString& stylesheetPath, QByteArray& output, QString& error) {
  InitOnce();
  output.clear();
  QFile sheetFile(stylesheetPath);
  if (!sheetFile.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1: %2").arg(stylesheetPath, sheetFile.errorString());
    return false;
  }
  const QByteArray sheetBytes = sheetFile.readAll();
  // Relative imports of a sheet on disk resolve against its own folder.
  const QByteArray sheetUrl = stylesheetPath.startsWith(QLatin1Char(':'))
                                  ? QByteArray("volantis-resource:/") + stylesheetPath.mid(2).toUtf8()
                                  : QUrl::fromLocalFile(stylesheetPath).toEncoded();

  TErrorCollector errors;
  const auto fail = [&](const QString& what) {
    error = errors.Text.isEmpty() ? what : Trimmed(errors.Text);
    return false;
  };
  TDoc sheetDoc = ParseDocument(sheetBytes, sheetUrl);
  if (!sheetDoc) return fail(QStringLiteral("The stylesheet is no XML document"));
  std::unique_ptr<xsltStylesheet, TSheetFree> sheet(xsltParseStylesheetDoc(sheetDoc.get()));
  if (!sheet) return fail(QStringLiteral("The stylesheet is no XSLT stylesheet"));
  sheetDoc.release();  // the stylesheet owns it now
  TDoc doc = ParseDocument(xml, QByteArray("volantis-results.xml"));
  if (!doc) return fail(QStringLiteral("The result document is no XML document"));

  std::unique_ptr<xsltSecurityPrefs, TPrefsFree> prefs(xsltNewSecurityPrefs());
  for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_WRITE_NETWORK,
                                    XSLT_SECPREF_READ_NETWORK})
    xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
  std::unique_ptr<xsltTransformContext, TContextFree> ctxt(xsltNewTransformContext(sheet.get(), doc.get()));
  if (!ctxt || xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get()) != 0) return fail(QStringLiteral("No transformation"));
  xsltSetTransformErrorFunc(ctxt.get(), &errors, &TErrorCollector::Collect);
  TDoc result(xsltApplyStylesheetUser(sheet.get(), doc.get(), nullptr, nullptr, nullptr, ctxt.get()));
  // A refused write or read is reported and skipped by the library; here
  // it fails the whole page, as every error of the sheet does (xsl:message
  // alone does not).
  if (!result || ctxt->state != XSLT_STATE_OK)
    return fail(QStringLiteral("The transformation failed"));
  xmlChar* bytes = nullptr;
  int size = 0;
  if (xsltSaveResultToString(&bytes, &size, result.get(), sheet.get()) != 0) return fail(QStringLiteral("No output"));
  if (bytes) {
    output = QByteArray(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);
  }
  return true;
}
