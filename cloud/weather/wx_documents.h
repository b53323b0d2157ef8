// Readers of the weather services' small documents: updates.json (the time
// of the latest forecast run per region) and regions.json (TopMeteo's
// regions with their bounding boxes). A forecast time stamp is a text
// "YYYYMMDDHH" or the same digits as a JSON integer.
#pragma once

#include <yajl/yajl_tree.h>

#include <map>
#include <string>

#include "core/containers.h"
#include "core/cstring.h"

namespace cloud {

// Region code to time-stamp text.
using CWxStampMap = std::map<std::string, CString>;

// TopMeteo: the members "eu", "na" and "usa", each required and each a text
// or an integer. False (the map then partial) otherwise.
bool ParseUpdatesByGroup(yajl_val root, CWxStampMap& stamps);

// SkySight: for each SkySight region present as an object with members, its
// first three members (whatever their names) go to today, tomorrow and the
// day after. Every member must be a text or an integer, else the whole
// document fails.
bool ParseUpdatesByRegion(yajl_val root, CWxStampMap (&days)[3]);

// One line "region,\"name\",n1,n2,n3,n4" per object with a "region" text, a
// "name" text (double quotes doubled) and a "bounding_box" of exactly four
// numbers (as written); other objects are skipped. The list is emptied
// first. False when the root is not an array (the list then unchanged).
bool ParseRegionsJson(yajl_val root, CStringList& regions);

}  // namespace cloud
