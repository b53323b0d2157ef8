#include "contests/contest_claim.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/glider_index.h"
#include "core/setting.h"
#include "flights/flight.h"

namespace {

QString Tr(const QString& text) { return QCoreApplication::translate("Claim", text.toUtf8().constData()); }

using TPairs = std::vector<std::pair<const char*, const char*>>;

const TPairs& OlcServers() {
  static const TPairs v{{"OLC - \"International\"", "gliding"}};
  return v;
}
const TPairs& HgPgServers() {
  static const TPairs v{{"HG/PG-OLC \"International\"", "gliding"}};
  return v;
}
const TPairs& DmstServers() {
  static const TPairs v{{"DMSt - \"Germany\"", "gliding"}};
  return v;
}

// The OLC-plus regions written together whenever one asked for is missing.
const std::vector<std::pair<const char*, TPairs>>& OlcRegionDefaults() {
  static const std::vector<std::pair<const char*, TPairs>> v{
      {"olc-ca-regions", {{"BC/AB", "aca"}, {"SK/MB", "skm"}, {"ON/QC", "onq"}, {"Maritimes", "mar"}, {"USA", "usa"}}},
      {"olc-au-regions",
       {{"Top 50", "a01"}, {"More than 200h solo", "a02"}, {"Less than 200h solo", "a04"}, {"Club - Twin seat", "a03"}}},
      {"olc-usa-regions",
       {{"Region 1 (CT/ME/MA/NH/RI/VT)", "u01"},
        {"Region 2 (NJ/NY-S/PA-E)", "u02"},
        {"Region 3 (NY-N/PA-W)", "u03"},
        {"Region 4 (DE/DC/MD/VA/WV)", "u04"},
        {"Region 5 (AL/FL/GA/MS/NC/SC/TN/PR/VI)", "u05"},
        {"Region 6 (IN/KY/MI/OH)", "u06"},
        {"Region 7 (IL/IA/MN/MO-E/ND/SD/WI)", "u07"},
        {"Region 8 (AK/ID/MT/OR/WA)", "u08"},
        {"Region 9 (AZ/CO/NM/UT/WY)", "u09"},
        {"Region 10 (AR/KS/LA/MO-W/NE/OK/TX)", "u10"},
        {"Region 11 (CA-N/GU/HI/NV)", "u11"},
        {"Region 12 (CA-S)", "u12"}}},
  };
  return v;
}

const QString kOlcKey = QStringLiteral("Olc2007");
const QString kHgPgKey = QStringLiteral("OlcHgPg2007");
const QString kDmstKey = QStringLiteral("Dmst2007");

bool ListExists(QSettings& store, const QString& key) { return store.contains(key + QStringLiteral("/size")); }

void WriteList(QSettings& store, const QString& key, const std::vector<std::pair<QString, QString>>& entries) {
  store.remove(key + QStringLiteral("/size"));
  store.beginWriteArray(key, static_cast<int>(entries.size()));
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    store.setArrayIndex(i);
    store.setValue(QStringLiteral("name"), entries[static_cast<size_t>(i)].first);
    store.setValue(QStringLiteral("code"), entries[static_cast<size_t>(i)].second);
  }
  store.endArray();
}

void WriteList(QSettings& store, const QString& key, const TPairs& entries) {
  std::vector<std::pair<QString, QString>> v;
  for (const auto& [n, c] : entries) v.emplace_back(QString::fromUtf8(n), QString::fromUtf8(c));
  WriteList(store, key, v);
}

void WriteCountries(QSettings& store, const QString& key) {
  std::vector<std::pair<QString, QString>> v;
  for (const TClaimCountry& c : ClaimCountries())
    v.emplace_back(u'"' + QString::fromUtf8(c.Name) + u'"', QString::fromUtf8(c.Code));
  WriteList(store, key, v);
}

