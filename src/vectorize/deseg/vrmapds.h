#pragma once
// The map desegmentation drivers, in the order the map run calls them: straight runs
// of links within each object, polylines within each object, straight runs across
// objects.
#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"

VrDatabaseHandle* VrMapTopoDeseg(VrDatabaseHandle* database, vrRecogParam* param);
void VrMapTopoDesegObject(VrObject* object, vrRecogParam* param);
VrDatabaseHandle* vrMapPolylineDeseg(VrDatabaseHandle* database, vrRecogParam* param);
void VrMapTopoDesegPolyline(VrDatabaseHandle* database, vrRecogParam* param);
void VrMapPolylineDesegObject(VrObject* object, vrRecogParam* param);
// Polylines across objects: free ends joined to free ends nearby.
void vrMapSpatialDesegPolyline(VrDatabaseHandle* database, vrRecogParam* param);
VrDatabaseHandle* VrMapSpatialDeseg(VrDatabaseHandle* database, vrRecogParam* param);

// The width table of the polyline passes: the low bytes of the line-width classes up
// to the first -1.
void vrMapSetWidthTable(const vrRecogParam* param);
