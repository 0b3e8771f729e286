#pragma once
// "オブジェクトパネル": the geometry and the attributes of the selected elements. The
// pages of the sheet are shown together, each as a group of fields: the page of the type
// every selected element shares (lines, arcs, circles, ellipses, elliptic arcs, guidelines,
// texts, fills, and one polyline alone) and the attribute page (not for guidelines). Every
// value starts from the first element with its apply box clear; editing a value applies
// it; OK writes the applied values into every selected element of the page's type as one
// undo step. The sheet reopens where it was last closed.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "elements/fill.h"
#include "geometry/point.h"
#include "platform/arrays.h"
#include "platform/cmdids.h"
#include "platform/dc.h"

class CQvelDoc;
class CQvelView;
class CVecElement;

// Control ids of the pages' fields (the attribute page's lists are moved past the geometry
// ids, as all pages share one form).
enum : int {
    kPropLineStartX = 4006,
    kPropLineStartY = 3263,
    kPropLineEndX = 4007,
    kPropLineEndY = 3264,
    kPropLineBoxStartX = 4011,
    kPropLineBoxStartY = 4016,
    kPropLineBoxEndX = 4013,
    kPropLineBoxEndY = 4018,
    kPropCenterX = 4020,
    kPropCenterY = 4021,
    kPropRadius = 4015,
    kPropStartAngle = 4017,
    kPropEndAngle = 4027,
    kPropBoxCenterX = 4022,
    kPropBoxCenterY = 4023,
    kPropBoxRadius = 4019,
    kPropBoxStartAngle = 4025,
    kPropBoxEndAngle = 4029,
    kPropAxis1 = 4026,
    kPropAxis2 = 4028,
    kPropRotation = 4031,
    kPropBoxAxis1 = 4033,
    kPropBoxAxis2 = 4030,
    kPropBoxRotation = 4032,
    kPropAttrLineType = 14006,
    kPropAttrWidth = 14007,
    kPropAttrLayer = 14008,
    kPropAttrBoxLineType = 4010,
    kPropAttrBoxWidth = 4012,
    kPropAttrBoxLayer = 4014,
    // Guideline: the kind list and the angle (its box applies both).
    kPropCLineKind = 4000,
    kPropCLineAngle = 4031,
    kPropCLineBoxAngle = 4032,
    // Polyline: the coordinate list, the vertex count, open/closed and its box.
    kPropPolyList = 4039,
    kPropPolyCount = 4040,
    kPropPolyOpen = 3529,
    kPropPolyBoxOpen = 4032,
    // Text: the string, the character height, the font.
    kPropTextString = 3128,
    kPropTextBoxString = 4042,
    kPropTextHeight = 4037,
    kPropTextBoxHeight = 4016,
    kPropTextFont = 3031,
    kPropTextBoxFont = 4041,
    kPropTextEdit = 3540,
    // Fill: the pattern and up to five values of it.
    kPropFillPattern = 4004,
    kPropFillBoxPattern = 4032,
};
inline constexpr int kPropFillValue[5] = {4097, 4099, 4101, 4103, 4105};
inline constexpr int kPropFillBox[5] = {4106, 4107, 4034, 4108, 4109};
inline constexpr int kFillPatternCount = 15;

class CDlgPropMain : public CDialogModel {
public:
    explicit CDlgPropMain(std::string caption);
    CDlgPropMain(const CDlgPropMain&) = delete;
    CDlgPropMain& operator=(const CDlgPropMain&) = delete;

    std::string Title() const override { return m_strCaption; }
    bool HasSave() const override { return false; }
    bool KeepsPosition() const override { return true; }
    bool OnChanged(int field) override;
    bool OnTextEdited(int field, const std::string& text) override;
    void Finish(int code) override;

    void AddElement(CVecElement* e, UINT index);
    void InsertFirst(CVecElement* e, UINT index);
    void SetDocument(CQvelDoc* doc) { m_pDoc = doc; }
    // The view the text page measures texts in.
    void SetView(CQvelView* view) { m_pView = view; }
    // Builds the pages for the elements; FALSE when there is nothing to show.
    BOOL Prepare();

    // The type page shown (0: none) and whether the attribute page is shown.
    int TypePage() const { return m_nTypePage; }
    bool HasAttrPage() const { return m_bAttrPage; }

