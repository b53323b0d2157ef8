// The person and aircraft records of a competition: a pilot, the glider a
// contestant flies, and a pilot together with a glider (the pilot editors
// and the personal pilot list).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "competition/rp_db.h"

class TXMLStream;

class TGlider {
 public:
  bool PureGlider = true;
  QString ModelType;
  QString Registration;
  QString CompId;     // competition number
  QString CompClass;
  double Handicap = 0;

  // The "glider" element: modeltype, compid, registration, compclass,
  // handicap, pure_glider (0/1); empty texts write no element.
  void WriteXml(TXMLStream& strm) const;
};

class TPilot {
 public:
  TPilot() = default;
  virtual ~TPilot() = default;

  TRPRecordHeader Header;
  QString LastName;
  QString GivenName;
  QString Country;            // two-letter nationality code
  TDateTime BirthDate = 0;    // 0 none
  QString Picture;            // path of the picture file
  int64_t IgcRankingListId = 0;  // 0 none
  int64_t CivlId = 0;            // 0 none
  QString Email;
  QString Phone;

  // The "pilot" element: givenname, lastname, picture (the bare file name),
  // country, birthdate, IGCRankingListID, civl_id, email; empty texts and
  // day 0 write no element.
  void WriteXml(TXMLStream& strm) const;
};

// A pilot with the glider he flies; owns the glider.
class TPilotGlider : public TPilot {
 public:
  TPilotGlider() : Glider(std::make_unique<TGlider>()) {}

  std::unique_ptr<TGlider> Glider;
};

// The file name of a path made here ("/") or on Windows ("\").
QString BareFileName(const QString& path);
