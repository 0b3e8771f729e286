/*
 * Reviews the lines an OCR engine has read and writes corrections straight into the engine's
 * result, so there is no working copy to discard on Cancel. The form's fields hold only the
 * current line's values, and OnChanged moves them to and from the result. After a change of text,
 * font or size, UpdateString stores the line, refills the list and has the fonts worked out again.
 * Both pictures are painted from the engine's preview bitmap with the same zoom, the second with
 * the recognised text on top. The single-line editor at the end writes to the same result, but
 * only on OK.
 */
#include "dialogs/ocrimageexdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dialogs/fontdlg.h"
#include "dialogs/ocrzoom.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "document/dococr.h"
#include "elements/drawtables.h"
#include "platform/cp932.h"
#include "platform/dib.h"
#include "recognition/ocrengine.h"
#include "settings/units.h"

namespace {

// "ＭＳ ゴシック" in CP932.
constexpr char kGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

void SetFace(LOGFONT* font, const char* face) {
    // The name is cleared first and cut one byte short of the array, so it always ends in a zero.
    std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
    std::memcpy(font->lfFaceName, face, std::min(std::strlen(face), sizeof font->lfFaceName - 1));
}

// Whether a preview pixel is ink: its colour-table entry is the darker one.
bool PreviewInk(const CPackedDib& dib, int w, int h, int x, int y) {
    // Points outside the bitmap count as paper, which lets PaintPreview sample past its edges.
    if (x < 0 || y < 0 || x >= w || y >= h || dib.bytes.empty()) return false;
    const BYTE* bits = dib.Bits();
    const std::size_t stride = DibRowStride(w, 1);
    // The rows are stored from the bottom up, so row y of the picture is row h - 1 - y in memory.
    const BYTE b =
        bits[static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x / 8)];
    // The highest bit is the leftmost pixel: x = 10 is in byte 1, at bit 7 - 2 = 5.
    const int index = (b >> (7 - x % 8)) & 1;
    const RGBQUAD c = dib.Color(index);
    // Ink means that the three components average below 128, whichever of the two table entries
    // that is.
    return c.rgbRed + c.rgbGreen + c.rgbBlue < 3 * 128;
}

// The part (sx, sy, sw, sh) of the preview stretched into rc, drawn as runs of ink.
void PaintPreview(CDC* dc, const RECT& rc, const CPackedDib& dib, SIZE size, const double src[4]) {
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W <= 0 || H <= 0 || src[2] <= 0 || src[3] <= 0) return;
    const CBrush ink(RGB(0, 0, 0));
    for (int y = 0; y < H; ++y) {
        // Takes the preview row under the centre of the frame row: showing 50 rows in 100, y = 3
        // reads 1.75 rows below the top of the part.
        const int sy = static_cast<int>(src[1] + (y + 0.5) * src[3] / H);
        int x = 0;
        auto black = [&](int dx) {
            return PreviewInk(dib, size.cx, size.cy,
                              static_cast<int>(src[0] + (dx + 0.5) * src[2] / W), sy);
        };
        while (x < W) {
            if (!black(x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < W && black(x)) ++x;
            dc->FillRect(RECT{rc.left + start, rc.top + y, rc.left + x, rc.top + y + 1}, ink);
        }
    }
}

}  // namespace

