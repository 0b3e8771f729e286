#pragma once
// The join tool (33761, "連結"): a line or open polyline is joined with another one at the
// ends the user clicks. Two lines of a CAD-mode drawing become one line from far end to far
// end; anything else becomes one open polyline through all vertices. The result stays
// picked, so that a chain is built by clicking one element after another.
#include "tools/framework/operate.h"

class CVecElement;

class VCKOpJoin : public VCKOperate {
public:
    VCKOpJoin();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent&) override { return true; }
    bool OnTyped() override { return TypedPointAsClick() != 0; }

    // The end of a line or open polyline nearer p: 0 or 1 for a line, 0 or the last vertex
    // index for a polyline (ties give the last end); -1 for anything else.
    static int NearerEnd(const CDPoint& p, const CVecElement* e);
    // Vertex i of a line (0 start, 1 end) or a polyline; (0, 0) for anything else.
    static CDPoint GetVertex(const CVecElement* e, int i);

    // Undo, redo, delete and the selection commands: a first element that left the list
    // or the selection is given up, and the tool waits for a first pick again.
    void OnDocumentChanged() override;

    // The first element's position when it was last looked up (-1: none) and the end the
    // next element is joined at.
    int FirstIndex() const { return m_nFirst; }
    int FirstEnd() const { return m_nFirstEnd; }

private:
    enum class Step { First, Second };
    // The first element as the list has it now (m_nFirst updated); null when it is gone.
    CVecElement* First();
    int TakeFirst(const CDPoint& p);
    int Join(const CDPoint& p);
    void BackToFirst();
    void ShowPoint(const CDPoint& p);

    // The tool holds the first element itself by its id.
    int m_nFirst = -1;
    int m_nFirstEnd = 0;
};
