#pragma once
// What a conversion run turned into elements, told apart from what it did not. The run
// hands back records, not the raster objects they came from; every record the document
// takes marks the objects its stroke lies on, and only those objects are erased with the
// converted selection. An object no taken record lies on (a bold blob, an arrowhead, a
// styled stroke with no element type) stays raster.
#include <vector>

#include "raster/rselect.h"
#include "rastkit/rastkit.h"

namespace reditimpl {

class ConvertedObjects {
public:
    // `image` is the selection the run reads; it is only read until Split.
    explicit ConvertedObjects(rastImage image) : image_(image) {}

    // One record of the run (kinds and layout of r2vResultRecord; the map polyline's
    // doubles for kind 5). Arrowhead triangles make no element and mark nothing.
    void Mark(int kind, const void* record);
    bool Empty() const { return seeds_.empty(); }
    // Moves every marked object (8-connected) from the image into `erased`, which must be
    // blank and of the image's size. 0 when memory ran out.
    int Split(rastImage erased);

private:
    void Begin() { onBlack_ = false; }
    void At(double x, double y);
    void Segment(double x1, double y1, double x2, double y2);
    void Arc(double cx, double cy, double r, double from, double sweep);
    bool BlackNear(double x, double y, IntPoint* hit) const;

    rastImage image_;
    std::vector<IntPoint> seeds_;
    // Whether the last sample of the record lay on black: one seed per black stretch.
    bool onBlack_ = false;
};

}  // namespace reditimpl
