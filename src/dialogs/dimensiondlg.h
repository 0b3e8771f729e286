#pragma once
// The text dialogs of the dimension tool: the dimension text (321), which starts with the
// measured value, and the balloon and marker label (323), typed or running.
#include <string>

#include "dialogs/dlgmodel.h"
#include "platform/cstring.h"
#include "platform/dc.h"

struct CAppSettings;

inline constexpr int kFieldDimText = 3078;
inline constexpr int kFieldFixedSize = 3229;
inline constexpr int kFieldFixedHeight = 3025;
inline constexpr int kFieldFont = 3031;
inline constexpr int kFieldDimValueEdit = 3540;
// The most characters a dimension, balloon or marker text takes.
inline constexpr int kDimTextMaxChars = 256;
inline constexpr int kFieldNumberMode = 3251;
inline constexpr int kFieldNumberType = 3359;
inline constexpr int kFieldDigits = 3452;
inline constexpr int kFieldNumberStart = 3453;
inline constexpr int kFieldLetterStart = 3454;
inline constexpr int kFieldNumberStep = 3455;
inline constexpr int kFieldLetterStep = 3456;
inline constexpr int kFieldAffix = 3445;
inline constexpr int kFieldSuffix = 3457;
inline constexpr int kFieldPrefix = 3458;

// The parts both dialogs share: the font (starting as the dimension font) and the fixed
// text size, whose switch changes at once, even when the dialog is then cancelled; both
// are those of the settings given.
class CDlgTextBase : public CDialogModel {
public:
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int code) override;

    LOGFONT m_font;
    int m_bFixed;
    double m_dHeight;

protected:
    explicit CDlgTextBase(CAppSettings& settings);
    void AddSizeAndFont(const char* fixedLabel);

private:
    CAppSettings& m_settings;
};

// "寸法文字入力" (321), or "引き出し線入力" for a leader.
class CDlgDimText : public CDlgTextBase {
public:
    // The unit label shows the display unit while showUnit is set.
    explicit CDlgDimText(CAppSettings& settings, int showUnit = 1);
    std::string Title() const override { return m_strTitle; }
    void SetTitle(std::string t) { m_strTitle = std::move(t); }
    void SetText(const CString& t) { m_strText = t; }
    // "寸法値編集(&E)..." opens the dimension value editor on the text.
    bool OnChanged(int field) override;

    CString m_strText;

protected:
    CDlgFailure Check(int code) override;

private:
    std::string m_strTitle = "寸法文字入力";
};

// 323: the label of a balloon or marker, typed (通常) or running (連続) numbers or letters.
class CDlgNumberText : public CDlgTextBase {
public:
    explicit CDlgNumberText(CAppSettings& settings);
    std::string Title() const override { return m_strTitle; }
    void SetTitle(std::string t) { m_strTitle = std::move(t); }
    bool OnChanged(int field) override;

    CString m_strText;
    int m_nMode = 0;  // 0 通常, 1 連続
    int m_nType = 0;  // 0 数字, 1 文字
    int m_nNumberStep = 1;
    int m_nLetterStep = 1;
    int m_nNumberStart = 1;
    CString m_strLetterStart{"a"};
    int m_nDigits = 1;
    int m_bAffix = 0;
    CString m_strSuffix;
    CString m_strPrefix;

protected:
    CDlgFailure Check(int code) override;

private:
    void EnableFields();
    std::string m_strTitle;
};
