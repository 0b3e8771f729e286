/*
 * Runs the pixel editor of the raster eraser: it reads a square part of the active layer's raster
 * into a bit array, paints into the raster itself and then reads the bits again. Open takes over
 * the document's settings, and ResetView sets the window size and the scroll ranges, so scrolling
 * relies on both. Mouse events turn client points into cells, ApplyBrush changes the raster, and
 * OnButtonUp reports the finished stroke to the document and its views. ResetView, MoveTo and
 * OnScroll call XorViewFrame once before and once after their changes, because FramePixels follows
 * the present centre and size.
 */
#include "dialogs/eraserdlg.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "platform/msgbox.h"
#include "platform/numfmt.h"

namespace {

constexpr int kSizeMin = 2, kSizeMax = 99;
constexpr int kPenMin = 1, kPenMax = 8;

// A whole number as an edit holds it, within the range the dialog allows.
bool ParseInRange(const std::string& s, int mn, int mx, int* out) {
    // The range is tested before the cast to int, so the cast cannot alter the value. On refusal
    // the output stays untouched.
    const auto v = vq::ParseInt(s);
    if (!v || *v < mn || *v > mx) return false;
    *out = static_cast<int>(*v);
    return true;
}

// A throwaway field carries the limits, so the message is worded by the same function the dialog
// models use.
std::string RangeText(int mn, int mx) {
    CDlgField f;
    f.kind = CDlgField::Integer;
    f.min = mn;
    f.max = mx;
    return CDialogModel::RangeMessage(f);
}

}  // namespace

CDlgEraserEditor::CDlgEraserEditor() = default;

CDlgEraserEditor::~CDlgEraserEditor() {
    if (m_gc) rastFreeGC(m_gc);
}

rastImage CDlgEraserEditor::Raster() const {
    CRasterLayer* layer = m_pDoc ? m_pDoc->ActiveLayer() : nullptr;
    return layer ? layer->m_hRaster : nullptr;
}

void CDlgEraserEditor::Open(CQvelDoc* doc, CEraserEditorHost* host) {
    m_pDoc = doc;
    m_pHost = host;
    // A repeated Open keeps the first context; the destructor frees it.
    if (!m_gc) {
        m_gc = rastAllocGC();
        if (m_gc) rastSetGCLineWidth(m_gc, 1);
    }
    m_strSize = std::to_string(doc->m_eraser.size);
    m_strPenWidth = std::to_string(doc->m_eraser.penWidth);
    m_nSizeChoice = doc->m_eraser.sizeChoice == 1 ? 1 : 0;
    // The window starts at 32 x 32 even when the stored choice is 64 x 64; ResetView applies the
    // choice.
    m_nN = 32;
    m_nHalf = 16;
    // The raster's own size in pixels, so that the window reaches its last row and column.
    double w = 0, h = 0;
    if (CRasterLayer* layer = doc->ActiveLayer()) layer->GetSize(&w, &h);
    // The clamp keeps the cast within the range of int. Without an active layer both sizes are 0.
    m_nWidth = static_cast<int>(std::clamp(w, 0.0, 2.0e9));
    m_nHeight = static_cast<int>(std::clamp(h, 0.0, 2.0e9));
    // Needs the sizes and the half set above, since it clamps against them; LoadPixels in turn
    // needs the centre.
    SetCenter(doc->m_eraser.centerX, doc->m_eraser.centerY);
    LoadPixels();
}

void CDlgEraserEditor::SetCenter(double x, double y) {
    // For a width of 1000 and N = 32 the centre is held to 16..985, so Left runs from 0 to 969.
    // The lower bound is applied last and wins on a small raster: a width of 20 gives hx = 5, then
    // x = 16 and Left 0. The negated comparisons also catch NaN, which fails every comparison.
    const double hx = m_nWidth - m_nHalf + 1, hy = m_nHeight - m_nHalf + 1;
    if (!(x <= hx)) x = hx;
    if (!(x >= m_nHalf)) x = m_nHalf;
    if (!(y <= hy)) y = hy;
    if (!(y >= m_nHalf)) y = m_nHalf;
    m_dCenterX = x;
    m_dCenterY = y;
}

// The centre may be fractional and is rounded down here only: 100.7 with a half of 16 gives 84.
int CDlgEraserEditor::Left() const { return static_cast<int>(std::floor(m_dCenterX)) - m_nHalf; }
int CDlgEraserEditor::Top() const { return static_cast<int>(std::floor(m_dCenterY)) - m_nHalf; }