QString Num2(int64_t v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

// The identification text: "first (second)", or whichever is present.
QString Identification(const TOptSubmit& c) {
  if (c.Identification.isEmpty()) return c.SecondIdentification;
  if (c.SecondIdentification.isEmpty()) return c.Identification;
  return c.Identification + QStringLiteral(" (") + c.SecondIdentification + u')';
}

QString Points(const QString& prefix, const TOptPts& points) {
  QString s;
  for (int i = 0; i < static_cast<int>(points.size()); ++i) s += ClaimPoint(prefix, i, points[static_cast<size_t>(i)]);
  return s;
}

QString CommonHead(const TOptSubmit& c) {
  return QStringLiteral("&igcfn=") + ClaimEncode(QFileInfo(c.IgcFilePath).completeBaseName()) +
         QStringLiteral("&sta=") + ClaimEncode(c.TakeOffPlace) + QStringLiteral("&ft=") +
         QString::number(ClaimDayNumber(c.FlightDate)) + QStringLiteral("&gid=") + ClaimEncode(Identification(c)) +
         QStringLiteral("&flugzeug=") + (c.SingleSeat ? u'1' : u'2') + QStringLiteral("&klasse=") +
         QString::number(c.Class) + QStringLiteral("&t0=") + ClaimEncode(ClaimTime(c.TakeOffTime));
}

QString Times(const TOptSubmit& c) {
  return QStringLiteral("&fstart=") + ClaimEncode(ClaimTime(c.StartTime)) + QStringLiteral("&ffinish=") +
         ClaimEncode(ClaimTime(c.FinishTime)) + QStringLiteral("&fbstart=") + ClaimEncode(ClaimTime(c.BStartTime)) +
         QStringLiteral("&fbfinish=") + ClaimEncode(ClaimTime(c.BFinishTime));
}

QString CoPilotLine(const TOptSubmit& c) {
  return c.CoPilotLine.isEmpty() ? QString() : QStringLiteral("&cpilot=") + ClaimEncode(c.CoPilotLine);
}

QString RouteEnd(const TOpt& r) {
  return QStringLiteral("&s") + QString::number(static_cast<int>(r.Points.size()) - 1) + u'=' +
         ClaimEncode(ClaimTime(r.EndTime));
}

// The log as one text, each line ended by CR LF.
QString LogText(const TFlight& flight) {
  QString text;
  for (const QString& line : flight.Lines()) text += line + QStringLiteral("\r\n");
  return text;
}

const QString kSoftware = QStringLiteral("&software=Volantis_10.76");

}  // namespace

