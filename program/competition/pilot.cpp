#include "competition/pilot.h"

#include "core/xml_writer.h"

QString BareFileName(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

void TGlider::WriteXml(TXMLStream& strm) const {
  strm.BeginSection(QStringLiteral("glider"));
  strm.WriteString(QStringLiteral("modeltype"), ModelType, false);
  strm.WriteString(QStringLiteral("compid"), CompId, false);
  strm.WriteString(QStringLiteral("registration"), Registration, false);
  strm.WriteString(QStringLiteral("compclass"), CompClass, false);
  strm.WriteDouble(QStringLiteral("handicap"), Handicap);
  strm.WriteBool(QStringLiteral("pure_glider"), PureGlider);
  strm.EndSection(false);
}

void TPilot::WriteXml(TXMLStream& strm) const {
  strm.BeginSection(QStringLiteral("pilot"));
  strm.WriteString(QStringLiteral("givenname"), GivenName, false);
  strm.WriteString(QStringLiteral("lastname"), LastName, false);
  strm.WriteString(QStringLiteral("picture"), BareFileName(Picture), false);
  strm.WriteString(QStringLiteral("country"), Country, false);
  strm.WriteDate(QStringLiteral("birthdate"), BirthDate, false);
  strm.WriteInteger(QStringLiteral("IGCRankingListID"), IgcRankingListId);
  strm.WriteInteger(QStringLiteral("civl_id"), CivlId);
  strm.WriteString(QStringLiteral("email"), Email, false);
  strm.EndSection(false);
}
