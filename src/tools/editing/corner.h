#pragma once
// The corner tool (33755, "角処理"): two lines that share one end point are rounded by a
// fillet arc or cut by a chamfer line. The user picks both lines, then a dialog asks for
// the method and the radius (or depth); both lines are shortened from the shared end and
// the new element joins them, all in one undo step.
#include "dialogs/dlgmodel.h"
#include "tools/framework/operate.h"

class CQvelDoc;
class CVecLine;

// The method and size offered the next time are the tool session's (CCornerSettings,
// tools/framework/toolsession.h).

// "角処理" (304): the method and the size in the display unit. The field shows the
// real-world size (paper size divided by the drawing scale, pixels never scaled); after
// OK the value is the paper size in the display unit again.
class CDlgCorner : public CDialogModel {
public:
    CDlgCorner(const CQvelDoc* doc, const CCornerSettings& offered);
    std::string Title() const override { return "角処理"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;

    int m_nMethod = 0;
    double m_dValue = 0.0;

private:
    double m_dScale = 1.0;
};

class VCKOpCorner : public VCKOperate {
public:
    VCKOpCorner();
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick() != 0; }

    // Make the change and return 1, or show message kMsgCornerFailed and return 0 (nothing
    // changed).
    int RoundCorner(double radius);
    int ChamferCorner(double depth);

private:
    enum class Step { FirstLine, SecondLine, Execute };
    CVecLine* LineAt(int index) const;
    // Moves each line's shared end to its new point and appends the joining element.
    int Apply(const CDPoint& corner, const CDPoint pts[2], CVecElement* joint);
    void Fail();
    void Refuse(UINT message);
    template <class T>
    void JointAttributes(T* joint, const CVecLine& first);
    void RunDialog();

    int m_nLines[2] = {-1, -1};
};
