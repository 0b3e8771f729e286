#pragma once
// The stages shared by the line, circle and arc selections. They work on three slice
// pictures of one search region: the region, a set-aside picture (what crosses or touches
// the stroke) and a selected picture (the stroke's own cross-sections, one per row), and
// move slices between them guided by the last fit, a histogram of slice lengths and the
// rows next to each other. Rows always run along the stroke.
#include <array>
#include <cstdint>

#include "raster/ppicture.h"
#include "raster/selfit.h"

using LengthHistogram = std::array<std::uint32_t, 100>;

// The band of the bound selection fit (raster/selfit.h).
FitBand& Band();

using AcceptFn = int (*)(int x, int r, int n);
using PositionFn = int (*)(int r);

int TouchesFittedLine(int x, int r, int n);
int LineColumnAt(int r);
int InFittedRing(int x, int r, int n);
int CircleColumnAt(int r);

// Sets the line's curve constant from the last line fit.
void SetLineBand(int tolerance);

int ModeLength(const LengthHistogram& h);
int CorrectedLength(int x, int n);
int GatherSliceMoments(PPicture* p, int limit, bool transposed);
int GatherRowMoments(PPicture* s, int first, int last, int limit, bool transposed);
int PartitionByFit(PPicture* w, PPicture* s, int first, int last, int limit, AcceptFn accept);
int CleanSelectedRows(PPicture* r, PPicture* w, PPicture* s, int first, int last, int limit,
                      AcceptFn accept, LengthHistogram& h);
int ExchangeByFit(PPicture* r, PPicture* w, PPicture* s, int first, int last, int limit,
                  AcceptFn accept);
int ResolveShortRuns(PPicture* r, PPicture* w, PPicture* s, int first, int last, int width,
                     int limit);
int AbsorbFlares(PPicture* w, PPicture* s, int first, int last, int width);
int CheckPieces(PPicture* r, PPicture* w, PPicture* s, int first, int last, PositionFn position,
                int limit);

// Crossing search and repair: gives the stroke back its own pixels inside the junctions
// that the stages set aside. 1, or 0 when memory ran out.
int RepairStrokeCrossings(PPicture* r, PPicture* w, PPicture* s, int first, int last, int limit,
                          PositionFn position);