void CDlgEraserEditor::LoadPixels() {
    const int words = (m_nN + 15) / 16;
    // Starts all white, so the loop only clears the bits of black pixels, and without a raster the
    // cells stay white. Pixel 17 of a row is bit 0x4000 of the row's second word.
    m_cells.assign(static_cast<std::size_t>(words) * m_nN, 0xFFFF);
    const rastImage image = Raster();
    if (!image) return;
    const int left = Left(), top = Top();
    for (int j = 0; j < m_nN; ++j)
        for (int i = 0; i < m_nN; ++i)
            if (rastPixelIsBlack(image, left + i, top + j))
                m_cells[static_cast<std::size_t>(j) * words + i / 16] &=
                    static_cast<std::uint16_t>(~(0x8000u >> (i % 16)));
}

void CDlgEraserEditor::Reload() {
    const std::vector<std::uint16_t> before = m_cells;
    LoadPixels();
    // Comparing with the old cells spares a repaint when the raster did not change inside the
    // window.
    if (m_cells != before) Refresh(CEraserEditorWindow::kCells);
}

bool CDlgEraserEditor::CellIsWhite(int i, int j) const {
    if (i < 0 || j < 0 || i >= m_nN || j >= m_nN) return true;
    const int words = (m_nN + 15) / 16;
    return (m_cells[static_cast<std::size_t>(j) * words + i / 16] & (0x8000u >> (i % 16))) != 0;
}

void CDlgEraserEditor::FramePixels(CDPoint* a, CDPoint* b) const {
    *a = CDPoint(Left() - 1, Top() - 1);
    *b = CDPoint(Left() + m_nN, Top() + m_nN);
}

void CDlgEraserEditor::SetRange(ScrollBar* bar, int size, int n, int half) {
    // The step grows with the raster to keep positions small. Size 100000 with N = 32 has a range
    // of 99969, hence step 4, min 4 and max 24996. Size 1000 has step 1 and 16..985, the very
    // bounds of SetCenter. When the raster is smaller than the window, max is raised to min.
    const int range = size - n + 1;
    bar->step = (range > 0 ? range / 32760 : 0) + 1;
    bar->min = half / bar->step;
    bar->max = std::max(range / bar->step + bar->min, bar->min);
}

void CDlgEraserEditor::UpdateScrollPos(int flags) {
    // With step 4 a centre of 50000 stands at position 12500; the thumb code in Scroll multiplies
    // back.
    if (flags & 1) m_h.pos = static_cast<int>(m_dCenterX / m_h.step);
    if (flags & 2) m_v.pos = static_cast<int>(m_dCenterY / m_v.step);
    Refresh(CEraserEditorWindow::kScrollBars);
}

void CDlgEraserEditor::ResetView() {
    // Must come before N or the centre changes, so that the second drawing hits the same outline
    // and erases it.
    XorViewFrame();
    m_bDrawing = m_bErasing = m_bChanged = 0;
    m_nN = m_nSizeChoice == 1 ? 64 : 32;
    m_nHalf = m_nN / 2;
    m_nCursorX = m_nCursorY = kEraserNoCell;
    // The ranges come before UpdateScrollPos, which divides by their steps.
    SetRange(&m_h, m_nWidth, m_nN, m_nHalf);
    SetRange(&m_v, m_nHeight, m_nN, m_nHalf);
    SetCenter(m_dCenterX, m_dCenterY);
    LoadPixels();
    UpdateScrollPos(3);
    Refresh(CEraserEditorWindow::kAll);
    XorViewFrame();
}

// N stays the same, so the scroll ranges still hold and only the positions follow.
void CDlgEraserEditor::MoveTo(double x, double y) {
    XorViewFrame();
    SetCenter(x, y);
    LoadPixels();
    UpdateScrollPos(3);
    Refresh(CEraserEditorWindow::kCells);
    XorViewFrame();
}

// A line moves by one step, which shifts the bar by one position; a page moves by the N pixels of
// the window.
void CDlgEraserEditor::Scroll(ScrollBar* bar, double* centre, int code, int pos, int flag) {
    switch (code) {
        case kEraserLineBack:
            *centre -= bar->step;
            break;
        case kEraserLineOn:
            *centre += bar->step;
            break;
        case kEraserPageBack:
            *centre -= m_nN;
            break;
        case kEraserPageOn:
            *centre += m_nN;
            break;
        case kEraserThumbTrack:
            *centre = static_cast<double>(pos) * bar->step;
            break;
        default:
            return;
    }
    // The pointer refers to one of these two members, so passing both clamps the coordinate just
    // changed and leaves the other as it was.
    SetCenter(m_dCenterX, m_dCenterY);
    LoadPixels();
    UpdateScrollPos(flag);
    Refresh(CEraserEditorWindow::kCells);
}

