/*
 * Lets the user go through all strings of a recognition run, comparing the raster picture with the
 * same picture overlaid by the strings. SetData copies the strings into parallel vectors, and
 * m_nChar is the index into all of them. Each change on the form goes through OnChanged, which
 * updates the vectors and then has ShowChar derive the counter and the learn ticks from them.
 * Painting reads the same vectors, with one zoom calculation for both pictures so that they show
 * the same part. A second, smaller dialog edits the text and font of a single string.
 */
#include "dialogs/ocrimagedlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/fontdlg.h"
#include "dialogs/ocrzoom.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "elements/drawtables.h"
#include "platform/cp932.h"
#include "settings/settings.h"

namespace {

// The part `z` of the picture stretched into rc, white where it reaches past the picture.
void PaintPicture(CDC* dc, const COcrPicture& p, const COcrZoom& z, const RECT& rc) {
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    for (int y = 0; y < H; ++y) {
        // Samples at the centre of each frame pixel. With z.y = 10, z.h = 50 and H = 100, y = 1
        // gives 10.75 and reads row 10, y = 2 gives 11.25 and reads row 11. floor keeps positions
        // above the picture negative, so the next test skips them.
        const int sy = static_cast<int>(std::floor(z.y + (y + 0.5) * z.h / H));
        if (sy < 0 || sy >= p.height) continue;
        const COLORREF* row = p.pixels.data() + static_cast<std::size_t>(sy) * p.width;
        auto at = [&](int x) {
            const int sx = static_cast<int>(std::floor(z.x + (x + 0.5) * z.w / W));
            return sx < 0 || sx >= p.width ? RGB(255, 255, 255) : row[sx];
        };
        int x = 0;
        while (x < W) {
            const COLORREF c = at(x);
            int e = x + 1;
            while (e < W && at(e) == c) ++e;
            // White runs need no drawing, since PaintField has already filled the frame with
            // white.
            if (c != RGB(255, 255, 255))
                dc->FillSolidRect(RECT{rc.left + x, rc.top + y, rc.left + e, rc.top + y + 1}, c);
            x = e;
        }
    }
}

}  // namespace

CDlgOcrImage::CDlgOcrImage() : m_strCounter("1/1") {
    CDlgField raster;
    raster.id = kFieldOcrImageRaster;
    raster.kind = CDlgField::Picture;
    raster.label = "変更前ラスタ図形:";
    raster.lines = 6;
    raster.chars = kOcrPictureChars;
    Add(raster);
    // The copy takes over the kind and size, so both pictures get equal frames.
    CDlgField text = raster;
    text.id = kFieldOcrImageText;
    text.label = "変更後ベクタ図形:";
    Add(text);
    AddChoice(kFieldOcrImageChars, "認識文字(&V):", &m_nChar, {});
    AddButton(kFieldOcrImageEdit, "...");
    AddText(kFieldOcrImageCounter, "", &m_strCounter).readOnly = true;
    AddCheck(kFieldOcrImageLearn, "現在文字学習(&T)", &m_bLearn, "学習設定");
    AddCheck(kFieldOcrImageLearnAll, "全て(&A)", &m_bLearnAll, "学習設定");
    AddCheck(kFieldOcrImageLearnNone, "全てしない(&X)", &m_bLearnNone, "学習設定");
}

bool CDlgOcrImage::SetData(int n, const POINT* positions, const LOGFONT* fonts,
                           const CString* texts, const double* heights) {
    if (n <= 0) return false;
    // Each array must hold n entries. They are copied, and the vectors have to stay equally long
    // because one index serves them all.
    m_positions.assign(positions, positions + n);
    m_fonts.assign(fonts, fonts + n);
    m_texts.assign(texts, texts + n);
    m_heights.assign(heights, heights + n);
    const bool learning = AppSettings().m_TextConvert.m_bLearn != 0;
    m_learn.assign(static_cast<std::size_t>(n), learning ? 1 : 0);
    m_nChar = 0;
    // The list is rebuilt before ShowChar sets the counter and ticks for the first string.
    FillList();
    ShowChar();
    // Without learning nothing here trains the recogniser.
    for (int id : {kFieldOcrImageLearn, kFieldOcrImageLearnAll, kFieldOcrImageLearnNone})
        Enable(id, learning);
    return true;
}

