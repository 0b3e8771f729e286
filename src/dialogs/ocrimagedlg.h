#pragma once
// "文字認識イメージ" of the trainable recogniser: every string of a run at once, over the
// picture of the recognised area as it showed on the screen and the same picture with the
// strings drawn where their text elements will lie. The user steps through the strings,
// corrects one in "認識文字変更" and chooses which of them train the recogniser; the opener
// reads the texts, fonts and learn marks after OK.
//
// "認識文字変更" (CDlgOcrCharEdit): the text and font of one string; the font dialog it
// opens offers no size, the string keeps the height it was recognised with.
#include <array>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"

// A picture in screen pixels, row by row from the top.
struct COcrPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    bool Empty() const {
        return width <= 0 || height <= 0 ||
               pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

inline constexpr int kFieldOcrImageRaster = 3122;
inline constexpr int kFieldOcrImageText = 3123;
inline constexpr int kFieldOcrImageChars = 3124;
inline constexpr int kFieldOcrImageEdit = 3606;
inline constexpr int kFieldOcrImageCounter = 3089;
inline constexpr int kFieldOcrImageLearn = 3125;
inline constexpr int kFieldOcrImageLearnAll = 3126;
inline constexpr int kFieldOcrImageLearnNone = 3127;

class CDlgOcrImage : public CDialogModel {
public:
    CDlgOcrImage();
    std::string Title() const override { return "文字認識イメージ"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) override;
    void Finish(int code) override { m_nEnd = code; }

    // The picture of the area; the strings are drawn over a copy of it.
    void SetDrawObjects(COcrPicture raster) { m_raster = std::move(raster); }
    // The strings: where each one's top-left corner lies in the picture, its font (in
    // picture pixels), its text and its height as the recogniser measured it (a negative
    // font height, not yet whole). Every learn mark starts at the learn setting. false,
    // and nothing set, for no string.
    bool SetData(int n, const POINT* positions, const LOGFONT* fonts, const CString* texts,
                 const double* heights);

    // Where each string's ink lies in the picture (left, top, right, bottom), when the
    // recogniser tells it: the frame spans the ink rather than the string as the display
    // font draws it. An empty box leaves that string to its font.
    void SetInkBoxes(std::vector<std::array<double, 4>> boxes) { m_inkBoxes = std::move(boxes); }
    // The box the chosen string is framed by in the picture; false for none.
    bool FrameBox(CDC* dc, double box[4]) const {
        return StringBox(dc, static_cast<std::size_t>(m_nChar), box);
    }

    int Count() const { return static_cast<int>(m_texts.size()); }
    const CString& Text(int i) const { return m_texts[static_cast<std::size_t>(i)]; }
    const LOGFONT& Font(int i) const { return m_fonts[static_cast<std::size_t>(i)]; }
    int Learn(int i) const { return m_learn[static_cast<std::size_t>(i)]; }
    POINT Position(int i) const { return m_positions[static_cast<std::size_t>(i)]; }
    const COcrPicture& Picture() const { return m_raster; }

    int m_nChar = 0;  // the list's selection
    CString m_strCounter;
    int m_bLearn = 0;
    int m_bLearnAll = 0;
    int m_bLearnNone = 0;
    int m_nEnd = 0;

private:
    // The learn boxes and the counter for the selected string.
    void ShowChar();
    // "認識文字変更" on the selected string.
    void EditChar();
    // The box a string covers in the picture, measured on dc; false for none.
    bool StringBox(CDC* dc, std::size_t k, double box[4]) const;
    void FillList();

    COcrPicture m_raster;
    std::vector<POINT> m_positions;
    std::vector<LOGFONT> m_fonts;
    std::vector<CString> m_texts;
    std::vector<int> m_learn;
    std::vector<double> m_heights;
    std::vector<std::array<double, 4>> m_inkBoxes;
};

inline constexpr int kFieldOcrCharText = 3128;
inline constexpr int kFieldOcrCharFont = 3031;

class CDlgOcrCharEdit : public CDialogModel {
public:
    CDlgOcrCharEdit();
    std::string Title() const override { return "認識文字変更"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int code) override { m_nEnd = code; }
    void SetData(const CString& text, const LOGFONT& font) {
        m_strText = text;
        m_font = font;
    }

    CString m_strText;
    LOGFONT m_font{};
    int m_nEnd = 0;

protected:
    CDlgFailure Check(int code) override;
};
