#pragma once
// The clean-up stages of the CAD conversion run, in the order the run calls them, and
// the post-processing with its steps. Stages whose passes are not part of this build
// yet leave the database as it is and set none of its done-flags.
#include "rastkit/geom.h"
#include "vectorize/vrparam.h"
#include "vectorize/vrstruct.h"

// Filling of holes and merging of blobs (not built yet: no change).
void vrDbFillHoles(VrDatabaseHandle* database);
// Topological desegmentation of each object (not built yet: no change).
void VrCadTopoDeseg(VrDatabaseHandle* database, vrRecogParam* param);
// Crossing links (not built yet: no change).
void vrCadFindCrossovers(VrDatabaseHandle* database, vrRecogParam* param);
// Refinement of junction shapes, when the parameters ask for it (not built yet: no change).
void vrCadRefineEnds(VrDatabaseHandle* database, vrRecogParam* param);
// Spatial desegmentation (not built yet: no change).
void VrCadSpatialDeseg(VrDatabaseHandle* database, vrRecogParam* param);

// Post-processing: owner resolution (or promotion of alignments), conversion to
// extended integers, snapping, junction processing and the choice between composed
// records and their components. Returns the database.
VrDatabaseHandle* r2vPostProcess(VrDatabaseHandle* database, double orthoTolerance, int orthoUseWidth,
                                 double gridTolerance, int gridUseWidth, int composedSegments,
                                 int promoteAlignments, int junctionProcessing, G_PGON* rectifyInfo, int rectify,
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