void CDlgOcrImage::FillList() {
    CDlgField* list = Field(kFieldOcrImageChars);
    list->items.clear();
    for (const CString& t : m_texts) list->items.push_back(vq::ToUtf8(t.c_str()));
}

void CDlgOcrImage::ShowChar() {
    const int n = Count();
    // An index outside the strings falls back to the first one.
    if (m_nChar < 0 || m_nChar >= n) m_nChar = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", m_nChar + 1, n);
    m_strCounter = CString(buf);
    m_bLearn = n > 0 ? m_learn[static_cast<std::size_t>(m_nChar)] : 0;
    // The two overall ticks are counted afresh from the marks. With marks 1, 0, 1 and the second
    // string chosen, the counter reads "2/3" and all three ticks are off.
    const auto on = std::count(m_learn.begin(), m_learn.end(), 1);
    m_bLearnAll = on == n ? 1 : 0;
    m_bLearnNone = on == 0 && n > 0 ? 1 : 0;
}

void CDlgOcrImage::EditChar() {
    if (Count() == 0) return;
    const std::size_t i = static_cast<std::size_t>(m_nChar);
    CDlgOcrCharEdit dlg;
    LOGFONT font = m_fonts[i];
    // The dialog gets the height as the recogniser measured it, cut to a whole number, in place of
    // the picture font's height.
    font.lfHeight = static_cast<LONG>(m_heights[i]);
    dlg.SetData(m_texts[i], font);
    if (!Dialogs() || Dialogs()->Run(dlg) != IDOK) return;
    m_texts[i] = dlg.m_strText;
    // PaintField scales the font's own height, so that height is kept and put back after the
    // edited font is taken over.
    const LONG height = m_fonts[i].lfHeight;
    m_fonts[i] = dlg.m_font;
    m_fonts[i].lfHeight = height;
    FillList();
}

bool CDlgOcrImage::OnChanged(int field) {
    const std::size_t i = static_cast<std::size_t>(m_nChar);
    switch (field) {
        case kFieldOcrImageLearn:
            if (i < m_learn.size()) m_learn[i] = m_bLearn ? 1 : 0;
            break;
        case kFieldOcrImageLearnAll:
        case kFieldOcrImageLearnNone:
            // Both overall ticks act as commands: a click sets every mark whatever state the tick
            // ends up in, and ShowChar below then sets the ticks to match.
            std::fill(m_learn.begin(), m_learn.end(), field == kFieldOcrImageLearnAll ? 1 : 0);
            break;
        case kFieldOcrImageEdit:
            EditChar();
            break;
        default:
            break;
    }
    ShowChar();
    return true;
}

bool CDlgOcrImage::StringBox(CDC* dc, std::size_t k, double box[4]) const {
    if (k >= m_texts.size()) return false;
    // There may be fewer ink boxes than strings; a string without one, or with an empty one, is
    // measured with its font instead.
    if (k < m_inkBoxes.size()) {
        const std::array<double, 4>& ink = m_inkBoxes[k];
        if (ink[2] > ink[0] && ink[3] > ink[1]) {
            std::copy(ink.begin(), ink.end(), box);
            return true;
        }
    }
    const LOGFONT& f = m_fonts[k];
    const int saved = dc->SaveDC();
    dc->SelectFont(f);
    const SIZE e = dc->GetTextExtent(m_texts[k]);
    dc->RestoreDC(saved);
    // The text runs from its top-left corner along its escapement.
    const double a = f.lfEscapement * 3.141592653589793 / 1800.0;
    // The sine is negated because y grows downwards. An escapement of 900 gives (ux, uy) = (0,
    // -1), so an extent of 100 by 20 placed at (50, 200) covers x 50 to 70 and y 100 to 200.
    const double ux = std::cos(a), uy = -std::sin(a);
    const double px = m_positions[k].x, py = m_positions[k].y;
    const double xs[4] = {px, px + e.cx * ux, px + e.cx * ux - e.cy * uy, px - e.cy * uy};
    const double ys[4] = {py, py + e.cx * uy, py + e.cx * uy + e.cy * ux, py + e.cy * ux};
    box[0] = *std::min_element(xs, xs + 4);
    box[1] = *std::min_element(ys, ys + 4);
    box[2] = *std::max_element(xs, xs + 4);
    box[3] = *std::max_element(ys, ys + 4);
    // A text without any extent gives no box, and the caller then shows the whole picture.
    return box[2] > box[0] && box[3] > box[1];
}

