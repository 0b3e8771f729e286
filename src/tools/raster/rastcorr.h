#pragma once
// The raster correction tools that straighten a scan by pointing: horizontal and vertical
// correction (the raster of every layer is turned so that a picked line becomes level or
// plumb), three-point correction (a parallelogram of the active raster becomes a
// rectangle) and multi-point correction (the active raster is rubber-sheeted so that each
// existing point lands on its target, with the pairs reviewed in a list first).
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "geometry/point.h"
#include "platform/cmdids.h"
#include "rastkit/rastkit.h"
#include "tools/framework/operate.h"

class CRasterLayer;

// The cursors the factory gives the tools.
inline constexpr UINT kCursorHorizontalCorrect = 3335;
inline constexpr UINT kCursorVerticalCorrect = 3336;
inline constexpr UINT kCursor3PointCorrect = 3374;
inline constexpr UINT kCursorMultiPointCorrect = 3413;

// "水平補正" / "垂直補正": one class for both commands; the id it was started with decides.
class VCKOpHVCorrect : public VCKOperate {
public:
    VCKOpHVCorrect();
    const char* GetName() const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }

private:
    enum class Step { First, Second };
    void Level();

    CDPoint m_ptFirst, m_ptSecond;
};

// "３点補正": three corners of a parallelogram; the fourth completes it.
class VCKOp3PointCorrect : public VCKOperate {
public:
    // Reached from the menu, the tool names itself and asks for each corner, so that the
    // user knows that the view waits for three clicks.
    VCKOp3PointCorrect();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }

private:
    enum class Step { First, Second, Third };

    // P0, P1, P2 as indicated and P3 = P0 + P2 - P1; the closing copy of P0 after them.
    CDPoint m_pt[5];
    int m_nSideLength = 0;
};

// How the region Q0 Q1 Q2 Q3 (raster pixels, y downward) becomes a rectangle: it is turned
// about Q0 by `turn` so that the side Q0-Q1 lies on an axis, then sheared along that side
// so that the side Q1-Q2 stands square to it.
struct CParallelogramPlan {
    CDPoint q[4];
    int length = 0;       // the first side in whole pixels
    double turn = 0;      // radians, y downward (the document's sense)
    CDPoint far;          // Q2 - Q0 after the turn
    bool rows = true;     // the shear moves rows (the first side lies along x)
    double shift = 0;     // integer part of the shear at the far side
    double extent = 0;    // the height of the region across the first side
    CDPoint start;        // where the sheared run begins
    G_EXTENTS target{};   // the rectangle the region becomes
    // A region without a pixel of height across its first side cannot be straightened.
    bool usable = false;
};
// The plan of the corners in pixels; `direction` is the angle of the first side as the
// document sees it (radians).
CParallelogramPlan PlanParallelogram(const CDPoint q[4], double direction);
// The correction on the layer's raster, recorded as undo step 18 of `doc` when given;
// what lay in the region or in the target rectangle is replaced.
void CorrectParallelogram(CQvelDoc* doc, CRasterLayer* layer, const CParallelogramPlan& plan);

// Shears the image in place: row b + j (j = 1 .. |extent| + 4 toward the sign of extent)
// moves by -j * shift / extent along the row, over the run that begins 4 pixels before
// `start.x` and is `length` + 8 pixels long (both carried with the row's own shift).
// ShearColumns is the same with rows and columns exchanged.
void ShearRows(rastImage image, const CDPoint& start, double shift, double extent, int length);
void ShearColumns(rastImage image, const CDPoint& start, double shift, double extent, int length);

// ---- multi-point correction ------------------------------------------------------------------

