#pragma once
// "文字認識イメージ" of the recognition engine: the recognised area as its raster and with
// the recognised lines drawn over it in the fonts the text elements will get. The user
// picks a line, corrects its text and font, fixes the character size, chooses the lines
// that teach the user dictionary, and may recognise the area again with another
// character kind or writing direction.
//
// It works on the engine's result in place: texts, fonts, learn marks, and the engine's
// mode, direction and fixed size stay changed however the dialog ends; the opener acts
// on the result only after OK.
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "dialogs/ocrzoom.h"
#include "recognition/ocrresult.h"

class COcrEngine;

inline constexpr int kFieldOcrRaster = 3122;
inline constexpr int kFieldOcrTextPicture = 3123;
inline constexpr int kFieldOcrLines = 3124;
inline constexpr int kFieldOcrLineCounter = 3089;
inline constexpr int kFieldOcrLearn = 3125;
inline constexpr int kFieldOcrLearnAll = 3126;
inline constexpr int kFieldOcrLearnNone = 3127;
inline constexpr int kFieldOcrLineText = 4045;
inline constexpr int kFieldOcrUpdateText = 4046;
inline constexpr int kFieldOcrFont = 3031;
inline constexpr int kFieldOcrFixedSize = 4055;
inline constexpr int kFieldOcrFixedSizeMm = 4056;
inline constexpr int kFieldOcrKind = 4053;
inline constexpr int kFieldOcrDirection = 4052;
inline constexpr int kFieldOcrRecogniseAgain = 4049;
inline constexpr int kFieldOcrShow = 4057;
// "...": the current line in "認識文字変更" (CDlgOcrCharEditEx).
inline constexpr int kFieldOcrEditLine = 3606;
inline constexpr int kFieldOcrEditLineText = 3128;
inline constexpr int kFieldOcrEditLineFont = 3031;

class CDlgOcrImageEx : public CDialogModel {
public:
    // Character kinds and writing directions as the radio buttons list them.
    enum Kind { Japanese, Alphanumeric, Mixed };
    enum Direction { Horizontal, Vertical };
    // What the text picture shows: every line, the current one, the current one enlarged.
    enum Show { AllLines, CurrentLine, Enlarged };

    explicit CDlgOcrImageEx(COcrEngine& engine);
    std::string Title() const override { return "文字認識イメージ"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) override;
    void Finish(int code) override { m_nEnd = code; }

    // The smallest fixed character size the string update takes (mm).
    static constexpr double kMinFixedSizeMm = 0.8;

    int m_nLine = 0;  // the current line, the list's selection
    CString m_strCounter;
    int m_bLearn = 0;
    int m_bLearnAll = 0;
    int m_bLearnNone = 0;
    CString m_strText;  // the current line's text as edited
    LOGFONT m_font;     // what the string update gives the current line
    int m_bFixedSize = 0;
    double m_dFixedSizeMm = 0.0;
    int m_nKind = Japanese;
    int m_nDirection = Horizontal;
    int m_nShow = AllLines;
    int m_nEnd = 0;

protected:
    CDlgFailure Check(int code) override;

private:
    // The string update (文字列更新): the current line takes the edited text and the
    // current font; with the fixed size on, the typed size when it is large enough.
    bool UpdateString();
    void FillLines();
    void ShowLine();
    void SetLineFonts();
    // Where a line stands (layer pixels), as its text element will; its height (0 for a
    // line without characters); and its box in preview pixels.
    bool LinePlace(int line, OcrLinePlace* place) const;
    double LineHeight(int line) const;
    bool LineBox(int line, double box[4]) const;
    // The part of the preview both pictures show in a frame rc.
    COcrZoom Zoom(const RECT& rc) const;

    COcrEngine& m_engine;
    bool m_bSizeRefused = false;
};

// "認識文字変更" of the recognition engine: the text and font of one line of the engine's
// result, written straight into the result on OK (an empty text too). The font dialog it
// opens offers no size: the line keeps the height it was recognised with. A line the
// result does not hold shows an empty text and changes nothing.
class CDlgOcrCharEditEx : public CDialogModel {
public:
    explicit CDlgOcrCharEditEx(COcrEngine& engine);
    std::string Title() const override { return "認識文字変更"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    // The line to edit: its text and font come into the dialog.
    void SetLine(int line);
    void Finish(int code) override;

    CString m_strText;
    LOGFONT m_font;
    int m_nLine = 0;
    int m_nEnd = 0;

private:
    COcrEngine& m_engine;
};
