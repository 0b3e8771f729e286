#pragma once
// The selection tools: a pick or a window (object), a pick or a fence line (crossing) and
// a two-click rectangle. They follow the document's selection mode: vector elements or
// the raster of the active layer. The object and crossing selections take the press and
// the release of the button apart, so that a press and a release can span a window.
#include <vector>

#include "platform/cmdids.h"
#include "tools/framework/operate.h"


class VCKOpSelectObject : public VCKOperate {
public:
    VCKOpSelectObject();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnRelease(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

protected:
    VCKOpSelectObject(const char* name, std::span<const CStepRow> steps)
        : VCKOperate(name, steps) {}

    enum class Step { FirstPoint, SecondPoint };
    // The pick or window between the two points; the crossing tool takes a fence.
    virtual void SelectBetween(UINT flags, BOOL click, BOOL typed);
    virtual BOOL PressEndsTracking() const { return TRUE; }
    // The window or fence ends at the event's point and selects.
    void EndAt(const CToolEvent& e);

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};

class VCKOpSelectCross : public VCKOpSelectObject {
public:
    VCKOpSelectCross();
    int Draw(CDrawCtx* ctx) override;

protected:
    void SelectBetween(UINT flags, BOOL click, BOOL typed) override;
    BOOL PressEndsTracking() const override { return FALSE; }
};

// The selections by clicks (and typed points): each click or typed point goes to
// TakePoint between the erasing and the drawing of the band.
class VCKOpClickSelect : public VCKOperate {
public:
    bool OnPoint(const CToolEvent& e) override;
    bool OnTyped() override;

protected:
    VCKOpClickSelect(const char* name, std::span<const CStepRow> steps,
                     std::span<const CCommandFace> commands = {})
        : VCKOperate(name, steps, commands) {}

    virtual void TakePoint(UINT flags, const CDPoint& p, BOOL typed) = 0;
};

class VCKOpSelectRect : public VCKOpClickSelect {
public:
    VCKOpSelectRect();
    int Draw(CDrawCtx* ctx) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

protected:
    enum class Step { FirstPoint, SecondPoint };
    void TakePoint(UINT flags, const CDPoint& p, BOOL typed) override;

private:
    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};

// After a raster selection in vectorize-on-select mode: the new selection becomes
// elements in one undo step, taken back when the conversion fails and the conversion
// settings given delete the raster.
void VectorizeOnSelect(CQvelDoc* doc, BOOL remove, const CAppSettings& settings);

// The raster line (33454) and circle (33456) selections: two clicks, the line between
// them or the circle whose diameter they are. Shift turns the remove mode over.
class VCKOpSelectRasterLine : public VCKOpClickSelect {
public:
    VCKOpSelectRasterLine();
    int Draw(CDrawCtx* ctx) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    BOOL IsCircle() const { return m_nCommandId == kCmdSelectRasterCircle; }

private:
    enum class Step { Start, End };
    void TakePoint(UINT flags, const CDPoint& p, BOOL typed) override;

    CDPoint m_ptFirst;
    CDPoint m_ptSecond;
};

// The raster arc selection (33455): start, end, and a point on the arc.
class VCKOpSelectRasterArc : public VCKOpClickSelect {
public:
    VCKOpSelectRasterArc();
    int Draw(CDrawCtx* ctx) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

protected:
    enum class Step { Start, End, OnArc };
    void TakePoint(UINT flags, const CDPoint& p, BOOL typed) override;

private:
    CDPoint m_ptCenter;
    double m_dRadius = 0;
    CDPoint m_ptStart, m_ptEnd, m_ptOnArc;
};

// The polygon selections of raster areas (33460) and raster objects (33461). The polygon
// closes on Shift or on its first vertex (from three vertices), or where a new edge
// crosses an earlier one.
class VCKOpSelectPolygon : public VCKOpClickSelect {
public:
    VCKOpSelectPolygon();
    // The vertices taken (the band runs on from the last to the cursor).
    const std::vector<CDPoint>& Vertices() const { return m_vertices; }
    int Draw(CDrawCtx* ctx) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    void OnComplete(UINT flags) override;

protected:
    void TakePoint(UINT flags, const CDPoint& p, BOOL typed) override;

private:
    enum class Step { Start, NextVertex };
    // Selects inside the closed vertex list (first vertex repeated at the end).
    void SelectClosed(UINT flags, std::vector<CDPoint> closed);

    CDPoint m_ptLast;
    CDPoint m_ptTrack;  // follows the cursor
    std::vector<CDPoint> m_vertices;
};
