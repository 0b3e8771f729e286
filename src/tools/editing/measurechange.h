#pragma once
// Deformation by a measure change (33758 horizontal, 33759 vertical, 33760 along the two
// points): the user measures a distance, places a temporary dimension, marks with range
// rectangles the points that must follow, types the correct value, and the marked points
// move by the difference so that the measured distance takes the new value.
#include <memory>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "tools/framework/operate.h"

class CVecDimension;
class CVecElement;

inline constexpr int kMeasureMark = 3510;
inline constexpr int kMeasureRelease = 3511;

// "測定変更" (352): the new measured value; "影響点指定" and "影響点解除" end the dialog to
// pick a range that marks or releases points; "実行" only once points are marked.
class CDlgMeasureChange : public CDialogModel {
public:
    CDlgMeasureChange(double value, int hasPoints);
    std::string Title() const override { return "測定変更"; }
    bool HasSave() const override { return false; }
    std::string OkText() const override { return "実行"; }
    std::string CancelText() const override { return "終了"; }
    // Nothing to move until some point is marked.
    bool CanConfirm() const override { return m_bHasPoints != 0; }
    void Finish(int) override {}

    int m_bHasPoints = 0;
    double m_dValue = 0.0;

protected:
    CDlgFailure Check(int code) override;
};

struct CAffectedPoint {
    int id = -1;  // 0 start, 1 end, a vertex index or a running boundary-point index
    CDPoint point;
};

// The marked points of one element. The element is held by id from one event to the next;
// index is where it stood when last looked up.
struct CAffectedEntry {
    int index = -1;
    CElemRef element;
    std::vector<CAffectedPoint> points;
    // Unless one with the same id and exactly the same point is there.
    void AddPoint(int id, const CDPoint& p);
};

class VCKOpMeasureChange : public VCKOperate {
public:
    VCKOpMeasureChange();
    ~VCKOpMeasureChange() override;
    const CStepView& StepView() const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }
    void OnDocumentChanged() override;

    // The X marks on every recorded point, drawn by the document's paint.
    void DrawAffectedPoints(CDrawCtx* ctx);
    void CollectAffected();
    void ClearAffectedInRect();
    void ApplyChange(double value);
    void RemoveMeasureDimension();

    // The marked points, element by element.
    const std::vector<CAffectedEntry>& Marked() const { return m_entries; }

private:
    enum class Step { Point1, Point2, Place, Range1, Range2, Apply };
    int Mode() const;
    // Whether the tool takes (or has just taken) the range of the marks.
    bool WaitsForRange() const;
    void RunDialog();
    CVecDimension* Dimension() const;
    // Forgets the marks of elements that have left the list and notes where the others
    // stand now.
    void DropVanishedEntries();

    CDPoint m_ptRange1, m_ptRange2;
    double m_dValue = 0.0;
    CDPoint m_ptMeasure1, m_ptMeasure2, m_ptPlace;
    int m_bRemeasure = 0;
    int m_nRangeMode = 1;
    int m_bDialogOpen = 0;
    // The temporary dimension the tool placed in the list, held by id.
    CElemRef m_dimension;
    std::vector<CAffectedEntry> m_entries;
};
