#pragma once
// The scoring-script interfaces as the competition model registers them, and
// the text of a new scoring script, for tests of the host seam.

#include <string>
#include <vector>

#include "pascalscript/interpreter.h"
#include "pascalscript/scoring_library.h"

namespace pascalscript::testing {

struct TypeDecl {
  const char* name;
  const char* decl;
};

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
  static const std::vector<std::string> lines = {
    "Program Scoring_Script_1;",
    "//Pilots[i] record element description",
    "// sstart    starttime written in results sets in seconds",
    "// sfinish   finishtime written in results sets in seconds (negative values - no finish)",
    "// sdis      distance shown in results in meters (negative values will be shown in parenthesis)",
    "// sspeed    speed shown in results in m/s (negative values will be shown in parenthesis)",
    "// points    points shown in results",
    "// pointString: string; a string representation of points for custom output",
    "// Hcap      handicap factor as declared in pilot setup",
    "// penalty   penalty points defined in Day performance dialog",
    "// start     start time of task (-1 if no start)",
    "// finish    finish time of task (-1 if no finish)",
    "// dis       flown distance",
    "// speed     speed of finished taks (-1 if no finish, takes into account task time)",
    "// tstart    start time of task with time (-1 if no start)",
    "// tfinish   finish time of task with time",
    "// tdis      flown distance in task time",
    "// tspeed    flown distance divided by task time",
    "// takeoff   takeoff time (-1 if no takeoff)",
    "// landing   landing time (-1 if no landing)",
    "// phototime outlanding time (-1 if no outlanding)",
    "// isHc      set to TRUE if not competing is used",
    "// FinishAlt altitude of task finish",
    "// DisToGoal distance between Task landing point and flight landing point",
    "// Tag       string value as defined in Day performace dialog",
    "// Leg,LegT  array of TLeg records; info about each leg, LegT for timeout calculation",
    "// Warning: String;  used to set up a user warning",
    "// CompID: String;  Competition ID",
    "// PilotTag: String; string value as defined in Pilot edit dialog",
    "// user_str1,user_str2,user_str3: String; user strings, which are stored also in the competition file",
    "// td1,td2,td3: Double; temporary variables",
    "// Markers: array of TMarker;",
    "// PotStarts: array of Integer;",
    "// Fixes: array of TFix;",
    "",
    "//TMarker=record; ",
    "// Tsec: Integer;",
    "// Msg: string;",
    "",
    "//TFix=record; ",
    "// Tsec: Integer;",
    "// AltQnh: Double;",
    "// AltQne: Double;",
    "// Gsp: Double;",
    "// DoT: Double;",
    "// Cur: Double;",
    "// Vol: Double;",
    "",
    "//TLeg = record; holding leg information",
    "// start,finish,d,crs Double; time in seconds, distance in meters, crs in radians",
    "// td1,td2,td3 Double; variables may be used as temporary variables",
    "",
    "//other variables",
    "//info1..info2    informational strings shown on results",
    "//DayTag    string value as defined in Day properties dialog",
    "//",
    "//Task = record; holding basic information about task",
    "// TotalDis: Double; task distance in meters",
    "// TaskTime: Integer; task time in second",
    "// NoStartBeforeTime: Integer; start time in second",
    "// Point: Array of TTaskPoint; description of task",
    "// ClassID: string; -> enums: (world, club, standard,",
    "//   13_5_meter, 15_meter, 18_meter, double_seater,",
    "//   open, hang_glider_flexible, hang_glider_rigid,",
    "//   paraglider, paraglider_open, paraglider_sport,",
    "//   paraglider_tandem, unknown)",
    "// ClassName: string;",
    "// TaskType: string; -> enums: (racing_task, assigned_areas_task, pilot_selected_task, distance_task)",
    "//TTaskPoint = record; holding basic information about taskpoint and leg",
    "// lon,lat: Double; ",
    "// d,crs: Double; distance, course to next point",
    "// td1,td2,td3 Double; variables may be used as temporary variables",
    "",
    "begin",
    "end.",
  };
  return lines;
}

// Lines joined as the host compiles them (CR LF).
inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace pascalscript::testing
