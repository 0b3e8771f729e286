#pragma once
// The text tool (33610, "文字"): the user draws a frame (a baseline, then a height at right
// angles to it) and types the text in "文字入力と置換" while the tool previews it in the
// frame. The frame gives the text its position, direction and, unless a fixed size is on,
// its character height: a text wider than the frame shrinks to fit. "入力" adds the text;
// "置換" first erases the raster inside the frame on the active layer, both in one undo
// step, so that scanned lettering becomes a vector text.
#include <memory>

#include "elements/text.h"
#include "tools/framework/operate.h"

class CDlgTextReplace;

// The foot of p on the ray from a along the normal n = (a.y − b.y, b.x − a.x), never
// behind a.
CDPoint ProjectOnNormalRay(const CDPoint& a, const CDPoint& b, const CDPoint& p);

class VCKOpText : public VCKOperate {
public:
    VCKOpText();
    ~VCKOpText() override;

    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    BOOL OnCmdMsg(UINT id, int code) override;

    // The feedback: the frame's corners ([0] baseline start, [1] baseline end, [2] height
    // point, [3] fourth corner) and the preview text, whose string is the tool's text
    // (stored form, lines apart by F0 C5).
    const CDPoint& FramePoint(int i) const { return m_ptFrame[i]; }
    const CVecText& TextPreview() const { return m_textPreview; }

private:
    enum class Step { Start, End, Height, Dialog };
    // Command 33100 from the open dialog: the preview follows its text, size and font.
    void OnTextChanged();
    // Builds the text and adds it (after erasing the raster in the frame when replace is
    // set); area grows by the text's bounds. FALSE when nothing could be added.
    BOOL MakeText(BOOL replace, CDRect* area);
    // Fits the preview to the frame in the context: its position, direction and character
    // height, written into the text font's height. FALSE for a text without lines.
    bool FitPreview(CDrawCtx* ctx);
    // The frame's bounding box (first four points).
    CDRect FrameBounds() const;
    void RedrawFrame();

    // [0] baseline start, [1] baseline end, [2] height point, [3] fourth corner, [4] = [0].
    CDPoint m_ptFrame[5];
    int m_nFrameLengthPx = 0;
    int m_nFrameHeightPx = 0;
    CDlgTextReplace* m_pTextDialog = nullptr;  // while the dialog is open
    // The preview and template of the new text.
    CVecText m_textPreview;

    // The fixed character height in device pixels (negative, as a font height), shared by
    // every text tool.
    static int s_nFixedHeightPx;
};