void CDlgOcrImage::PaintField(int field, CDC* dc, const RECT& rc, double) {
    const CAppSettings& settings = AppSettings();
    if (field != kFieldOcrImageRaster && field != kFieldOcrImageText) return;
    dc->FillSolidRect(rc, RGB(255, 255, 255));
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (m_raster.Empty() || W <= 0 || H <= 0) return;
    // Both pictures show the same part: the chosen string, large enough to tell it from
    // its neighbours, framed in the raster picture and in the selection colour in the other.
    const std::size_t chosen = static_cast<std::size_t>(m_nChar);
    double box[4];
    const bool hasBox = StringBox(dc, chosen, box);
    // The zoom is fitted to the box of the chosen string, or to the whole picture when there is
    // none. The raster picture and the text picture both pass here.
    const COcrZoom zoom = hasBox ? OcrReviewZoom(box, false, m_raster.width, m_raster.height, W, H)
                                 : OcrWholePicture(m_raster.width, m_raster.height, W, H);
    PaintPicture(dc, m_raster, zoom, rc);
    if (field != kFieldOcrImageText) {
        if (hasBox) OcrFrameBox(dc, rc, zoom, box);
        return;
    }
    // Every string in the element colour, the selected one again over it in the
    // selection colour.
    const double scale = zoom.Scale(rc);
    const int saved = dc->SaveDC();
    // Strings outside the zoomed part would otherwise be drawn over the rest of the form.
    dc->IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_TOP | TA_LEFT);
    auto draw = [&](std::size_t k, int colour) {
        LOGFONT f = m_fonts[k];
        // A height of -20 at scale 1.5 becomes -30. The minimum of 1 matters because a height of 0
        // makes Windows choose a default size.
        f.lfHeight = -std::max(1L, std::lround(std::labs(f.lfHeight) * scale));
        dc->SelectFont(f);
        dc->SetTextColor(settings.m_ColorTable.m_Colors[colour]);
        dc->TextOut(std::lround(zoom.ToFrameX(rc, m_positions[k].x)),
                    std::lround(zoom.ToFrameY(rc, m_positions[k].y)), m_texts[k]);
    };
    for (std::size_t k = 0; k < m_texts.size(); ++k) draw(k, settings.m_ColorTable.m_nDefaultColor);
    if (chosen < m_texts.size()) draw(chosen, settings.m_ColorTable.m_nSelectColor);
    dc->RestoreDC(saved);
}

CDlgOcrCharEdit::CDlgOcrCharEdit() {
    AddText(kFieldOcrCharText, "認識文字(T):", &m_strText).chars = kOcrLineChars;
    AddButton(kFieldOcrCharFont, "フォント(&F)...");
}

bool CDlgOcrCharEdit::OnChanged(int field) {
    if (field != kFieldOcrCharFont) return true;
    // The font dialog without its size list: the string keeps its recognised height. A
    // cancelled dialog leaves the font as it was.
    RunFontDialog(Dialogs(), &m_font, true);
    // Runs after a cancelled font dialog as well.
    CDlgFont::Normalize(&m_font);
    return true;
}

CDlgFailure CDlgOcrCharEdit::Check(int code) {
    // An empty text is refused without a word; the field takes the focus.
    if (code == IDOK && m_strText.IsEmpty()) return {kFieldOcrCharText, 0, {}, 0};
    return {};
}