void CDlgEraserEditor::OnScroll(int bar, int code, int pos) {
    // Other codes leave before the outline is touched.
    if (code != kEraserLineBack && code != kEraserLineOn && code != kEraserPageBack &&
        code != kEraserPageOn && code != kEraserThumbTrack)
        return;
    XorViewFrame();
    if (bar == kEraserHScroll)
        Scroll(&m_h, &m_dCenterX, code, pos, 1);
    else
        Scroll(&m_v, &m_dCenterY, code, pos, 2);
    XorViewFrame();
}

void CDlgEraserEditor::SetSizeChoice(int choice) {
    m_nSizeChoice = choice == 1 ? 1 : 0;
    ResetView();
}

// ---- painting ---------------------------------------------------------------------------

BOOL CDlgEraserEditor::InCellArea(int x, int y) const {
    // For N = 32 the last point is 8 * 32 + 10 - 1 = 265, and (265 - 10) / 8 = 31, so a point
    // accepted here never yields a cell past N - 1.
    const int last = kEraserCellPixels * m_nN + kEraserCellOrigin - 1;
    return x > kEraserCellOrigin && x <= last && y > kEraserCellOrigin && y <= last;
}

int CDlgEraserEditor::PenWidth() const {
    return m_pDoc ? std::clamp(m_pDoc->m_eraser.penWidth, kPenMin, kPenMax) : 1;
}

BOOL CDlgEraserEditor::ApplyBrush(int cellX, int cellY, int colour) {
    const rastImage image = Raster();
    if (!image || !m_gc) return FALSE;
    const int w = PenWidth();
    // The square lies about the cell, with an even width reaching one pixel further left and up:
    // width 3 at cell 5 covers 4..6, width 4 covers 3..6.
    const int x0 = cellX + Left() - w / 2, y0 = cellY + Top() - w / 2;
    // Pixels past the raster's edges are not part of it and stay as they are.
    const int iw = static_cast<int>(rastGetImageWidth(image));
    const int ih = static_cast<int>(rastGetImageHeight(image));
    BOOL changed = FALSE;
    rastSetGCColor(m_gc, colour);
    for (int y = std::max(y0, 0); y < y0 + w && y < ih; ++y)
        for (int x = std::max(x0, 0); x < x0 + w && x < iw; ++x) {
            // A pixel that already has the colour is skipped, so a stroke over finished pixels
            // does not count as a change.
            if ((rastPixelIsBlack(image, x, y) != 0) == (colour == 1)) continue;
            const G_POINT p{static_cast<double>(x), static_cast<double>(y)};
            if (rastPoint(image, m_gc, &p)) changed = TRUE;
        }
    if (!changed) return FALSE;
    m_bChanged = 1;
    // Black pixels mean the layer is no longer blank. Erasing leaves the flag alone, as other
    // black pixels may remain.
    if (colour == 1)
        if (CRasterLayer* layer = m_pDoc->ActiveLayer()) layer->m_bRasterBlank = 0;
    LoadPixels();
    return TRUE;
}

void CDlgEraserEditor::MoveCursorFrame(int x, int y) {
    if (!InCellArea(x, y)) {
        // Both coordinates are unset together; GetCursorFrame tests x alone and then ignores the
        // old rectangle.
        m_nCursorX = m_nCursorY = kEraserNoCell;
        return;
    }
    m_nCursorX = (x - kEraserCellOrigin) / kEraserCellPixels;
    m_nCursorY = (y - kEraserCellOrigin) / kEraserCellPixels;
    const int w = PenWidth(), limit = kEraserCellPixels * m_nN + kEraserCellOrigin;
    // The frame is clipped to the cells: width 3 at cell 0 gives l = -8 + 10 = 2, so the frame
    // runs from 10 to 26 and shows two cells.
    const int l = (m_nCursorX - w / 2) * kEraserCellPixels + kEraserCellOrigin;
    const int t = (m_nCursorY - w / 2) * kEraserCellPixels + kEraserCellOrigin;
    m_rcCursor.left = std::max(l, kEraserCellOrigin);
    m_rcCursor.top = std::max(t, kEraserCellOrigin);
    m_rcCursor.right = std::min(l + w * kEraserCellPixels, limit);
    m_rcCursor.bottom = std::min(t + w * kEraserCellPixels, limit);
}

BOOL CDlgEraserEditor::GetCursorFrame(RECT* out) const {
    if (m_nCursorX == kEraserNoCell) return FALSE;
    *out = m_rcCursor;
    return TRUE;
}

