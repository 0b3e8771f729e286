#pragma once
// Geometric records shared by the raster kit's drawing routines and the raster edit
// engine's command handles. Coordinates are doubles in pixels of an image: x is the
// column (0 at the left), y the row (0 at the top); angles are radians counted with
// y upwards (counter-clockwise as seen on the screen).
#include <cstdint>

struct G_POINT {
    double x;
    double y;
};

struct G_EXTENTS {
    double xmin;
    double ymin;
    double xmax;
    double ymax;
};

struct G_LINE {
    double x1;
    double y1;
    double x2;
    double y2;
};

struct G_CIRC {
    double xcenter;
    double ycenter;
    double radius;
};

struct G_ARC {
    double xcenter;
    double ycenter;
    double radius;
    double stangle;
    double endangle;
};

// A polygon or polyline: the bounding box of its vertices, the vertex count, two 16-bit
// fields the kit does not read, and the caller's vertex array.
struct G_PGON {
    G_EXTENTS extents;
    std::int32_t vertcnt;
    std::int16_t flag1;
    std::int16_t flag2;
    G_POINT* vertlst;
};

using G_PLINE = G_PGON;

#define G_XPOINT(p) ((p)->x)
#define G_YPOINT(p) ((p)->y)
#define G_EXTENTS_XMIN(e) ((e)->xmin)
#define G_EXTENTS_YMIN(e) ((e)->ymin)
#define G_EXTENTS_XMAX(e) ((e)->xmax)
#define G_EXTENTS_YMAX(e) ((e)->ymax)
#define G_LINE_X1(l) ((l)->x1)
#define G_LINE_Y1(l) ((l)->y1)
#define G_LINE_X2(l) ((l)->x2)
#define G_LINE_Y2(l) ((l)->y2)
#define G_CIRC_XCENTER(c) ((c)->xcenter)
#define G_CIRC_YCENTER(c) ((c)->ycenter)
#define G_CIRC_RADIUS(c) ((c)->radius)
#define G_ARC_XCENTER(a) ((a)->xcenter)
#define G_ARC_YCENTER(a) ((a)->ycenter)
#define G_ARC_RADIUS(a) ((a)->radius)
#define G_ARC_STANGLE(a) ((a)->stangle)
#define G_ARC_ENDANGLE(a) ((a)->endangle)
#define G_PGON_EXTENTS(p) ((p)->extents)
#define G_PGON_VERTCNT(p) ((p)->vertcnt)
#define G_PGON_VERTLST(p) ((p)->vertlst)
#define G_PGON_FLAG1(p) ((p)->flag1)
#define G_PGON_FLAG2(p) ((p)->flag2)
#define G_PLINE_EXTENTS(p) ((p)->extents)
#define G_PLINE_VERTCNT(p) ((p)->vertcnt)
#define G_PLINE_VERTLST(p) ((p)->vertlst)
