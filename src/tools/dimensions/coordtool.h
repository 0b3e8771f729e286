#pragma once
// The drawing's scale and survey coordinates set by pointing: the two-point measuring of
// the scale setting (33813 with survey coordinates off) and the coordinate-management tool
// (33813 with them on, and the grid correction 33765): measure the scale, pick the survey
// origin, lay the axes by three points, and indicate the scanned places of the survey grid
// nodes so that the raster is warped onto the grid.
#include <vector>

#include "dialogs/tooldlgs.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "tools/framework/operate.h"

// The cursors of the modes: measure, pick, three points, grid nodes.
inline constexpr UINT kCursorCoordMeasure = 3417;
inline constexpr UINT kCursorCoordPick = 3424;
inline constexpr UINT kCursorCoordThree = 3423;
inline constexpr UINT kCursorGridNode = 3413;

// The cursor of a coordinate-dialog result 3, 4 or 5 (measure, pick, three points).
UINT CoordModeCursor(int mode);

// "測定": measures a distance whose real length the user gives, and offers the scale it
// makes in the scale dialog.
class VCKOpMeasure2Point : public VCKOperate {
public:
    VCKOpMeasure2Point();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

private:
    enum class Step { First, Second };

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};

class VCKOpCoordManage : public VCKOperate {
public:
    // kind 1 scale setting, 2 grid input after the grid dialogs, 3 grid correction from the
    // coordinate dialog's buttons; mode 0 coordinates (grid), 1 measure, 2 pick, 3 three
    // points. The grid is always the document's: the kind says whether the tool uses it,
    // so withGrid is not read.
    VCKOpCoordManage(int kind, int mode, const CoordSystemRecord& rec, bool withGrid);
    ~VCKOpCoordManage() override;

    BOOL Start(CQvelDoc* doc, int commandId) override;
    const char* GetName() const override;
    const CStepView& StepView() const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

private:
    // The points of the measured line (two) or of the axes (three).
    enum class Step { First, Second, Third };
    void EndTool();
    void SetCursor(UINT id);
    void Redraw();
    // The coordinate dialog, then what its result asks for.
    void RunCoordDialog();
    // The spacing and grid list dialogs; TRUE when the grid input started.
    BOOL RunGridSetup();
    BOOL StartGridInput();
    void BuildNodes();
    void WriteBackNodes();
    void PositionView(int node, bool first);
    void IndicateNode(const CDPoint& p);
    void RestartGrid();
    void ApplyCorrection();
    int RunGridList();

    int m_nKind;
    int m_nMode;
    CoordSystemRecord m_rec;
    CDPoint m_ptFirst, m_ptSecond, m_ptThird;
    // The grid: the in-use nodes being indicated and the next one.
    std::vector<CGridPoint> m_nodes;
    int m_nCurrent = 0;
    int m_bGridInput = 0;
    // The tool has handed over to the selection (a posted command replaces it).
    int m_bEnded = 0;
    double m_dNodeZoom = 0;
    // The row of the node being indicated, its prompt made when asked.
    mutable char m_szPrompt[48] = {};
    mutable CStepView m_nodeRow;
};

// "方眼補正" (384): the in-use grid nodes with their indicated and nominal survey
// coordinates; 削除 takes the chosen node out of the correction for good.
class CDlgGridCorrection : public CDialogModel {
public:
    // The view the scroll and zoom buttons move (the active one; without it they are off).
    CDlgGridCorrection(CQvelDoc* doc, CQvelView* view);
    CDlgGridCorrection(const CDlgGridCorrection&) = delete;
    CDlgGridCorrection& operator=(const CDlgGridCorrection&) = delete;
    std::string Title() const override { return "方眼補正"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int /*code*/) override {}
    // The wheel over the list scrolls and zooms the view, as over the view itself.
    CViewWindow* WheelView() const override;
    // The rows shown, one per in-use node: "No.  既存点  →  移動先点".
    const std::vector<std::string>& Rows() const { return m_rows; }

    int m_nRow = 0;

private:
    void Fill();

    CQvelDoc* m_pDoc;
    CQvelView* m_pView;
    std::vector<std::string> m_rows;
};

inline constexpr int kFieldGridList = 3275;
inline constexpr int kFieldGridDelete = 3273;
