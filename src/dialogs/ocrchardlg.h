#pragma once
// "文字単位認識": one character the trainable recogniser asks about, shown as a picture
// of the character (its own pixels in the selection colour over its surroundings) with
// the recognised code, its confidence and its angle. The user accepts the character as
// it stands or corrected, ignores it (it leaves the strings), or cancels the whole run.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"

struct COcrCharConfirm;
struct COcrStringReview;

inline constexpr int kFieldOcrCharPicture = 3122;
inline constexpr int kFieldOcrChar = 3133;
inline constexpr int kFieldOcrConfidence = 3130;
inline constexpr int kFieldOcrAngle = 3131;
// 無視(&Q): ends the dialog with its own code.
inline constexpr int kFieldOcrIgnore = 3137;

class CDlgOcrChar : public CDialogModel {
public:
    CDlgOcrChar();
    std::string Title() const override { return "文字単位認識"; }
    bool HasSave() const override { return false; }
    // The picture, the character, its angle and confidence; mode bit 0 locks the
    // character, bit 1 the angle.
    void SetData(const COcrCharConfirm& c);
    void PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) override;
    void Finish(int code) override { m_nEnd = code; }

    CString m_strChar;
    int m_nConfidence = 0;
    double m_dAngle = 0.0;
    int m_nEnd = 0;

protected:
    CDlgFailure Check(int code) override;

private:
    std::vector<std::uint8_t> m_picture;  // 200 x 200: 0 paper, 1 surroundings, 2 the character
};

class CDialogService;
// Asks about one character in "文字単位認識": 1 accepted (the character and, unless
// locked, the angle as the user left them), 0 the run cancelled, -1 the character ignored.
int ConfirmOcrCharInDialog(CDialogService& dialogs, COcrCharConfirm& c);
// "認識文字列" for one string of the trainable recogniser's run: the string and its font
// come back on OK. kOcrReviewAccept, kOcrReviewSkip (Cancel) or kOcrReviewStop (中止).
int OcrReviewStringInDialog(CDialogService& dialogs, COcrStringReview& review);

// Makes the recognition runs show their windows through the dialog service of the
// document that runs them: the strings in "認識文字列", the characters in "文字単位認識",
// the engine's result in "文字認識イメージ". A hook a caller installs still comes first.
void InstallOcrWindows();