void CDlgEraserEditor::OnButtonDown(bool left, int x, int y) {
    if (!InCellArea(x, y)) return;
    const int cx = (x - kEraserCellOrigin) / kEraserCellPixels;
    const int cy = (y - kEraserCellOrigin) / kEraserCellPixels;
    if (left) {
        // A press of the other button during a stroke is ignored, so one stroke has one colour.
        if (m_bDrawing) return;
        m_bErasing = 1;
        ApplyBrush(cx, cy, 0);
    } else {
        if (m_bErasing) return;
        m_bDrawing = 1;
        ApplyBrush(cx, cy, 1);
    }
    MoveCursorFrame(x, y);
    Refresh(CEraserEditorWindow::kCells);
}

void CDlgEraserEditor::OnMouseMove(int x, int y, bool /*left*/, bool /*right*/) {
    // A newly typed pen width is checked first so that this move already paints with it. If it is
    // refused, CheckEdits ends the stroke and nothing is painted below.
    if (m_bPenWidthChanged) {
        m_bPenWidthChanged = 0;
        CheckEdits();
    }
    const int oldX = m_nCursorX, oldY = m_nCursorY;
    MoveCursorFrame(x, y);
    const bool moved = m_nCursorX != oldX || m_nCursorY != oldY;
    // Paints on entering another cell, and only while exactly one of the flags set by OnButtonDown
    // is on.
    if (moved && m_nCursorX != kEraserNoCell && (m_bErasing != 0) != (m_bDrawing != 0))
        ApplyBrush(m_nCursorX, m_nCursorY, m_bErasing ? 0 : 1);
    if (moved) Refresh(CEraserEditorWindow::kCells);
}

// The stroke flags stay set, so a stroke goes on when the mouse comes back with the button still
// held.
void CDlgEraserEditor::OnMouseLeave() {
    if (m_nCursorX == kEraserNoCell) return;
    m_nCursorX = m_nCursorY = kEraserNoCell;
    Refresh(CEraserEditorWindow::kCells);
}

void CDlgEraserEditor::OnButtonUp() {
    m_bDrawing = m_bErasing = 0;
    // The document is marked and the views repaint once per stroke, not for each cell.
    if (m_bChanged) {
        m_bChanged = 0;
        if (m_pDoc) m_pDoc->SetModifiedFlag(kDocModified);
        if (m_pHost) m_pHost->UpdateViews();
    }
    Refresh(CEraserEditorWindow::kCells);
}

// ---- the settings ----------------------------------------------------------------------

const std::string& CDlgEraserEditor::EditText(int id) const {
    return id == kEraserPenWidth ? m_strPenWidth : m_strSize;
}

void CDlgEraserEditor::SetEditText(int id, std::string text) {
    if (id == kEraserPenWidth) {
        // Only a changed pen width is flagged, since the next mouse move needs it; the eraser size
        // waits for the next CheckEdits.
        if (text != m_strPenWidth) m_bPenWidthChanged = 1;
        m_strPenWidth = std::move(text);
    } else if (id == kEraserSize) {
        m_strSize = std::move(text);
    }
}

void CDlgEraserEditor::RestoreEdits() {
    if (!m_pDoc) return;
    m_strSize = std::to_string(m_pDoc->m_eraser.size);
    m_strPenWidth = std::to_string(m_pDoc->m_eraser.penWidth);
    m_bPenWidthChanged = 0;
}

BOOL CDlgEraserEditor::CheckEdits() {
    // The message box can take the focus and so bring OnDeactivate back here; the flag stops a
    // second message.
    if (m_bChecking || !m_pDoc) return TRUE;
    int size = 0, pen = 0;
    std::string refused;
    // The first refused value is the one reported, and neither is stored unless both are valid.
    if (!ParseInRange(m_strSize, kSizeMin, kSizeMax, &size))
        refused = RangeText(kSizeMin, kSizeMax);
    else if (!ParseInRange(m_strPenWidth, kPenMin, kPenMax, &pen))
        refused = RangeText(kPenMin, kPenMax);
    if (refused.empty()) {
        m_pDoc->m_eraser.size = size;
        m_pDoc->m_eraser.penWidth = pen;
        m_strSize = std::to_string(size);
        m_strPenWidth = std::to_string(pen);
        m_bPenWidthChanged = 0;
        return TRUE;
    }
    // Painting stops here so that the stroke does not go on once the message is closed.
    m_bDrawing = m_bErasing = 0;
    m_bChecking = 1;
    MessageBoxUtf8(refused, MB_ICONWARNING);
    m_bChecking = 0;
    RestoreEdits();
    Refresh(CEraserEditorWindow::kFields);
    return FALSE;
}

void CDlgEraserEditor::OnEnd() {
    // The result is ignored: after a refused value the edits are restored and the editor still
    // ends.
    CheckEdits();
    if (m_pHost) m_pHost->EndEditor();
}
