// One point of a weather task plan: a counted record (CNRef) held by the
// plan's point array. The planner gives it its fields; the base exports
// need only its counting.
#pragma once

#include "core/nbase.h"

namespace cloud {

class CWxTaskPlanPoint : public CNRef {};

}  // namespace cloud
