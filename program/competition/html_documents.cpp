// The result pages: the day or class XML turned into HTML by stylesheets.
// The XML never touches the disk: it is handed to the transformation in
// memory, so nothing is left behind in the (often published) competition
// folder whatever fails.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/result_pages.h"
#include "competition/xslt_transform.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/xml_writer.h"

// The shipped stylesheets and logo are built into this static library.
static void InitContestSchemes() { Q_INIT_RESOURCE(contest_schemes); }

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Contest", text); }

const QString LogoName = QStringLiteral("qz-logo16.gif");

QString& ShippedFolder() {
  static QString folder;
  return folder;
}

QString ExistingIn(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return {};
  const QString path = JoinPlainFileName(folder, name);
  return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString ShippedSchemesFolder() {
  static const bool init = (InitContestSchemes(), true);
  (void)init;
  return ShippedFolder().isEmpty() ? QStringLiteral(":/contest") : ShippedFolder();
}

bool WritePage(const QString& fileName, const QByteArray& bytes, QString& error) {
  QSaveFile file(fileName);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && CommitWhole(file)) return true;
  error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
  return false;
}

// One page: the sheet found for it turns the XML into the file.
bool TransformToPage(const QByteArray& xml, const QString& sheetName, const QString& competitionFolder,
                     const QString& fileName, QString& error) {
  const QString sheet = FindContestScheme(sheetName, competitionFolder);
  if (sheet.isEmpty()) {
    error = Tr("Stylesheet %1 not found").arg(sheetName);
    return false;
  }
  QByteArray html;
  if (!XsltTransform(xml, sheet, html, error)) {
    error = sheetName + QStringLiteral(": ") + error;
    return false;
  }
  return WritePage(fileName, html, error);
}

// The name with its extension replaced by suffix ("_tot.htm").
QString WithSuffix(const QString& fileName, const QString& suffix) {
  const QFileInfo info(fileName);
  const QString base = info.completeBaseName();
  return info.dir().filePath((base.isEmpty() ? info.fileName() : base) + suffix);
}

}  // namespace

void SetShippedContestSchemes(const QString& folder) { ShippedFolder() = folder; }

QString FindContestScheme(const QString& name, const QString& competitionFolder) {
  for (const QString& folder : {competitionFolder, GetContestDir(), ShippedSchemesFolder()})
    if (const QString path = ExistingIn(folder, name); !path.isEmpty()) return path;
  return {};
}

void CopyResultLogo(const QString& pageFolder) {
  if (QFileInfo::exists(JoinPlainFileName(pageFolder, LogoName))) return;
  const QString logo = FindContestScheme(LogoName, QString());
  if (logo.isEmpty()) return;
  const QString target = JoinPlainFileName(pageFolder, LogoName);
  if (!QFile::copy(logo, target)) {
    WriteLog(QStringLiteral("rp2.log"), QStringLiteral("Cannot copy the logo to ") + pageFolder);
    return;
  }
  // A copy of a built-in file comes read-only.
  QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
}

void TellHtmlExportError(const QString& message) {
  static bool show = true;
  QString text = Tr("An error has occured, when saving contest to HTML document.\rError code was (%s).");
  text.replace(QLatin1String("%s"), message);
  PromptAskDontShow(TPromptKind::Error, text, pbOk, mrOk, show);
}

bool TContestDay::SaveToHtml(const QString& fileName) const {
  const QString pageFolder = QFileInfo(fileName).absolutePath();
  const QString folder = FClass ? FClass->CompetitionFolder(pageFolder) : pageFolder;
  CopyResultLogo(pageFolder);
  TXMLStream strm;
  strm.WithBom = false;
  strm.BeginDoc();
  WriteXml(strm, -1, folder, false);
  strm.EndDoc();
  const QByteArray xml = strm.ToBytes();
  const struct {
    const char* sheet;
    QString file;
  } pages[] = {{"daily.xsl", fileName},
               {"total.xsl", WithSuffix(fileName, QStringLiteral("_tot.htm"))},
               {"task.xsl", WithSuffix(fileName, QStringLiteral("_tsk.htm"))}};
  for (const auto& page : pages) {
    QString error;
    if (!TransformToPage(xml, QLatin1String(page.sheet), folder, page.file, error)) {
      TellHtmlExportError(error);
      return false;
    }
  }
  return true;
}

bool TContest::SaveToHtml(const QString& fileName) {
  const QString pageFolder = QFileInfo(fileName).absolutePath();
  const QString folder = CompetitionFolder(pageFolder);
  CopyResultLogo(pageFolder);
  if (FindContestScheme(QStringLiteral("ttotal.xsl"), folder).isEmpty()) return false;
  TXMLStream strm;
  strm.WithBom = false;
  strm.BeginDoc();
  WriteXml(strm, folder);
  strm.EndDoc();
  QString error;
  if (!TransformToPage(strm.ToBytes(), QStringLiteral("ttotal.xsl"), folder, fileName, error)) {
    TellHtmlExportError(error);
    return false;
  }
  return true;
}

// --- The window's export commands

QStringList ResultExportFilters(bool wholeClass) {
  QStringList filters{Tr("HTML pages (*.htm *.html)"), Tr("XML document (*.xml)")};
  if (wholeClass) filters << Tr("Competition text (*.txt)");
  return filters;
}

TResultForm ResultFormOfFilter(int index, bool wholeClass) {
  if (index == 1) return TResultForm::Xml;
  if (index == 2 && wholeClass) return TResultForm::LegacyText;
  return TResultForm::Html;
}

QString ResultExportName(const QString& chosen, TResultForm form) {
  if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty()) return chosen;
  switch (form) {
    case TResultForm::Xml: return chosen + QStringLiteral(".xml");
    case TResultForm::LegacyText: return chosen + QStringLiteral(".txt");
    default: return chosen + QStringLiteral(".htm");
  }
}

bool ExportDayResults(const TContestDay& day, const QString& fileName, TResultForm form, QString& error) {
  if (form == TResultForm::Xml) {
    const TContest* c = day.GetClass();
    const QString folder = QFileInfo(fileName).absolutePath();
    return day.SaveToXml(fileName, c ? c->CompetitionFolder(folder) : folder, &error);
  }
  error.clear();  // a failed page was told already
  return day.SaveToHtml(fileName);
}

bool ExportClassResults(TContest& contest, const QString& fileName, TResultForm form, QString& error) {
  switch (form) {
    case TResultForm::Xml:
      return contest.SaveToXml(fileName, contest.CompetitionFolder(QFileInfo(fileName).absolutePath()), &error);
    case TResultForm::LegacyText:
      try {
        contest.SaveToFile(fileName);
        return true;
      } catch (const EAppError& e) {
        error = e.Message();
        return false;
      }
    default: {
      const QString folder = contest.CompetitionFolder(QFileInfo(fileName).absolutePath());
      if (FindContestScheme(QStringLiteral("ttotal.xsl"), folder).isEmpty()) {
        error = Tr("Stylesheet %1 not found").arg(QStringLiteral("ttotal.xsl"));
        return false;
      }
      error.clear();  // a failed page was told already
      return contest.SaveToHtml(fileName);
    }
  }
}
