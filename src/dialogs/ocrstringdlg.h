#pragma once
// "認識文字列": one recognised string at a time, shown with the picture of the raster it
// was read from; the user corrects it and accepts it, skips it or stops the whole run.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"

inline constexpr int kFieldOcrCounter = 3089;
inline constexpr int kFieldOcrString = 3087;
inline constexpr int kFieldOcrPicture = 3088;
// 中止(&S): ends the dialog with its own code.
inline constexpr int kFieldOcrStop = 3129;

class CDlgOcrString : public CDialogModel {
public:
    CDlgOcrString();
    std::string Title() const override { return "認識文字列"; }
    bool HasSave() const override { return false; }
    // The counter reads "current/total".
    void SetCounter(int total, int current);
    void SetText(const CString& text) { m_strText = text; }
    // The raster of the string: w x h cells, row by row, non-zero for ink.
    void SetPicture(std::vector<std::uint8_t> ink, int w, int h);
    void PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) override;
    void Finish(int code) override { m_nEnd = code; }

    CString m_strCounter;
    CString m_strText;
    int m_nEnd = 0;

private:
    std::vector<std::uint8_t> m_ink;
    int m_nWidth = 0, m_nHeight = 0;
};
