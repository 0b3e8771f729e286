#pragma once
// The clean-up stages of the CAD conversion run, in the order the run calls them, and
// the post-processing with its steps.
#include "rastkit/geom.h"
#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"

// Filling of holes and merging of blobs (vrholes.cpp).
void vrDbFillHoles(VrDatabaseHandle* database);
// The desegmentation drivers (vrcadds.cpp): joining within each object along the
// junction topology, links between right-angled crossings, refinement of junction
// shapes when the parameters ask for it, and joining across objects by distance.
// `objectsDone`: every object has had its own passes already (vrCadObjectPasses); only
// the database's checks and marks remain.
void VrCadTopoDeseg(VrDatabaseHandle* database, vrRecogParam* param, bool objectsDone = false);
// The hole filling and the topological desegmentation of one object, which read and
// change nothing outside it, so that they can run on the thread that vectorized it
// while the other objects are vectorized. They do so only where the parameters raise
// no complaint per object (vrCadObjectPassesApply); otherwise the database-wide passes run.
bool vrCadObjectPassesApply(const vrRecogParam* param);
void vrCadObjectPasses(VrObject* object, vrRecogParam* param);
void vrCadFindCrossovers(VrDatabaseHandle* database, vrRecogParam* param);
void vrCadRefineEnds(VrDatabaseHandle* database, vrRecogParam* param);
void VrCadSpatialDeseg(VrDatabaseHandle* database, vrRecogParam* param);

// Post-processing: owner resolution (or promotion of alignments), conversion to
// extended integers, snapping, junction processing and the choice between composed
// records and their components. Returns the database.
VrDatabaseHandle* r2vPostProcess(VrDatabaseHandle* database, double orthoTolerance,
                                 int orthoUseWidth, double gridTolerance, int gridUseWidth,
                                 int composedSegments, int promoteAlignments,
                                 int junctionProcessing, G_PGON* rectifyInfo, int rectify,
                                 int dashPatterns);
// Steps of the post-processing: alignments and dash patterns, orthogonal and grid snap,
// arcs between lines (r2vsnap.cpp), junction processing (vrjunct.cpp).
void r2vPromoteAlignments(int dashPatterns);
void r2vOrthoSnap(double orthoTolerance, int orthoUseWidth, double gridTolerance, int gridUseWidth,
                  G_PGON* rectifyInfo, int rectify);
void r2vSnapArcsToLines();
void vrProcessJunctionsBody();

// Keeps the composed records (switch on: records with an owner mark go) or their
// components (off: records without one go), then folds the lists: 2, 5 and 7 into 1,
// 8 into 3, 10 into 6. Works on the current scan chain.
void r2vComposedSegments(int composedSegments);