CDlgOcrImageEx::CDlgOcrImageEx(COcrEngine& engine) : m_engine(engine) {
    // A font to start from in case the result has no line; the first line's font replaces it
    // further down.
    m_font = COcrResult::GetNewLineFont();
    CDlgField raster;
    raster.id = kFieldOcrRaster;
    raster.kind = CDlgField::Picture;
    raster.label = "変更前ラスタ図形:";
    raster.lines = 6;
    raster.chars = kOcrPictureChars;
    Add(raster);
    CDlgField text = raster;
    text.id = kFieldOcrTextPicture;
    text.label = "変更後ベクタ図形:";
    Add(text);
    // The correction comes first: the dialog opens with the current line's text in hand.
    AddText(kFieldOcrLineText, "", &m_strText, "認識文字変更").chars = kOcrLineChars;
    AddButton(kFieldOcrUpdateText, "文字列更新", "認識文字変更");
    AddButton(kFieldOcrFont, "フォント(&F)...", "認識文字変更");
    AddCheck(kFieldOcrFixedSize, "文字サイズ固定", &m_bFixedSize, "認識文字変更");
    AddReal(kFieldOcrFixedSizeMm, "", &m_dFixedSizeMm, 1, 0, "認識文字変更").unit = " mm";
    AddChoice(kFieldOcrLines, "認識文字(&V):", &m_nLine, {});
    AddButton(kFieldOcrEditLine, "...");
    AddText(kFieldOcrLineCounter, "", &m_strCounter).readOnly = true;
    AddCheck(kFieldOcrLearn, "現在文字学習(&T)", &m_bLearn, "学習設定");
    AddCheck(kFieldOcrLearnAll, "全て(&A)", &m_bLearnAll, "学習設定");
    AddCheck(kFieldOcrLearnNone, "全てしない(&X)", &m_bLearnNone, "学習設定");
    AddChoice(kFieldOcrKind, "文字種設定", &m_nKind, {"日本語", "英数", "日英"}, "認識スタイル変更",
              true);
    AddChoice(kFieldOcrDirection, "文字方向", &m_nDirection, {"横書き", "縦書き"},
              "認識スタイル変更", true);
    AddButton(kFieldOcrRecogniseAgain, "更新", "認識スタイル変更");
    AddChoice(kFieldOcrShow, "", &m_nShow, {"全て", "変更文字", "拡大"}, "認識イメージ表示設定",
              true);

    COcrResult& result = m_engine.GetResult();
    FillLines();
    m_bLearn = result.GetLearn(0) == 1 ? 1 : 0;
    // Assume all lines are marked and take it back at the first one that is not.
    m_bLearnAll = 1;
    for (int i = 0; i < result.GetLineCount(); ++i)
        if (result.GetLearn(i) != 1) m_bLearnAll = 0;
    // Every line starts at the height it stands at, as it is shown.
    for (int i = 0; i < result.GetLineCount(); ++i) {
        const double h = LineHeight(i);
        // Height 0 means that the line has no place, and its font is left alone.
        if (h <= 0) continue;
        result.GetLine(i)->font.lfHeight = static_cast<LONG>(-((h + 3) * OcrDisplayScale() + 0.5));
    }
    // Goes before the font is read below, because it also settles the face, character set and
    // height of the lines.
    ShowLine();
    if (const OcrLine* l = result.GetLine(0)) m_font = l->font;
    const char* first = result.GetLineText(0, nullptr);
    m_strText = CString(first ? first : "");
    m_bFixedSize = m_engine.GetFixedSize();
    // Rounded to the one decimal that the field shows: 3.527 becomes 3.5.
    m_dFixedSizeMm = std::round(m_engine.GetFixedSizeMm() * 10) / 10;
    Enable(kFieldOcrFixedSizeMm, m_bFixedSize == 1);
    const OcrParamBlock& p = m_engine.Params();
    m_nDirection = p.style == kOcrStyleVertical ? Vertical : Horizontal;
    // Mixed mode with charKind 2 is shown as alphanumeric, the other mixed settings as mixed.
    m_nKind = p.mode == kOcrModeAlnum                      ? Alphanumeric
              : p.mode == kOcrModeMixed && p.charKind == 2 ? Alphanumeric
              : p.mode == kOcrModeMixed                    ? Mixed
                                                           : Japanese;
}

void CDlgOcrImageEx::FillLines() {
    COcrResult& result = m_engine.GetResult();
    CDlgField* list = Field(kFieldOcrLines);
    list->items.clear();
    for (int i = 0; i < result.GetLineCount(); ++i) {
        const char* t = result.GetLineText(i, nullptr);
        // A line without text still gets an empty entry, which keeps the list index equal to the
        // line index that m_nLine stands for.
        list->items.push_back(vq::ToUtf8(t ? t : ""));
    }
}

