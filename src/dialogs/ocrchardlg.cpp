/*
 * Puts the questions of a recognition run to the user and hands the answers back as small result
 * codes. InstallOcrWindows registers the functions that the run calls. The character and string
 * functions fill a dialog model from the request struct, run it through the dialog service they
 * are given and copy the user's values back into the same struct. The engine's result window works
 * on the engine itself, so only its OK or not comes back.
 */
#include "dialogs/ocrchardlg.h"

#include <algorithm>

#include "dialogs/ocrimageexdlg.h"
#include "dialogs/ocrstringdlg.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "document/dococr.h"
#include "elements/drawtables.h"

namespace {

// The picture is square; its side in text lines of the form makes it about 200 pixels
// high on a usual screen.
constexpr int kPictureLines = 11;

}  // namespace

CDlgOcrChar::CDlgOcrChar() {
    CDlgField& picture = Add(CDlgField{});
    picture.id = kFieldOcrCharPicture;
    picture.kind = CDlgField::Picture;
    picture.lines = kPictureLines;
    AddText(kFieldOcrChar, "文字(&S):", &m_strChar);
    AddInteger(kFieldOcrConfidence, "信用度(&N):", &m_nConfidence, 0, 100).unit = "%";
    AddReal(kFieldOcrAngle, "角度(&A):", &m_dAngle, 1, 0).unit = "Deg";
    CDlgField& ignore = AddButton(kFieldOcrIgnore, "無視(&Q)");
    // The field id doubles as the closing code, which ConfirmOcrCharInDialog recognises and turns
    // into -1.
    ignore.closeCode = kFieldOcrIgnore;
    ignore.closeReads = false;
}

void CDlgOcrChar::SetData(const COcrCharConfirm& c) {
    m_strChar = c.character;
    m_nConfidence = c.confidence;
    m_dAngle = c.angle;
    const std::size_t side = COcrCharConfirm::kSide;
    // A picture of any other size is dropped, because PaintField indexes the bytes as a full kSide
    // by kSide square without checking again.
    m_picture = c.picture.size() == side * side ? c.picture : std::vector<std::uint8_t>();
    Enable(kFieldOcrChar, !(c.mode & 1));
    Enable(kFieldOcrAngle, !(c.mode & 2));
}

CDlgFailure CDlgOcrChar::Check(int code) {
    // Ignoring or cancelling must work with an empty character field, so only OK is checked.
    if (code != IDOK) return {};
    // Without a character there is nothing to accept: the field takes the focus again.
    if (m_strChar.IsEmpty()) return {kFieldOcrChar, 0, {}, 0};
    return TextLengthFailure(kFieldOcrChar, m_strChar, 1);
}

void CDlgOcrChar::PaintField(int field, CDC* dc, const RECT& rc, double) {
    const CAppSettings& settings = AppSettings();
    if (field != kFieldOcrCharPicture) return;
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (W <= 0 || H <= 0) return;
    dc->FillSolidRect(rc, RGB(255, 255, 255));
    const int side = COcrCharConfirm::kSide;
    if (m_picture.empty()) return;
    // The square picture kept square, as large as the frame allows, centred.
    const int s = std::max(1, std::min(W, H) - 2);
    // In a frame of 220 by 202 the side s is 200, which leaves 10 pixels to the left and 1 above.
    const int x0 = rc.left + (W - s) / 2, y0 = rc.top + (H - s) / 2;
    // The surroundings in the first colour of the table (black on a light screen), the
    // character's own pixels in the selection colour; never white on the white paper.
    COLORREF around = settings.m_ColorTable.GetColor(0);
    if (around == RGB(255, 255, 255)) around = RGB(0, 0, 0);
    const CBrush pens[2] = {
        CBrush(around),
        CBrush(settings.m_ColorTable.GetColor(settings.m_ColorTable.m_nSelectColor))};
    for (int y = 0; y < s; ++y) {
        // Nearest sample from above: with a side of 200 and s = 100, row 50 reads picture row 100.
        const int sy = std::min(side - 1, y * side / s);
        const std::uint8_t* row = m_picture.data() + static_cast<std::size_t>(sy) * side;
        auto at = [&](int x) { return row[std::min(side - 1, x * side / s)]; };
        // Equal neighbours are joined into one rectangle per run. Value 0 is paper and stays
        // white; 1 and 2 pick pens[0] and pens[1].
        for (int x = 0; x < s;) {
            const std::uint8_t v = at(x);
            const int start = x;
            while (x < s && at(x) == v) ++x;
            if (v == 1 || v == 2) dc->FillRect(RECT{x0 + start, y0 + y, x0 + x, y0 + y + 1}, pens[v - 1]);
        }
    }
}

int ConfirmOcrCharInDialog(CDialogService& dialogs, COcrCharConfirm& c) {
    CDlgOcrChar dlg;
    dlg.SetData(c);
    const int code = dialogs.Run(dlg);
    // The character goes back whatever the closing code was, the angle only when mode bit 1 left
    // it open to editing.
    c.character = dlg.m_strChar;
    if (!(c.mode & 2)) c.angle = dlg.m_dAngle;
    if (code == kFieldOcrIgnore) return -1;
    return code == IDOK ? 1 : 0;
}

int OcrReviewStringInDialog(CDialogService& dialogs, COcrStringReview& r) {
    CDlgOcrString dlg(r.fixedSize);
    dlg.SetCounter(r.count, r.index);
    dlg.m_font = r.font;
    dlg.SetText(r.text);
    dlg.SetPicture(r.picture, r.pictureWidth, r.pictureHeight);
    const int code = dialogs.Run(dlg);
    dlg.Finish(code);
    // Stop is told apart before the general test, since any other code than OK counts as a skip.
    // The text and font in r change only on acceptance.
    if (code == kFieldOcrStop) return static_cast<int>(kOcrReviewStop);
    if (code != IDOK) return static_cast<int>(kOcrReviewSkip);
    r.text = dlg.m_strText;
    r.font = dlg.m_font;
    return static_cast<int>(kOcrReviewAccept);
}

void InstallOcrWindows() {
    COcrWindows w;
    w.reviewString = &OcrReviewStringInDialog;
    w.confirmChar = &ConfirmOcrCharInDialog;
    w.reviewResult = [](CDialogService& dialogs, COcrEngine& engine) {
        CDlgOcrImageEx dlg(engine);
        return dialogs.Run(dlg) == IDOK;
    };
    // The whole set of hooks is replaced in one assignment.
    OcrUi().windows = std::move(w);
}
