#include "dialogs/ocrimagedlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/fontdlg.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "elements/drawtables.h"
#include "platform/cp932.h"
#include "settings/settings.h"

namespace {

// Where the picture lies in rc: kept in proportion and centred. The scale is 0 when there
// is nothing to show.
struct Fit {
    double scale = 0;
    int left = 0, top = 0;
};

Fit FitInto(const COcrPicture& p, const RECT& rc) {
    Fit f;
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (p.Empty() || W <= 0 || H <= 0) return f;
    f.scale = std::min(static_cast<double>(W) / p.width, static_cast<double>(H) / p.height);
    const int w = static_cast<int>(p.width * f.scale), h = static_cast<int>(p.height * f.scale);
    f.left = rc.left + (W - w) / 2;
    f.top = rc.top + (H - h) / 2;
    return f;
}

void PaintPicture(CDC* dc, const COcrPicture& p, const Fit& f) {
    const int w = static_cast<int>(p.width * f.scale), h = static_cast<int>(p.height * f.scale);
    for (int y = 0; y < h; ++y) {
        const int sy = std::min(p.height - 1, static_cast<int>(y / f.scale));
        const COLORREF* row = p.pixels.data() + static_cast<std::size_t>(sy) * p.width;
        auto at = [&](int x) { return row[std::min(p.width - 1, static_cast<int>(x / f.scale))]; };
        int x = 0;
        while (x < w) {
            const COLORREF c = at(x);
            int e = x + 1;
            while (e < w && at(e) == c) ++e;
            dc->FillSolidRect(RECT{f.left + x, f.top + y, f.left + e, f.top + y + 1}, c);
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
    Add(raster);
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
    m_positions.assign(positions, positions + n);
    m_fonts.assign(fonts, fonts + n);
    m_texts.assign(texts, texts + n);
    m_heights.assign(heights, heights + n);
    m_learn.assign(static_cast<std::size_t>(n), g_TextConvert.m_bLearn ? 1 : 0);
    m_nChar = 0;
    FillList();
    ShowChar();
    // Without learning nothing here trains the recogniser.
    const bool learning = g_TextConvert.m_bLearn != 0;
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
    if (m_nChar < 0 || m_nChar >= n) m_nChar = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", m_nChar + 1, n);
    m_strCounter = CString(buf);
    m_bLearn = n > 0 ? m_learn[static_cast<std::size_t>(m_nChar)] : 0;
    const auto on = std::count(m_learn.begin(), m_learn.end(), 1);
    m_bLearnAll = on == n ? 1 : 0;
    m_bLearnNone = on == 0 && n > 0 ? 1 : 0;
}

void CDlgOcrImage::EditChar() {
    if (Count() == 0) return;
    const std::size_t i = static_cast<std::size_t>(m_nChar);
    CDlgOcrCharEdit dlg;
    LOGFONT font = m_fonts[i];
    font.lfHeight = static_cast<LONG>(m_heights[i]);
    dlg.SetData(m_texts[i], font);
    if (!Dialogs() || Dialogs()->Run(dlg) != IDOK) return;
    m_texts[i] = dlg.m_strText;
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

void CDlgOcrImage::PaintField(int field, CDC* dc, const RECT& rc, double) {
    if (field != kFieldOcrImageRaster && field != kFieldOcrImageText) return;
    dc->FillSolidRect(rc, RGB(255, 255, 255));
    const Fit fit = FitInto(m_raster, rc);
    if (fit.scale <= 0) return;
    PaintPicture(dc, m_raster, fit);
    if (field != kFieldOcrImageText) return;
    // Every string in the element colour, the selected one again over it in the
    // selection colour.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_TOP | TA_LEFT);
    auto draw = [&](std::size_t k, int colour) {
        LOGFONT f = m_fonts[k];
        f.lfHeight = -std::max(1L, std::lround(std::labs(f.lfHeight) * fit.scale));
        dc->SelectFont(f);
        dc->SetTextColor(g_ColorTable.m_Colors[colour]);
        dc->TextOut(fit.left + std::lround(m_positions[k].x * fit.scale),
                    fit.top + std::lround(m_positions[k].y * fit.scale), m_texts[k]);
    };
    for (std::size_t k = 0; k < m_texts.size(); ++k) draw(k, g_ColorTable.m_nDefaultColor);
    if (static_cast<std::size_t>(m_nChar) < m_texts.size())
        draw(static_cast<std::size_t>(m_nChar), g_ColorTable.m_nSelectColor);
    dc->RestoreDC(saved);
}

CDlgOcrCharEdit::CDlgOcrCharEdit() {
    AddText(kFieldOcrCharText, "認識文字(T):", &m_strText);
    AddButton(kFieldOcrCharFont, "フォント(&F)...");
}

bool CDlgOcrCharEdit::OnChanged(int field) {
    if (field != kFieldOcrCharFont) return true;
    // The font dialog without its size list: the string keeps its recognised height. A
    // cancelled dialog leaves the font as it was.
    RunFontDialog(Dialogs(), &m_font, true);
    CDlgFont::Normalize(&m_font);
    return true;
}

CDlgFailure CDlgOcrCharEdit::Check(int code) {
    // An empty text is refused without a word; the field takes the focus.
    if (code == IDOK && m_strText.IsEmpty()) return {kFieldOcrCharText, 0, {}, 0};
    return {};
}
