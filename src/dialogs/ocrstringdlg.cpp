#include "dialogs/ocrstringdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/fontdlg.h"
#include "dialogs/ocrzoom.h"
#include "dialogs/textedit.h"

namespace {

LOGFONT StartFont() {
    LOGFONT f{};
    f.lfHeight = 10;
    f.lfWeight = 400;
    f.lfCharSet = 128;
    f.lfQuality = 1;
    f.lfPitchAndFamily = 1;
    static const char kGothic[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    std::memcpy(f.lfFaceName, kGothic, sizeof kGothic);
    return f;
}

}  // namespace

CDlgOcrString::CDlgOcrString(COcrFixedCharSize& fixedSize)
    : m_strCounter("1/1"),
      m_font(StartFont()),
      m_bFixed(fixedSize.on),
      m_dSize(fixedSize.mm),
      m_fixedSize(fixedSize) {
    CDlgField& counter = AddText(kFieldOcrCounter, "", &m_strCounter);
    counter.readOnly = true;
    CDlgField& picture = Add(CDlgField{});
    picture.id = kFieldOcrPicture;
    picture.kind = CDlgField::Picture;
    picture.lines = 5;
    picture.chars = kOcrPictureChars;
    AddText(kFieldOcrString, "文字列(&T):", &m_strText).chars = kOcrLineChars;
    AddCheck(kFieldOcrStringFixed, "文字サイズ固定(&S)", &m_bFixed);
    CDlgField& size = AddReal(kFieldOcrStringSize, "文字サイズ", &m_dSize, 0, 10000);
    size.unit = "mm";
    size.enabled = m_bFixed != 0;
    AddButton(kFieldOcrStringFont, "フォント(&F)...");
    // Abort's key, as Japanese message boxes give 中止: S belongs to 文字サイズ固定, which
    // carries it in every text dialog.
    CDlgField& stop = AddButton(kFieldOcrStop, "中止(&A)");
    stop.closeCode = kFieldOcrStop;
    stop.closeReads = false;
}

void CDlgOcrString::SetText(const CString& text, int height) {
    m_strText = text;
    if (height != 0) m_font.lfHeight = height;
}

bool CDlgOcrString::OnChanged(int field) {
    switch (field) {
        case kFieldOcrStringFixed:
            // The switch holds for the rest of the program's run at once, even when the
            // dialog is then cancelled; the size only with OK.
            Enable(kFieldOcrStringSize, m_bFixed != 0);
            m_fixedSize.on = m_bFixed != 0 ? 1 : 0;
            return true;
        case kFieldOcrStringFont: {
            // With the size fixed the font dialog offers no size. A cancelled dialog
            // leaves the font as it was.
            LOGFONT chosen = m_font;
            if (RunFontDialog(Dialogs(), &chosen, m_fixedSize.on != 0)) m_font = chosen;
            CDlgFont::Normalize(&m_font);
            return true;
        }
        default:
            return true;
    }
}

CDlgFailure CDlgOcrString::Check(int code) {
    // An empty string would make a text nobody sees: refused without a word, the field
    // takes the focus.
    if (code == IDOK && m_strText.IsEmpty()) return {kFieldOcrString, 0, {}, 0};
    return {};
}

void CDlgOcrString::Finish(int code) {
    m_nEnd = code;
    if (code == IDOK) m_fixedSize.mm = m_dSize;
}

void CDlgOcrString::SetCounter(int total, int current) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", current, total);
    m_strCounter = CString(buf);
}

void CDlgOcrString::SetPicture(std::vector<std::uint8_t> ink, int w, int h) {
    if (w <= 0 || h <= 0 || ink.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        ink.clear(), w = h = 0;
    m_ink = std::move(ink);
    m_nWidth = w;
    m_nHeight = h;
}

void CDlgOcrString::PaintField(int field, CDC* dc, const RECT& rc, double) {
    if (field != kFieldOcrPicture) return;
    dc->FillSolidRect(rc, RGB(255, 255, 255));
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (m_nWidth == 0 || W <= 0 || H <= 0) return;
    // The whole area, kept in proportion and centred.
    const double s = std::min(static_cast<double>(W) / m_nWidth, static_cast<double>(H) / m_nHeight);
    const int w = std::max(1, static_cast<int>(m_nWidth * s));
    const int h = std::max(1, static_cast<int>(m_nHeight * s));
    const int x0 = rc.left + (W - w) / 2, y0 = rc.top + (H - h) / 2;
    const CBrush ink(RGB(0, 0, 0));
    for (int y = 0; y < h; ++y) {
        const int sy = std::min(m_nHeight - 1, static_cast<int>(y / s));
        const std::uint8_t* row = m_ink.data() + static_cast<std::size_t>(sy) * m_nWidth;
        int x = 0;
        while (x < w) {
            auto black = [&](int dx) { return row[std::min(m_nWidth - 1, static_cast<int>(dx / s))] != 0; };
            if (!black(x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && black(x)) ++x;
            dc->FillRect(RECT{x0 + start, y0 + y, x0 + x, y0 + y + 1}, ink);
        }
    }
}
