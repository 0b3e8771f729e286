#pragma once
// What a conversion run turned into elements, told apart from what it did not. The run
// hands back records, not the raster objects they came from; every record the document
// takes marks the objects its stroke lies on, and only those objects are erased with the
// converted selection. An object no taken record lies on (a bold blob, an arrowhead, a
// styled stroke with no element type) stays raster.
//
// A record is only kept as it comes; the strokes are sampled on the page and the objects
// under them found once the run has ended, in bands of rows on the run's threads. The
// page is not changed between the run and the split, so the samples see the same pixels
// they would have seen at once.
#include <cstdint>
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
    // Whether no record lies on a black pixel of the image.
    bool Empty();
    // Moves every marked object (8-connected) from the image into `erased`, which must be
    // blank and of the image's size. 0 when memory ran out (the image then keeps what
    // `erased` did not get).
    int Split(rastImage erased);

private:
    struct Record {
        int kind = 0;
        std::int32_t v[8] = {};
        std::vector<double> points;  // x, y pairs of a point list
    };
    // The seeds of records [first, last), one per black stretch of each record.
    void SeedsOf(std::size_t first, std::size_t last, std::vector<IntPoint>& seeds) const;
    // Samples every record once; false when memory ran out.
    bool Sample();

    rastImage image_;
    std::vector<Record> records_;
    std::vector<IntPoint> seeds_;
    bool sampled_ = false;
    bool sampleFailed_ = false;
};

}  // namespace reditimpl
