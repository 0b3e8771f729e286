#pragma once
// The DXF/DWG add tool (33613, "DXF追加"): the user chooses a DXF file with a rotation and
// a scale, the drawing's lines, circles, arcs, texts and polylines become elements that
// hang at the cursor (shown by the drawing's extents), and every click inserts one copy of
// them at the clicked point as one undo step. A right click reopens the rotation and scale
// or goes back to choosing another file. A file that cannot be read says so and leaves the
// tool waiting for a file, as a cancelled choice does: the next click opens the file
// dialog again. The drawing is converted afresh from the read file at each click and after
// each change of the values, never read from disk again.
#include <memory>
#include <vector>

#include "exchange/dxfimport.h"
#include "geometry/point.h"
#include "platform/cstring.h"
#include "tools/framework/operate.h"

class CVecElement;

class VCKOpDxfAdd : public VCKOperate {
public:
    VCKOpDxfAdd();
    ~VCKOpDxfAdd() override;

    BOOL Start(CQvelDoc* doc, int commandId) override;
    int End() override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // The file chooser and the read; FALSE when cancelled or the file cannot be read.
    BOOL LoadDrawing();
    // The insertion base and the extents' corners, turned and scaled.
    BOOL PrepareExtents();
    // The preview made afresh from the drawing, its insertion base at (0, 0); the count.
    int BuildElements();
    void MoveElements(double dx, double dy);
    // The element line type (0 to 4) of a DXF line-type name.
    int LineTypeOf(const CString& name) const;

    BOOL ConvertLine(int i);
    BOOL ConvertCircle(int i);
    BOOL ConvertArc(int i);
    BOOL ConvertText(int i);
    BOOL ConvertPolyline(int i);

    int PreviewCount() const { return static_cast<int>(m_preview.size()); }
    CVecElement* PreviewAt(int i) const { return m_preview[static_cast<size_t>(i)].get(); }

private:
    double m_dDxfRotation = 0.0;  // degrees, counter-clockwise in the drawing's axes
    double m_dDxfScale = 1.0;
    int m_bAdjustTextLen = 0;
    CDPoint m_ptPlace;           // where the drawing's insertion base lies now
    CDPoint m_ptBoxCorner[4];    // the extents' corners relative to m_ptPlace, y up
    CDPoint m_ptInsBase;

    enum class Step { File, Place };
    struct FreeElement {
        void operator()(CVecElement* e) const;
    };
    using Owned = std::unique_ptr<CVecElement, FreeElement>;

    // A drawing point turned and scaled about the insertion base, y still up.
    CDPoint Placed(double x, double y) const;
    // The document point of a drawing point (y turned over).
    CDPoint ToDoc(double x, double y) const;
    // Gives the element the document's current attributes and the line type named, then
    // appends it to the preview.
    BOOL Append(Owned e, const CString& lineType);

    std::vector<Owned> m_preview;
    // The file read, for the life of the tool.
    CDxfImport m_import;
    // Whether a read drawing is held (a failed read leaves none).
    bool m_bLoaded = false;
};
