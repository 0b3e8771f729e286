#pragma once
// Warp by control points: the raster is moved so that each source point lands on its
// target, the image corners stay, and everything between moves piecewise linearly over
// a triangle mesh of the control points (a Delaunay triangulation of the source points
// and the four corners, in coordinates normalised to the unit square).
#include "raster/redit.h"
#include "rastkit/rastkit.h"

struct WarpTriangle {
    // Affine block, filled before the first pixel is mapped: target x = a x + b y + c,
    // target y = d x + e y + f; the source determinant; 1 / (a e - b d).
    double a, b, c, d, e, f;
    double det;
    double invDet;
    G_POINT* src[3];
    G_POINT* dst[3];
    WarpTriangle* nb[3];  // nb[k] lies across the edge from vertex k to vertex k + 1
    WarpTriangle* next;
    int dead;
    // The mesh's four corner points (one block), shared by all its triangles and freed
    // with the mesh.
    G_POINT* corners;
};

// Builds the mesh of the handle's points (normalised in place by the raster's size).
// Returns the handle, or null when there are no points or memory ran out.
reditWarp* BuildWarpMesh(reditWarp* handle, rastImage raster, WarpTriangle** head);
void FreeWarpMesh(WarpTriangle** head);
// The first triangle whose source triangle contains the point (edges inclusive).
WarpTriangle* FindMeshTriangle(const G_POINT* point, WarpTriangle* head);
void SetTriangleAffine(WarpTriangle* t);

// 1 when the source points can warp: at least one, no two in one place and, when the
// image's size is given, every one inside the image and none on a corner of it (the
// corners are the mesh's own fixed vertices). One point already gives the four triangles
// round it; points on one line or on the border are fine.
int WarpPointsUsable(const G_POINT* points, std::uint32_t count, double width = 0,
                     double height = 0);

// REDIT_WARP: 0 when the raster was warped (the selection image then holds the raster
// as it was); otherwise nothing changed and the status says why: 20 no raster, 24 the
// control points cannot warp (none, two in one place, one outside the image or on its
// corner) or the mode is neither 1 nor 2, 27 memory ran out.
int rastWarpImage(reditWarp* handle);