// The counter, and the fonts every line is drawn with; the current line's place.
void CDlgOcrImageEx::ShowLine() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d", m_nLine + 1, m_engine.GetResult().GetLineCount());
    m_strCounter = CString(buf);
    // The fonts are worked out here for the lines of the result, not just the current one.
    SetLineFonts();
}

void CDlgOcrImageEx::SetLineFonts() {
    const CAppSettings& settings = AppSettings();
    COcrResult& result = m_engine.GetResult();
    const OcrParamBlock& p = m_engine.Params();
    // Changes the fonts inside the engine's result. The pass can be repeated safely on the
    // heights, since they are worked out from the line's place or the fixed size and not from the
    // previous font height.
    for (int i = 0; i < result.GetLineCount(); ++i) {
        OcrLine* line = result.GetLine(i);
        if (line->chars.empty()) break;
        LOGFONT& f = line->font;
        // Unsigned, because a double-byte face name starts at 0x80 or above and would compare as
        // negative in a signed char.
        const auto lead = static_cast<unsigned char>(f.lfFaceName[0]);
        // Japanese text needs a face that has the characters: names that start with a double-byte
        // character or '@' stay and get character set 128, while names that start with ASCII are
        // replaced by the Gothic face.
        if (p.mode == kOcrModeJapanese || p.mode == kOcrModeMixed) {
            if ((lead >= 0x80 || lead == '@') && f.lfCharSet != 128)
                f.lfCharSet = 128;
            else if (lead < 0x80 && lead != '@')
                SetFace(&f, kGothic), f.lfCharSet = 128;
        } else {
            // For alphanumeric text a vertical '@' face gives way to the upright Gothic one. Other
            // double-byte names keep their face and only change to character set 0.
            if (lead == '@')
                SetFace(&f, kGothic), f.lfCharSet = 0;
            else if (lead >= 0x80)
                f.lfCharSet = 0;
        }
        // Read after the replacement above, which can have removed the '@'.
        const bool verticalFace = f.lfFaceName[0] == '@';
        // Escapement counts tenths of a degree, anticlockwise. 2700 makes a vertical face run down
        // the page; in the other modes a first character at 12.5 degrees gives 125.
        if (p.mode == kOcrModeJapanese)
            f.lfEscapement = p.style == kOcrStyleVertical && verticalFace ? 2700 : 0;
        else
            f.lfEscapement = static_cast<LONG>(line->chars[0].angle * 10);
        // With the fixed size on, the lines share one height converted from millimetres; otherwise
        // each keeps the height it was read at.
        const double hp =
            m_engine.GetFixedSize() == 1
                ? UnitToPixel(UNIT_MM, m_engine.GetFixedSizeMm(), settings.m_dDefaultResolution)
                : LineHeight(i);
        f.lfHeight = static_cast<LONG>(-((hp + 3) * OcrDisplayScale() + 0.5));
    }
}

bool CDlgOcrImageEx::UpdateString() {
    COcrResult& result = m_engine.GetResult();
    // The text is stored before the size is looked at, so a refused size does not lose the
    // correction.
    result.SetLineText(m_nLine, nullptr, m_strText.c_str(), &m_font);
    FillLines();
    if (m_engine.GetFixedSize() == 1) {
        // Written as a negated comparison so that a value that is not a number is refused too. The
        // flag is left for Check, which makes the message of it.
        if (!(m_dFixedSizeMm >= kMinFixedSizeMm)) {
            m_bSizeRefused = true;
            return false;
        }
        // Must precede ShowLine, which reads the fixed size back from the engine when it sets the
        // fonts.
        m_engine.SetFixedSize(m_dFixedSizeMm);
    }
    ShowLine();
    return true;
}

