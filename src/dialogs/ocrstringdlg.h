#pragma once
// "認識文字列": one recognised string at a time, shown with the picture of the raster it
// was read from; the user corrects it, picks its font, fixes the character size of the
// recognised texts and accepts it, skips it or stops the whole run. An empty string is
// refused: the field keeps the focus.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "settings/appsettings.h"

inline constexpr int kFieldOcrCounter = 3089;
inline constexpr int kFieldOcrString = 3087;
inline constexpr int kFieldOcrPicture = 3088;
// 中止(&A): ends the dialog with its own code.
inline constexpr int kFieldOcrStop = 3129;
inline constexpr int kFieldOcrStringFont = 3031;
inline constexpr int kFieldOcrStringFixed = 3229;
inline constexpr int kFieldOcrStringSize = 3025;

class CDlgOcrString : public CDialogModel {
public:
    // The fixed size and its switch start from the run's; the switch is written back at
    // once, the size with OK.
    explicit CDlgOcrString(COcrFixedCharSize& fixedSize);
    std::string Title() const override { return "認識文字列"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    // The counter reads "current/total".
    void SetCounter(int total, int current);
    // The string, and the font's height unless height is 0.
    void SetText(const CString& text, int height = 0);
    // The raster of the string: w x h cells, row by row, non-zero for ink.
    void SetPicture(std::vector<std::uint8_t> ink, int w, int h);
    void PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) override;
    // OK keeps the size as the application's fixed character size.
    void Finish(int code) override;

    CString m_strCounter;
    CString m_strText;
    LOGFONT m_font;
    int m_bFixed = 0;
    double m_dSize = 0.0;  // mm
    int m_nEnd = 0;

protected:
    CDlgFailure Check(int code) override;

private:
    COcrFixedCharSize& m_fixedSize;
    std::vector<std::uint8_t> m_ink;
    int m_nWidth = 0, m_nHeight = 0;
};
