#pragma once
// The map (contour) conversion run: one bilevel image in, lines (kind 1) and point lists
// (kind 5: width, n, then n points in pixels, as doubles) out, handed to the caller's
// callback one record at a time. It shares the progress callback, the guard scheme and
// the statuses with the CAD run (run/vrcadr2v.h).
#include <cstdint>

#include "rastkit/rastkit.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrparam.h"

// `widths` are eight line widths and `lineWidthMax` the largest line width, in the unit
// of `units` ('I' inches, 'M' millimetres, 'P' pixels). The compose, layer-fill and
// text switches are stored and change nothing.
int rastMapConvert(rastImage image, double lineWidthMax, const double* widths, double smoothing,
                   int composeSegments, int layerFill, int textString, double textOption,
                   char units, VrResultCallback function);
// The same with the fields of a REDIT_CONTOUR block.
int rastMapConvertBlock(rastImage image, reditContour* block);

// ---- The map parameter state (the engine's; converted to pixels at a resolution) ----
void set_mapparam_val(int id, double value);
void set_mapparam_bol(int id, std::int32_t value);
void set_mapparam_widths(const double* widths);
void set_mapparam_units(char units);
int get_mapparam(int id, int resolution);
int get_mapparam_bol(int id, int resolution);
// The eight converted widths (pixels); selector 0 only.
const std::int32_t* get_mapparam_widths(int selector, int resolution);
void reset_mapparam();

// Rewrites eight widths as their distinct values in ascending order, followed by -1
// when there are fewer than eight. A negative width ends the run.
int* vrSortLineWidths(int* widths);

// Hand-back of one curve and one polyline record as kind 5 (exposed for tests); a
// polyline frees its member list once handed back.
void rastMapSendCurve(const VrRecord* curve, VrResultCallback function);
void rastMapSendPolyline(VrRecord* polyline, VrResultCallback function);
// Hands back a map database: lines, curves, then polylines (unmarked records only).
void rastMapHandBack(VrDatabaseHandle* database, VrResultCallback function);