bool CDlgOcrImageEx::OnChanged(int field) {
    COcrResult& result = m_engine.GetResult();
    switch (field) {
        case kFieldOcrLines: {
            // The fields still hold the previous line, so the tick and the text are fetched again
            // for the new selection.
            m_bLearn = result.GetLearn(m_nLine) == 1 ? 1 : 0;
            const char* t = result.GetLineText(m_nLine, nullptr);
            m_strText = CString(t ? t : "");
            ShowLine();
            return true;
        }
        case kFieldOcrLearn:
            result.SetLearn(m_nLine, m_bLearn);
            // One marked line rules out "none", and one unmarked line rules out "all".
            if (m_bLearn)
                m_bLearnNone = 0;
            else
                m_bLearnAll = 0;
            return true;
        case kFieldOcrLearnAll:
        case kFieldOcrLearnNone: {
            const int on = field == kFieldOcrLearnAll ? 1 : 0;
            result.SetAllLearn(on);
            m_bLearn = m_bLearnAll = on;
            m_bLearnNone = 1 - on;
            return true;
        }
        case kFieldOcrUpdateText:
            return UpdateString();
        case kFieldOcrFont: {
            // The font dialog opens with the current line's font. If it is cancelled m_font keeps
            // that font, and the update below stores it again.
            if (const OcrLine* l = result.GetLine(m_nLine)) m_font = l->font;
            if (Dialogs())
                if (const std::optional<LOGFONT> chosen = Dialogs()->ChooseFont(m_font))
                    m_font = *chosen;
            if (OcrLine* l = result.GetLine(m_nLine)) l->font = m_font;
            return UpdateString();
        }
        case kFieldOcrFixedSize:
            m_engine.SetFixedSizeFlag(m_bFixedSize);
            // The millimetre field can be edited only while the fixed size is on.
            Enable(kFieldOcrFixedSizeMm, m_bFixedSize == 1);
            return true;
        case kFieldOcrKind:
            // Sets only the engine's mode; the lines are read again when the update button is
            // pressed.
            m_engine.SetMode(m_nKind == Alphanumeric ? kOcrModeAlnum
                             : m_nKind == Mixed      ? kOcrModeMixed
                                                     : kOcrModeJapanese);
            return true;
        case kFieldOcrRecogniseAgain: {
            // One flag of the first three and one of the last two is true, matching the chosen
            // kind and direction.
            m_engine.RecognizeFile(m_nKind == Japanese, m_nKind == Alphanumeric, m_nKind == Mixed,
                                   m_nDirection == Horizontal, m_nDirection == Vertical);
            // The new run can give fewer lines, so the selection goes back to the first one before
            // anything is indexed with it.
            m_nLine = 0;
            FillLines();
            const CDlgField* list = Field(kFieldOcrLines);
            // The list holds UTF-8 while the text field does not, hence the conversion back. No
            // lines at all gives an empty text.
            m_strText = vq::FromUtf8(list->items.empty() ? std::string() : list->items[0]);
            return UpdateString();
        }
        case kFieldOcrShow:
            // The zoom and the choice of lines follow m_nShow when the pictures are painted.
            SetLineFonts();
            return true;
        case kFieldOcrEditLine: {
            m_bLearn = result.GetLearn(m_nLine) == 1 ? 1 : 0;
            CDlgOcrCharEditEx edit(m_engine);
            edit.SetLine(m_nLine);
            if (!Dialogs() || Dialogs()->Run(edit) != IDOK) return true;
            // Finish is what writes the edited text and font into the result, so it has to come
            // before the list and the text field are read from there.
            edit.Finish(IDOK);
            FillLines();
            const char* t = result.GetLineText(m_nLine, nullptr);
            m_strText = CString(t ? t : "");
            ShowLine();
            return true;
        }
        default:
            return true;
    }
}

