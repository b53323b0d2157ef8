// The hover look-up of waypoints under the mouse pointer.
#pragma once

class TWpContainer;

// The index of the waypoint nearest to the point and closer than limitM, -1
// when none: the answer of TWpContainer::UpdateDistances without storing,
// found without measuring points whose latitude difference alone is farther.
int NearestWaypoint(const TWpContainer& wps, double lonRad, double latRad, double limitM);
