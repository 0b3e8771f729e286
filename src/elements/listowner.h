#pragma once
// What the drawing that holds an element list tells the list and its elements: which of
// its layers show, and the scale and resolution a dimension measures by. A document owns
// its list and answers for it; a list of no drawing's (a tool's scratch list, the
// clipboard's) shows every layer, and a dimension drawn with no owner at hand measures at
// 1/1 and the default resolution.
#include "platform/types.h"

// Scale (numerator over denominator) and X resolution in dots per inch of a drawing.
struct CDimensionDocInfo {
    int scaleNum = 1;
    int scaleDen = 1;
    double dpiX = 0.0;
};

class CVecListOwner {
public:
    // Whether the layer shows; a layer the drawing does not have does not.
    virtual BOOL IsLayerShown(int layer) const = 0;
    // FALSE when the drawing has nothing to tell (out then keeps its defaults).
    virtual BOOL DimensionInfo(CDimensionDocInfo* out) const = 0;

protected:
    ~CVecListOwner() = default;
};