CDlgFailure CDlgOcrImageEx::Check(int) {
    if (!m_bSizeRefused) return {};
    // Cleared as it is reported, so one refused size gives one message and the next check passes.
    m_bSizeRefused = false;
    return {kFieldOcrFixedSizeMm, 0, "入力した文字サイズが不正です。", MB_ICONWARNING};
}

bool CDlgOcrImageEx::LinePlace(int line, OcrLinePlace* place) const {
    const OcrLine* l = m_engine.GetResult().GetLine(line);
    // False for an index without a line as well as for a line whose place cannot be told; callers
    // must not read place then.
    return l && GetOcrLinePlace(*l, place);
}

double CDlgOcrImageEx::LineHeight(int line) const {
    OcrLinePlace place;
    return LinePlace(line, &place) ? place.height : 0.0;
}

bool CDlgOcrImageEx::LineBox(int line, double box[4]) const {
    OcrLinePlace place;
    if (!LinePlace(line, &place)) return false;
    const int* origin = m_engine.GetImageOrigin();
    // Moves the box by the image origin into the coordinates of the preview: with an origin of (5,
    // 8), a left edge at 100 becomes 105 and a top edge at 40 becomes 48.
    box[0] = place.box[0] + origin[0];
    box[1] = place.box[1] + origin[1];
    box[2] = place.box[2] + origin[0];
    box[3] = place.box[3] + origin[1];
    return box[2] > box[0] && box[3] > box[1];
}

COcrZoom CDlgOcrImageEx::Zoom(const RECT& rc) const {
    SIZE size{};
    m_engine.GetImageSize(&size);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    double box[4];
    // Without a usable box for the current line the whole preview is shown.
    if (!LineBox(m_nLine, box)) return OcrWholePicture(size.cx, size.cy, W, H);
    return OcrReviewZoom(box, m_nShow == Enlarged, size.cx, size.cy, W, H);
}