    // Display conversions of the shown values (document mm to the display unit at the
    // drawing scale, coordinates with the y axis upwards or in survey metres).
    void ToDisplayLength(double& v) const;
    void FromDisplayLength(double& v) const;
    void ToDisplayPoint(const CDPoint& p, double& x, double& y) const;
    void FromDisplayPoint(double x, double y, CDPoint& out) const;
    static double DegToRad(double deg);
    static double RadToDisplayDeg(double rad);
    // An angle of (-360, 0) as the same direction in [0, 360).
    static double PositiveDeg(double deg);
    // A length or coordinate rounded to 1/10000 mm, as the pages show it.
    static double RoundTenThousandth(double v);

    // The shown values.
    double m_dStartX = 0, m_dStartY = 0, m_dEndX = 0, m_dEndY = 0;
    double m_dCenterX = 0, m_dCenterY = 0, m_dRadius = 0, m_dStartAngle = 0, m_dEndAngle = 0;
    double m_dAxis1 = 0, m_dAxis2 = 0, m_dRotation = 0;
    int m_nLineType = 0, m_nWidth = 0, m_nLayer = 0;
    // Elliptic arc: element 0's start and end angles from its own axis (degrees).
    double m_dRelStart = 0, m_dRelEnd = 0;
    // Guideline: 0 水平, 1 垂直, 2 任意, and the angle.
    int m_nCLineKind = 0;
    double m_dCLineAngle = 0;
    // Polyline: the vertices as shown (No., X, Y), their count, 0 開 / 1 閉.
    CDlgTable m_points;
    int m_nVertexCount = 0;
    int m_nOpenClosed = -1;
    // Text: the string (lines joined by CR LF), the character height (mm), the font.
    CString m_strText;
    double m_dTextHeight = 0;
    LOGFONT m_font{};
    // Fill: the pattern shown (list index), its values, the per-pattern values the page
    // keeps while the pattern changes, and whether every fill had one pattern.
    int m_nPattern = 0;
    double m_dFillValue[5] = {0, 0, 0, 0, 0};
    double m_dStore[kHatchStyleCount] = {};
    bool m_bOnePattern = false;
    // The apply boxes, by box id.
    std::map<int, int> m_box;

    // The point of an elliptic arc's ellipse seen from its centre at angle theta (radians,
    // from the x axis as the page shows it, before the arc's rotation); FALSE when the
    // ray from the centre meets no point.
    static BOOL PointOnEArc(const CVecElement* earc, double theta, CDPoint* out);

protected:
    CDlgFailure Check(int code) override;

private:
    int& Box(int id);
    bool Applies(int box) const;
    void BuildLinePage();
    void BuildArcPage(bool arc);
    void BuildOvalPage();
    void BuildAttrPage();
    void BuildEArcPage();
    void BuildCLinePage();
    void BuildPolyPage();
    void BuildTextPage();
    void BuildFillPage();
    // Labels, shown values, ranges and boxes of the fill page for the current pattern.
    void RelabelFill();
    bool ChangeFillPattern();
    void ChooseFont();
    // The markup editor on the string (文字編集).
    void EditTextWithSymbols();
    void AddValue(int edit, int box, const char* label, double* v, const char* group);
    bool ApplyLine();
    bool ApplyArc(bool arc);
    bool ApplyOval();
    bool ApplyAttr();
    bool ApplyEArc();
    bool ApplyCLine();
    bool ApplyPoly();
    bool ApplyText();
    bool ApplyFill();
    void WidenBounds();

    std::string m_strCaption;
    std::vector<CVecElement*> m_elements;
    CUIntArray m_indexes;
    CQvelDoc* m_pDoc = nullptr;
    CQvelView* m_pView = nullptr;
    int m_nTypePage = 0;
    int m_nShownPattern = 0;
    bool m_bAttrPage = false;
    bool m_bBounds = false;
    CDRect m_bounds;
    // Which edit belongs to which box, and the edits typed into since their box was last
    // set by hand.
    std::vector<std::pair<int, int>> m_editBox;
    std::set<int> m_edited;
    // The attribute lists that do not apply to the selection.
    bool m_bNoLineType = false, m_bNoWidth = false;
};