inline constexpr int kWarpMaxPairs = 20;
// The list dialog's controls.
inline constexpr int kFieldWarpList = 3275;
inline constexpr int kFieldWarpExistingX = 3277;
inline constexpr int kFieldWarpExistingY = 3278;
inline constexpr int kFieldWarpTargetX = 3265;
inline constexpr int kFieldWarpTargetY = 3267;
inline constexpr int kFieldWarpMagnification = 3282;
inline constexpr int kFieldWarpApply = 3271;
inline constexpr int kFieldWarpDelete = 3273;
// 原点移動: ends the dialog with its own code (the table then waits for an origin).
inline constexpr int kFieldWarpOrigin = 3269;

// "ﾜｰﾋﾟﾝｸﾞ" (383): the pairs of the multi-point correction in the display unit, with y
// measured upward from the raster's lower edge (or from the chosen origin), and the
// magnification of every displacement. The tool owns one for its whole life and shares
// the table with it.
class CDlgWarping : public CDialogModel {
public:
    std::string Title() const override { return "ﾜｰﾋﾟﾝｸﾞ"; }
    bool HasSave() const override { return false; }
    // Builds the list from the table (each row in display form, in the display unit of the
    // settings given) before the dialog shows.
    void Open(CQvelDoc* doc, const CAppSettings& settings);
    bool OnChanged(int field) override;
    // IDOK: the rows back to document coordinates (and the origin added back); IDCANCEL:
    // every pair is discarded; kFieldWarpOrigin: the table waits for a new origin.
    void Finish(int code) override;
    // Subtracts the origin from every point of the table and keeps it.
    void ShiftPoints(const CDPoint& origin);
    // The rows as the list shows them: "n  x, y  →  x, y".
    const std::vector<std::string>& Rows() const { return m_rows; }

    // Document point to display form and back (the row conversions).
    CDPoint ToShown(const CDPoint& mm) const;
    CDPoint FromShown(const CDPoint& shown) const;

    CDPoint m_ptExisting[kWarpMaxPairs + 1];
    CDPoint m_ptTarget[kWarpMaxPairs + 1];
    CDPoint m_ptExistingShown[kWarpMaxPairs + 1];
    CDPoint m_ptTargetShown[kWarpMaxPairs + 1];
    int m_nCount = 0;
    int m_nSelected = -1;
    int m_bOriginShift = 0;
    CDPoint m_ptOrigin;
    double m_dMagnification = 1.0;
    double m_dHeight = 0, m_dWidth = 0;
    double m_dEdit[4] = {};

protected:
    // A table the warp cannot use (fewer than three pairs, two existing points in one
    // place, all of them on one line) is refused with kMsgBadValue and the dialog stays.
    CDlgFailure Check(int code) override;

private:
    void Build();
    void ShowRow(int i);
    void EnableEdits(bool on);
    void RemoveRow(int i);

    CQvelDoc* m_pDoc = nullptr;
    // The display unit and resolution the rows are shown in, taken at Open.
    int m_nUnit = 0;
    double m_dResolution = 200.0;
    int m_nListRow = -1;
    std::vector<std::string> m_rows;
};

// "多点補正": pairs of an existing point and its target; the right button opens the list
// and its OK warps the active layer.
class VCKOpMultiPointCorrect : public VCKOperate {
public:
    VCKOpMultiPointCorrect();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnDoubleClick(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // Takes up the pair whose existing point or target lies within 3 pixels of the client
    // point (the pair is placed again); FALSE when none does.
    BOOL TakeUpPair(int x, int y);
    // Warps the active layer by the table (the magnification applied first).
    void ApplyWarp();

    // The pairs taken so far (the list dialog's table).
    const CDlgWarping& Pairs() const { return m_dlg; }
    // The pair under way was taken up by its existing point: the next click places that.
    bool Swapped() const { return m_bSwapped != 0; }
    // The list asked for a new origin, which the next click gives.
    bool OriginPending() const { return m_bOriginPending != 0; }

private:
    // The point to move, where it goes, the table's dialog.
    enum class Step { Source, Target, Dialog };
    void RunDialog();
    void DropPair(int i);

    CDlgWarping m_dlg;
    int m_bSwapped = 0;
    int m_bOriginPending = 0;
};
