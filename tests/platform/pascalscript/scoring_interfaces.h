/*
 * Declares what a scoring script can see: two unit handlers, one for day scripts and one for total
 * scripts, each of which registers the scoring library routines, record types and global
 * variables. Both handlers act only on the SYSTEM unit. The type texts are held in function-local
 * static vectors that are built on first call and passed to Registrar::addType in list order. The
 * file also supplies the starting text of a new scoring script, which is a fixed program header
 * followed by the template body lines, and a helper that joins lines with CR LF.
 */
#pragma once
// The scoring-script interfaces as the competition model registers them, and
// the text of a new scoring script, for tests of the host seam.

#include <string>
#include <vector>

#include "pascalscript/interpreter.h"
#include "pascalscript/scoring_library.h"
// The program's own template, header-only.
#include "../../../program/competition/new_script_template.h"

namespace pascalscript::testing {

struct TypeDecl {
  const char* name;
  const char* decl;
};

// Day-script record and array types as name and declaration text, built once on first call. Each
// entry names only types listed before it: TTask uses TTaskPoint, TPilot uses TLeg, TMarker and
// TFix, and TPilots uses TPilot.
inline const std::vector<TypeDecl>& dayTypes() {
  static const std::vector<TypeDecl> t = {
      {"TTaskPoint", "record lon,lat,d,crs: Double;td1,td2,td3: Double;end;"},
      {"TTask",
       "record TotalDis: Double;TaskTime: Integer;NoStartBeforeTime: Integer;Point: Array of TTaskPoint;"
       "AbsentPilots: Integer;TaskDeadline: Integer;DistLaunchToESS: Double;StoppedTime: Integer;"
       "AvailableTaskPoints: Double;ClassID: string;ClassName: string;TaskType: string;end;"},
      {"TLeg", "record Start,Finish,d,crs,disToTp: Double;td1,td2: Double;end;"},
      {"TMarker", "record Tsec: Integer;Msg: string;end;"},
      {"TFix",
       "record Tsec: Integer;AltQnh: Double;AltQne: Double;Gsp: Double;DoT: Double;Cur: Double;Vol: Double;"
       "Enl: Double;Mop: Double;EngineOn: Boolean;end;"},
      {"TPilot",
       "record sStart,sFinish,sDis,sSpeed,Points: Double;Hcap,Penalty,Start,Finish,Dis,Speed: Double;"
       "tStart,tFinish,tDis,tSpeed: Double;Takeoff,Landing,Phototime: Double;erentid: Integer;isHc: Boolean;"
       "Tag: String;PointString: String;Leg: Array of TLeg;LegT: Array of TLeg;DisToGoal: Double;"
       "FinishAlt: Double;Warning: String;CompID: String;PilotTag: String;user_str1,user_str2,user_str3: String;"
       "td1,td2,td3: Double;lc: Double;SpeedStart,SpeedFinish,SpeedDis: Double;"
       "tSpeedStart,tSpeedFinish,tSpeedDis: Double;sSpeedStart,sSpeedFinish,sSpeedDis: Double;"
       "LeadPoints: Double;LeadPointsString: string;StopAlt,tlc,tPhototime: Double;Markers: array of TMarker;"
       "PotStarts: array of Integer;Fixes: array of TFix;SoaringBegin: Integer;SoaringEnd: Integer;"
       "HasCur: Boolean;HasVol: Boolean;HasEnl: Boolean;HasMop: Boolean;end;"},
      {"TPilots", "array of TPilot"},
      {"TNominalParams",
       "record NominalLaunch: Double;NominalDistance: Double;MinimumDistance: Double;NominalGoal: Double;"
       "NominalTime: Integer;ScoreBackTime: Integer;FTV_Factor: Double;ScriptSHA256: String;end;"},
  };
  return t;
}

// The total script has its own TPilot, with per-day arrays in place of the day fields, and TPilots
// again follows it.
inline const std::vector<TypeDecl>& totalTypes() {
  static const std::vector<TypeDecl> t = {
      {"TPilot",
       "record Total: Double;TotalString: string;DayPts: array of Double;DayPtsStr: array of string;"
       "DayRank: array of Integer;DayPerf: array of Double;DayPtsDiscarded: array of Double;"
       "DayPtsDiscardedStr: array of string;DayLeadPts: array of Double;DayLeadPtsStr: array of string;"
       "DayPenalty: array of Double;CompID: string;end;"},
      {"TPilots", "array of TPilot"},
  };
  return t;
}

// The day script interface, in the order the competition model registers it.
inline void registerDayInterface(Registrar& r, MessagePrompt prompt = nullptr) {
  // Only the SYSTEM unit gets the interface; for any other unit the handler adds nothing. The
  // scoring functions are registered before the types and variables.
  if (r.unit() != "SYSTEM") return;
  registerScoringFunctions(r, std::move(prompt));
  for (const TypeDecl& t : dayTypes()) r.addType(t.name, t.decl);
  for (const char* v : {"info1", "info2", "info3", "info4", "DayTag"}) r.addVariable(v, "string");
  r.addVariable("Pilots", "TPilots");
  r.addVariable("Task", "TTask");
  r.addVariable("NominalParams", "TNominalParams");
}

// The total script interface.
inline void registerTotalInterface(Registrar& r, MessagePrompt prompt = nullptr) {
  if (r.unit() != "SYSTEM") return;
  registerScoringFunctions(r, std::move(prompt));
  for (const TypeDecl& t : totalTypes()) r.addType(t.name, t.decl);
  r.addVariable("Pilots", "TPilots");
  r.addVariable("AvailableTaskPoints", "array of Double");
  r.addVariable("FTVFactor", "Double");
}

// Lines of the text a new scoring script starts with.
inline const std::vector<std::string>& newScriptTemplate() {
  // Built once by an immediately invoked lambda: the fixed header line comes first, then each line
  // of kNewScriptBody in order.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> all{"Program Scoring_Script_1;"};
    for (const char* line : kNewScriptBody) all.emplace_back(line);
    return all;
  }();
  return lines;
}

// Lines joined as the host compiles them (CR LF).
inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  // Every line ends in CR LF, the last one included, and an empty vector gives an empty string.
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace pascalscript::testing
