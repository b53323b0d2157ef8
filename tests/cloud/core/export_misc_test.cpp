// The plan-point getter needs a pointer array filled by the weather planner,
// which only the library itself can build: tested from inside.
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "core/containers.h"
#include "weather/wx_task_plan_point.h"

using namespace cloud;

TEST(PlanPointExport, ElementWithAReference) {
  auto* points = new CVoidArray();
  auto* point = new CWxTaskPlanPoint();
  points->Add(point);
  points->Add(nullptr);
  HostObj handle = static_cast<CNBase*>(points);

  HostObj got = Host_CVoidArray_GetPlanPoint(handle, 0);
  EXPECT_EQ(got, static_cast<CNRef*>(point));
  EXPECT_EQ(point->RefCount(), 2);
  EXPECT_EQ(Host_CNRef_Release(got), 1);
  EXPECT_EQ(Host_CVoidArray_GetPlanPoint(handle, 1), nullptr);  // null elements stay null
  EXPECT_EQ(Host_CVoidArray_GetSize(handle), 2);

  Host_delete_CVoidArray(handle);  // the array does not own its points
  point->Release();
}
