#pragma once
// The vectorizer's side of the raster snap: the CAD pipeline run on a small window round
// a point, handing back the junctions, lines, arcs and circles it found, in window
// pixels, in the order the database holds them.
#include <vector>

#include "rastkit/geom.h"
#include "rastkit/rastkit.h"

struct VrSnapFeatures {
    struct Junction {
        G_POINT point;
        bool elementEnd;  // ends an element (an end point to snap to)
        bool crossing;    // a node, or a junction of two or more references
    };
    struct Arc {
        G_POINT centre;
        double radius;
        G_POINT first, second;  // the record's first and second end
    };
    std::vector<Junction> junctions;
    std::vector<G_LINE> lines;  // straight links and lines, arc candidates among them
    std::vector<Arc> arcs;
    std::vector<G_CIRC> circles;
};

// Runs the CAD pipeline on the window as the conversion runs it, then the junction
// processing. 0 when the run ended normally (with whatever it found), R2V_NO_MEMORY when
// memory ran out, another status when the run failed; the run's records are freed
// either way.
int vrSnapVectorizeWindow(rastImage window, VrSnapFeatures* out);