QString ClaimEncode(const QString& text) {
  QString out;
  out.reserve(text.size() * 3);
  for (QChar ch : text) {
    const char16_t c = ch.unicode();
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
      out += ch;
    else
      out += u'%' + QStringLiteral("%1").arg(static_cast<unsigned>(c), 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

QString ClaimTime(int32_t seconds) {
  const int64_t a = std::llabs(static_cast<int64_t>(seconds));
  return (seconds < 0 ? QStringLiteral("-") : QString()) + Num2(a / 3600, 2) + u':' + Num2(a / 60 % 60, 2) + u':' +
         Num2(a % 60, 2);
}

QString ClaimDate(double date) {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(date))).toString(QStringLiteral("dd.MM.yy"));
}

int64_t ClaimDayNumber(double date) { return static_cast<int64_t>(std::llround(date)) + 109205; }

QString ClaimPoint(const QString& prefix, int index, const TOptPt& point) {
  const QString p = prefix + QString::number(index);
  const auto part = [&p](double rad, const char* hemi, QChar pos, QChar neg, int degWidth) -> QString {
    const int64_t m = std::llround(rad * 57.295779513082320877 * 60000);
    const int64_t a = std::llabs(m);
    const QString h = QString::fromLatin1(hemi);
    return p + h + QStringLiteral("h=") + (m > 0 ? pos : neg) + p + h + QStringLiteral("g=") + Num2(a / 60000, degWidth) +
           p + h + QStringLiteral("m=") + Num2(a % 60000 / 1000, 2) + p + h + QStringLiteral("md=") + Num2(a % 1000, 3);
  };
  return part(point.lat, "b", u'N', u'S', 2) + part(point.lon, "l", u'E', u'W', 3);
}

QString GetClaimQuery(const TOpt& r, const TOptSubmit& c, const QString& gliderIndexPath) {
  TGliderIndexMatch match;
  FindGliderIndex(c.GliderType, match, 100, gliderIndexPath);
  const QString name = QStringLiteral("OLCvnolc=") + ClaimEncode(c.PilotFirstName) + QStringLiteral("&na=") +
                       ClaimEncode(c.PilotSurname) + QStringLiteral("&geb=") + ClaimEncode(ClaimDate(c.PilotBirthDate));
  const QString coPilot = QStringLiteral("&bvn=") + ClaimEncode(c.CoPilotFirstName) + QStringLiteral("&bna=") +
                          ClaimEncode(c.CoPilotSurname) + QStringLiteral("&bgeb=") +
                          ClaimEncode(ClaimDate(c.CoPilotBirthDate));
  const QString igty = QStringLiteral("&igty=") + ClaimEncode(match.Name);
  const auto* dmst = dynamic_cast<const TOptDMST*>(&r);
  if (!dmst) {
    QString q = name + igty + QStringLiteral("&gty=") + ClaimEncode(c.GliderType) + CommonHead(c) +
                QStringLiteral("&s0=") + ClaimEncode(ClaimTime(r.StartTime)) + Times(c);
    if (!c.CoPilotFirstName.isEmpty() && !c.CoPilotSurname.isEmpty()) q += coPilot;
    q += Points(QStringLiteral("&w"), r.Points) + RouteEnd(r) + QStringLiteral("&ligcfn=") +
         ClaimEncode(c.IgcFilePath) + kSoftware + CoPilotLine(c);
    return q;
  }
  QString q = name + coPilot + igty + CommonHead(c) + Times(c);
  if (const TOptOLCsix* hidden = r.Group ? r.Group->Hidden() : nullptr)
    q += QStringLiteral("&s0=") + ClaimEncode(ClaimTime(hidden->StartTime)) + Points(QStringLiteral("&w"), hidden->Points) +
         RouteEnd(*hidden);
  q += QStringLiteral("&des0=") + ClaimEncode(ClaimTime(r.StartTime)) + Points(QStringLiteral("&dew"), r.Points) +
       QStringLiteral("&des4=") + ClaimEncode(ClaimTime(r.EndTime)) + kSoftware + CoPilotLine(c);
  if (r.Kind() == TOptKind::DMSTtriangleFAI) q += QStringLiteral("&dedepend=ok");
  if (r.Kind() == TOptKind::DMSTdeclared) q += QStringLiteral("&wiededek=wiedekok");
  return q;
}

QString CommaText(const QStringList& entries) {
  QStringList out;
  for (const QString& e : entries) {
    const bool quote = e.isEmpty() ? false : std::any_of(e.begin(), e.end(), [](QChar c) {
      return c.unicode() <= u' ' || c == u',' || c == u'"';
    });
    out << (quote ? u'"' + QString(e).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : e);
  }
  return out.join(u',');
}

QString ClaimDisplayName(const QString& valueName) {
  const qsizetype q = valueName.indexOf(u'"');
  // A plain name (the region lists) shows as it is.
  if (q < 0) return valueName;
  QString inner;
  for (qsizetype i = q + 1; i < valueName.size(); ++i) {
    if (valueName[i] == u'"') {
      if (i + 1 < valueName.size() && valueName[i + 1] == u'"') {
        inner += u'"';
        ++i;
        continue;
      }
      break;
    }
    inner += valueName[i];
  }
  return valueName.left(q) + Tr(inner);
}

const std::vector<TClaimCountry>& ClaimCountries() {
  static const std::vector<TClaimCountry> v{
    {"Unknown", ""},
    {"Afghanistan", "AF"},
    {"Albania", "AL"},
    {"Algeria", "DZ"},
    {"American", "AS"},
    {"Andorra", "AD"},
    {"Angola", "AO"},
    {"Anguilla", "AI"},
    {"Antartica", "AQ"},
    {"Antigua and Barbuda", "AG"},
    {"Argentina", "AR"},
    {"Armenia", "AM"},
    {"Aruba", "AW"},
    {"Ascension Island", "AC"},
    {"Australia", "AU"},
    {"Austria", "AT"},
    {"Azerbaijan", "AZ"},
    {"Bahamas", "BS"},
    {"Bahrain", "BH"},
    {"Bangladesh", "BD"},
    {"Barbados", "BB"},
    {"Belarus", "BY"},
    {"Belgium", "BE"},
    {"Belize", "BZ"},
    {"Benin", "BJ"},
    {"Bermuda", "BM"},
    {"Bhutan", "BT"},
    {"Bolivia", "BO"},
    {"Bosnia and Herzegovina", "BA"},
    {"Botswana", "BW"},
    {"Bouvet Island", "BV"},
    {"Brazil", "BR"},
    {"British Indian Ocean Territory", "IO"},
    {"Brunei Darussalam", "BN"},
    {"Bulgaria", "BG"},
    {"Burkina Faso", "BF"},
    {"Burundi", "BI"},
    {"Cambodia", "KH"},
    {"Cameroon", "CM"},
    {"Canada", "CA"},
    {"Cap Verde", "CV"},
    {"Cayman Islands", "KY"},
    {"Central African Republic", "CF"},
    {"Chad", "TD"},
    {"Chile", "CL"},
    {"China", "CN"},
    {"Christmas Island", "CX"},
    {"Cocos (Keeling) Islands", "CC"},
    {"Colombia", "CO"},
    {"Comoros", "KM"},
    {"Congo Democratic Peoples Republic", "CD"},
    {"Congo Republic of", "CG"},
    {"Cook Islands", "CK"},
    {"Costa Rica", "CR"},
    {"Cote dIvoire", "CI"},
    {"Croatia", "HR"},
    {"Cuba", "CU"},
    {"Cyprus", "CY"},
    {"Czech Republic", "CZ"},
    {"Denmark", "DK"},
    {"Djibouti", "DJ"},
    {"Dominica", "DM"},
    {"Dominican Republic", "DO"},
    {"East Timor", "TP"},
    {"Ecuador", "EC"},
    {"Egypt", "EG"},
    {"El Salvador", "SV"},
    {"Equatorial Guinea", "GQ"},
    {"Eritrea", "ER"},
    {"Estonia", "EE"},
    {"Ethiopia", "ET"},
    {"Falkland Islands (Malvina)", "FK"},
    {"Faroe Islands", "FO"},
    {"Fiji", "FJ"},
    {"Finland", "FI"},
    {"France", "FR"},
    {"French Guiana", "GF"},
    {"French Polynesia", "PF"},
    {"French Southern Territories", "TF"},
    {"Gabon", "GA"},
    {"Gambia", "GM"},
    {"Georgia", "GE"},
    {"Germany", "DE"},
    {"Ghana", "GH"},
    {"Gibraltar", "GI"},
    {"Greece", "GR"},
    {"Greenland", "GL"},
    {"Grenada", "GD"},
    {"Guadeloupe", "GP"},
    {"Guam", "GU"},
    {"Guatemala", "GT"},
    {"Guernsey", "GG"},
    {"Guinea", "GN"},
    {"Guinea Bissau", "GW"},
    {"Guyana", "GY"},
    {"Haiti", "HT"},
    {"Heard and McDonald Islands", "HM"},
    {"Holy See (City Vatican State)", "VA"},
    {"Honduras", "HN"},
    {"Hong Kong", "HK"},
    {"Hungary", "HU"},
    {"Iceland", "IS"},
    {"India", "IN"},
    {"Indonesia", "ID"},
    {"Iran (Islamic Republic of)", "IR"},
    {"Iraq", "IQ"},
    {"Ireland", "IE"},
    {"Isle of Man", "IM"},
    {"Israel", "IL"},
    {"Italy", "IT"},
    {"Jamaica", "JM"},
    {"Japan", "JP"},
    {"Jersey", "JE"},
    {"Jordan", "JO"},
    {"Kazakhstan", "KZ"},
    {"Kenya", "KE"},
    {"Kiribati", "KI"},
    {"Korea Democratic Peoples Republic", "KP"},
    {"Korea Republic of", "KR"},
    {"Kuwait", "KW"},
    {"Kyrgyzstan", "KG"},
    {"Lao Peoples Democratic Republic", "LA"},
    {"Latvia", "LV"},
    {"Lebanon", "LB"},
    {"Lesotho", "LS"},
    {"Liberia", "LR"},
    {"Libyan Arab Jamahiriya", "LY"},
    {"Liechtenstein", "LI"},
    {"Lithuania", "LT"},
    {"Luxembourg", "LU"},
    {"Macau", "MO"},
    {"Macedonia", "MK"},
    {"Madagascar", "MG"},
    {"Malawi", "MW"},
    {"Malaysia", "MY"},
    {"Maldives", "MV"},
    {"Mali", "ML"},
    {"Malta", "MT"},
    {"Marshall Islands", "MH"},
    {"Martinique", "MQ"},
    {"Mauritania", "MR"},
    {"Mauritius", "MU"},
    {"Mayotte", "YT"},
    {"Mexico", "MX"},
    {"Micronesia, Federal State of", "FM"},
    {"Moldova Republic of", "MD"},
    {"Monaco", "MC"},
    {"Mongolia", "MN"},
    {"Montserrat", "MS"},
    {"Morocco", "MA"},
    {"Mozambique", "MZ"},
    {"Myanmar", "MM"},
    {"Namibia", "NA"},
    {"Nauru", "NR"},
    {"Nepal", "NP"},
    {"Netherlands", "NL"},
    {"Netherlands Antilles", "AN"},
    {"New Caledonia", "NC"},
    {"New Zealand", "NZ"},
    {"Nicaragua", "NI"},
    {"Niger", "NE"},
    {"Nigeria", "NG"},
    {"Niue", "NU"},
    {"Norfolk Island", "NF"},
    {"Northern Mariana Islands", "MP"},
    {"Norway", "NO"},
    {"Oman", "OM"},
    {"Pakistan", "PK"},
    {"Palau", "PW"},
    {"Palestinian Territories", "PS"},
    {"Panama", "PA"},
    {"Papua New Guinea", "PG"},
    {"Paraguay", "PY"},
    {"Peru", "PE"},
    {"Philippines", "PH"},
    {"Pitcairn Island", "PN"},
    {"Poland", "PL"},
    {"Portugal", "PT"},
    {"Puerto Rico", "PR"},
    {"Qatar", "QA"},
    {"Reunion Island", "RE"},
    {"Romania", "RO"},
    {"Russian Federation", "RU"},
    {"Rwanda", "RW"},
    {"Saint Kitts and Nevis", "KN"},
    {"Saint Lucia", "LC"},
    {"Saint Vincent and the Grenadines", "VC"},
    {"San Marino", "SM"},
    {"Sao Tome and Principe", "ST"},
    {"Saudi Arabia", "SA"},
    {"Senegal", "SN"},
    {"Seychelles", "SC"},
    {"Sierra Leone", "SL"},
    {"Singapore", "SG"},
    {"Slovak Republic", "SK"},
    {"Slovenia", "SI"},
    {"Solomon Islands", "SB"},
    {"Somalia", "SO"},
    {"South Africa", "ZA"},
    {"South Georgia and the South Sandwich Islands", "GS"},
    {"Spain", "ES"},
    {"Sri Lanka", "LK"},
    {"St.Helena", "SH"},
    {"St.Pierre and Miquelon", "PM"},
    {"Sudan", "SD"},
    {"Suriname", "SR"},
    {"Svalbard and Jan Mayen Islands", "SJ"},
    {"Swaziland", "SZ"},
    {"Sweden", "SE"},
    {"Switzerland", "CH"},
    {"Syrian Arab Republic", "SY"},
    {"Taiwan", "TW"},
    {"Tajikistan", "TJ"},
    {"Tanzania", "TZ"},
    {"Thailand", "TH"},
    {"Togo", "TG"},
    {"Tokelau", "TK"},
    {"Tonga", "TO"},
    {"Trinidad and Tobago", "TT"},
    {"Tunisia", "TN"},
    {"Turkey", "TR"},
    {"Turkmenistan", "TM"},
    {"Turks and Ciacos Islands", "TC"},
    {"Tuvalu", "TV"},
    {"Uganda", "UG"},
    {"Ukraine", "UA"},
    {"United Arab Emirates", "AE"},
    {"United Kingdom", "UK"},
    {"Uruguay", "UY"},
    {"US Minor Outlying Islands", "UM"},
    {"USA", "US"},
    {"Uzbekistan", "UZ"},
    {"Vanuatu", "VU"},
    {"Venezuela", "VE"},
    {"Vietnam", "VN"},
    {"Virgin Islands (British)", "VG"},
    {"Virgin Islands (USA)", "VI"},
    {"Wallis and Futuna Islands", "WF"},
    {"Western Sahara", "EH"},
    {"Western Samoa", "WS"},
    {"Yemen", "YE"},
    {"Yugoslavia", "YU"},
    {"Zaire", "ZR"},
    {"Zambia", "ZM"},
    {"Zimbabwe", "ZW"},
  };
  return v;
}

QString TOptGroupClaim::GetServer() const {
  switch (FGroup.Kind()) {
    case TOptGroupKind::OLCplus: return FSettings.OlcDefContest;
    case TOptGroupKind::OLCHGPG: return FSettings.HgPgDefContest;
    case TOptGroupKind::DMST: return FSettings.DmstDefContest;
    default: return {};
  }
}

void TOptGroupClaim::SetServer(const QString& server) {
  switch (FGroup.Kind()) {
    case TOptGroupKind::OLCplus: FSettings.OlcDefContest = server; break;
    case TOptGroupKind::OLCHGPG: FSettings.HgPgDefContest = server; break;
    case TOptGroupKind::DMST: FSettings.DmstDefContest = server; break;
    default: break;
  }
}

QString TOptGroupClaim::GetRegion() const {
  switch (FGroup.Kind()) {
    case TOptGroupKind::OLCplus: return FSettings.OlcDefRegion;
    case TOptGroupKind::OLCHGPG: return FSettings.HgPgDefRegion;
    default: return {};
  }
}

void TOptGroupClaim::SetRegion(const QString& region) {
  switch (FGroup.Kind()) {
    case TOptGroupKind::OLCplus: FSettings.OlcDefRegion = region; break;
    case TOptGroupKind::OLCHGPG: FSettings.HgPgDefRegion = region; break;
    default: break;
  }
}

QStringList TOptGroupClaim::ReadList(const QString& key, QStringList& codes, bool writeDefaults) {
  if (writeDefaults && !ListExists(FStore, key)) {
    if (key == kOlcKey) WriteList(FStore, key, OlcServers());
    else if (key == kHgPgKey) WriteList(FStore, key, HgPgServers());
    else if (key == kDmstKey) WriteList(FStore, key, DmstServers());
    else if (key == kHgPgKey + QStringLiteral("/regions")) WriteCountries(FStore, key);
    else if (key.startsWith(kOlcKey + u'/'))
      for (const auto& [name, entries] : OlcRegionDefaults())
        WriteList(FStore, kOlcKey + u'/' + QString::fromUtf8(name), entries);
  }
  codes.clear();
  QStringList names;
  if (!ListExists(FStore, key)) return names;
  const int n = FStore.beginReadArray(key);
  for (int i = 0; i < n; ++i) {
    FStore.setArrayIndex(i);
    names << ClaimDisplayName(FStore.value(QStringLiteral("name")).toString());
    codes << FStore.value(QStringLiteral("code")).toString();
  }
  FStore.endArray();
  return names;
}

QString TOptGroupClaim::GetServerList() {
  switch (FGroup.Kind()) {
    case TOptGroupKind::OLCplus: return CommaText(ReadList(kOlcKey, ServerCodes, true));
    case TOptGroupKind::OLCHGPG: return CommaText(ReadList(kHgPgKey, ServerCodes, true));
    case TOptGroupKind::DMST: return CommaText(ReadList(kDmstKey, ServerCodes, true));
    default: ServerCodes.clear(); return {};
  }
}

QString TOptGroupClaim::GetRegionList(int serverIndex) {
  switch (FGroup.Kind()) {
    case TOptGroupKind::OLCplus:
      RegionCodes.clear();
      if (serverIndex < 0 || serverIndex >= ServerCodes.size()) return {};
      return CommaText(ReadList(kOlcKey + u'/' + ServerCodes[serverIndex] + QStringLiteral("-regions"), RegionCodes, true));
    case TOptGroupKind::OLCHGPG:
      return CommaText(ReadList(kHgPgKey + QStringLiteral("/regions"), RegionCodes, true));
    default:
      RegionCodes.clear();
      return {};
  }
}

TClaimUrl TOptGroupClaim::BuildClaimUrl(const TOptSubmit& claim, int serverIndex, const TFlight& flight, int regionIndex,
                                        bool withClaim, const TContestSettings& contest,
                                        const QString& gliderIndexPath) const {
  TClaimUrl url;
  const bool dmst = FGroup.Kind() == TOptGroupKind::DMST;
  if (serverIndex >= 0 && serverIndex < ServerCodes.size())
    url.ServerCode = ServerCodes[serverIndex];
  else
    url.ServerCode = dmst ? QStringLiteral("olc-d") : QStringLiteral("olc-i");
  if (!withClaim) return url;
  const TOpt* result = FGroup.GetItem(FGroup.GetSelectedIndex(contest));
  if (!result) return url;
  url.ClaimText = GetClaimQuery(*result, claim, gliderIndexPath);
  if (!dmst && regionIndex >= 0 && regionIndex < RegionCodes.size())
    url.ClaimText += QStringLiteral("&region=") + RegionCodes[regionIndex];
  // The log text is encoded: raw, its "&" and "=" would add query parameters.
  url.ClaimText += QStringLiteral("&olcdirect=true&IGCigcIGC=") + ClaimEncode(LogText(flight));
  return url;
}