void CDlgOcrImageEx::PaintField(int field, CDC* dc, const RECT& rc, double) {
    const CAppSettings& settings = AppSettings();
    if (field != kFieldOcrRaster && field != kFieldOcrTextPicture) return;
    dc->FillSolidRect(rc, RGB(255, 255, 255));
    SIZE size{};
    m_engine.GetImageSize(&size);
    if (size.cx <= 0 || size.cy <= 0) return;
    // Both pictures show the same part: the chosen line, large enough to tell it from its
    // neighbours, framed in the raster picture and in the selection colour in the other.
    const COcrZoom zoom = Zoom(rc);
    const double src[4] = {zoom.x, zoom.y, zoom.w, zoom.h};
    PaintPreview(dc, rc, m_engine.GetPreviewBitmap(), size, src);
    if (field == kFieldOcrRaster) {
        double box[4];
        if (LineBox(m_nLine, box)) OcrFrameBox(dc, rc, zoom, box);
        return;
    }

    const COcrResult& result = m_engine.GetResult();
    const OcrParamBlock& p = m_engine.Params();
    const int* origin = m_engine.GetImageOrigin();
    // Frame pixels per preview pixel. A frame 400 wide that shows 200 pixels has sx = 2, so a
    // point 30 pixels into the part lands 60 into the frame.
    const double sx = (rc.right - rc.left) / src[2], sy = (rc.bottom - rc.top) / src[3];
    // 1.5 mm in pixels, taken off the line height to get the advance between characters in
    // vertical writing.
    const int step = static_cast<int>(UnitToPixel(UNIT_MM, 1.5, settings.m_dDefaultResolution));
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
    dc->SetBkMode(TRANSPARENT);
    // Text is anchored at its bottom left because the place gives the foot of the line.
    dc->SetTextAlign(TA_BOTTOM | TA_LEFT);
    for (int i = 0; i < result.GetLineCount(); ++i) {
        const OcrLine* line = result.GetLine(i);
        if (line->chars.empty()) break;
        // Apart from the setting that shows all lines, only the current one is drawn.
        if (m_nShow != AllLines && i != m_nLine) continue;
        // Where and as large as the text element will stand, over the ink it was read
        // from: the line's foot and height, not its first character's, and not the larger
        // height the line's font is shown with in the font dialog.
        OcrLinePlace place;
        if (!GetOcrLinePlace(*line, &place)) break;
        LOGFONT f = line->font;
        const double height =
            m_engine.GetFixedSize() == 1
                ? UnitToPixel(UNIT_MM, m_engine.GetFixedSizeMm(), settings.m_dDefaultResolution)
                : place.height;
        // The height is in preview pixels and is scaled like the positions. At least 1 is kept,
        // since 0 would select a default size.
        f.lfHeight = -std::max(1L, std::lround(height * sy));
        dc->SelectFont(f);
        const int colour = i == m_nLine ? settings.m_ColorTable.m_nSelectColor
                                        : settings.m_ColorTable.m_nDefaultColor;
        dc->SetTextColor(settings.m_ColorTable.m_Colors[colour]);
        const double x = static_cast<int>(place.foot[0]) + origin[0];
        const double y = static_cast<int>(place.foot[1]) + origin[1];
        auto out = [&](double px, double py, const CString& s) {
            dc->TextOut(rc.left + std::lround((px - src[0]) * sx),
                        rc.top + std::lround((py - src[1]) * sy), s);
        };
        const char* text = line->hasText ? line->text.c_str() : "";
        const bool verticalFace = line->font.lfFaceName[0] == '@';
        // Vertical writing in an upright face has to be set by hand: each character is drawn
        // separately below the one before it.
        if (p.mode == kOcrModeJapanese && p.style == kOcrStyleVertical && !verticalFace) {
            const CString full = ToFullWidth(text);
            double d = 0;
            // After ToFullWidth a character takes two bytes, so the index moves by two and a
            // single byte left at the end is not drawn. With a height of 30 and a step of 5 the
            // characters stand 0, 25, 50 pixels below the start.
            for (int k = 0; k + 1 < full.GetLength(); k += 2) {
                out(x, y + d, CString(full.c_str() + k, 2));
                d += height - step;
            }
        } else if (p.mode == kOcrModeJapanese && p.style == kOcrStyleVertical) {
            // A vertical face is drawn in one call, running down by the escapement of 2700 from
            // SetLineFonts; its start is moved right by one advance.
            out(x + static_cast<int>(height - step), y, CString(text));
        } else {
            out(x, y, CString(text));
        }
    }
    dc->RestoreDC(saved);
}

CDlgOcrCharEditEx::CDlgOcrCharEditEx(COcrEngine& engine)
    : m_font(COcrResult::GetNewLineFont()), m_engine(engine) {
    AddText(kFieldOcrEditLineText, "認識文字(T):", &m_strText).chars = kOcrLineChars;
    AddButton(kFieldOcrEditLineFont, "フォント(&F)...");
}

void CDlgOcrCharEditEx::SetLine(int line) {
    m_nLine = line;
    LOGFONT font;
    // A line without text still passes on its font and leaves the text field alone. An index
    // without a line changes neither.
    if (const char* text = m_engine.GetResult().GetLineText(line, &font)) {
        m_font = font;
        m_strText = CString(text);
    } else if (m_engine.GetResult().GetLine(line)) {
        m_font = m_engine.GetResult().GetLine(line)->font;
    }
}

bool CDlgOcrCharEditEx::OnChanged(int field) {
    if (field != kFieldOcrEditLineFont) return true;
    // No size in the font dialog; a cancelled one leaves the font as it was.
    RunFontDialog(Dialogs(), &m_font, true);
    CDlgFont::Normalize(&m_font);
    return true;
}

void CDlgOcrCharEditEx::Finish(int code) {
    m_nEnd = code;
    // Needs SetLine to have been called, as m_nLine says which line is overwritten. Any other code
    // leaves the engine's result as it was.
    if (code == IDOK)
        m_engine.GetResult().SetLineText(m_nLine, nullptr, m_strText.c_str(), &m_font);
}
