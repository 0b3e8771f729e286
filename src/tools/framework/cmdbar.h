#pragma once
// COpCmdLineBar: the command bar of the main window. It shows the running tool of the
// active document (its name, prompt and option controls 101-108) and reads what the user
// types: numbers, arithmetic, angles in degrees minutes seconds and slopes as ratios.
// The logic lives here; the window it shows in is a CCmdBarWindow (a Qt tool bar in the
// program, a recorder in tests).
#include <map>
#include <string>
#include <vector>

#include "platform/cmdids.h"
#include "platform/types.h"

class CToolShell;
class CQvelDoc;

// Input codes of typed input.
inline constexpr int kInputOk = 0;
inline constexpr int kInputEmpty = 1;
inline constexpr int kInputFormula = 2;
inline constexpr int kInputPointFormat = 3;
inline constexpr int kInputRadius = 4;
inline constexpr int kInputAngle = 5;
inline constexpr int kInputNoBar = 99;

// The longest command line that is read; longer input is refused as a formula error
// rather than cut, so that no part of it is taken for a different value.
inline constexpr std::size_t kCommandLineMax = 255;

// The option controls of the bar.
inline constexpr int kOptCoordMode = 101;
inline constexpr int kOptGuideBase = 102;
inline constexpr int kOptOpenClosed = 103;
inline constexpr int kOptHatchBoundary = 104;
inline constexpr int kOptTraceMode = 105;
inline constexpr int kOptHatchPattern = 106;
inline constexpr int kOptFinish = 107;
inline constexpr int kOptPlace = 108;

struct COptionControl {
    int id = 0;
    // List items (UTF-8); empty for a push button, whose text is label.
    std::vector<std::string> items;
    std::string label;
    int widthPercent = 0;  // of the command edit's width
    int selection = -1;    // lists: the item shown when created
};

// The window of the bar.
class CCmdBarWindow {
public:
    virtual ~CCmdBarWindow() = default;
    virtual void SetCaption(const std::string& utf8) = 0;
    virtual void SetModeLabel(const std::string& utf8) = 0;
    virtual std::string GetEditText() const = 0;  // UTF-8
    virtual void ClearEdit() = 0;
    virtual void EnableEdit(BOOL on) = 0;
    // Replaces the option controls by these, in order; the window tells the bar of every
    // selection change and button press (COpCmdLineBar::OnOptionChanged).
    virtual void SetOptions(const std::vector<COptionControl>& controls) = 0;
    // The selection of a list, -1 without such a list.
    virtual int GetOptionSel(int id) const = 0;
    virtual void ShowOptions(BOOL on) = 0;
    virtual void EnableOptions(BOOL on) = 0;
    // Enables list 101 alone (the others follow EnableOptions).
    virtual void EnableCoordMode(BOOL on) = 0;
    virtual void FocusEdit() = 0;
    // The input-error popup under the command edit with two lines, closing itself after
    // 4 seconds or on a click; FALSE when it cannot be shown.
    virtual BOOL ShowErrorPopup(const std::string& line1, const std::string& line2) = 0;
};

class COpCmdLineBar {
public:
    explicit COpCmdLineBar(CCmdBarWindow* window, CToolShell* shell = nullptr);

    CCmdBarWindow* GetWindow() const { return m_pWindow; }
    // Shows the running tool of the active document (or of doc when given).
    void Rebuild(BOOL focus, CQvelDoc* doc = nullptr);
    // A text locks the bar (options disabled, text on the message line) until null.
    void SetLockMessage(const char* utf8);
    BOOL IsLocked() const { return m_bLocked; }
    int GetComboSel(int id) const;
    int GetCoordMode() const;
    int ParsePoint(double* x, double* y) const;
    int ParseValue(double* value) const;
    // Shows the popup of a code above 1, then clears and focuses the command line.
    BOOL ShowInputError(int code);
    // From the window: an option list changed or a button was pressed.
    void OnOptionChanged(int id);
    int GetLastChangedControl() const { return m_nLastChanged; }
    // Whether select all passes through an empty command line to the drawing: while a
    // selection tool runs, or none, it is what the user is there for; while a drawing or
    // editing tool waits for input it acts on the line the user is typing into.
    BOOL EmptyLinePassesKeys() const { return m_bSelecting; }
    const std::vector<int>& GetControlIds() const { return m_controls; }

private:
    void RememberSelections();
    std::string TextOfEdit() const;

    CCmdBarWindow* m_pWindow;
    CToolShell* m_pShell;
    std::vector<int> m_controls;
    bool m_bLocked = false;
    BOOL m_bSelecting = TRUE;
    int m_nLastChanged = 0;
    // The list selections of the run, by control id; kept when a list goes and given back
    // when a list of that id comes again. The main window keeps one bar for the run.
    std::map<int, int> m_remembered;
};

// The two lines of the popup for an input code (empty first line for 0 and 1).
void InputErrorLines(int code, std::string* line1, std::string* line2);
// The control a bar creates for an id (lists with their items, buttons with their text),
// a list at its start selection; the coordinate list offers survey coordinates when the
// survey mode is on.
COptionControl MakeOptionControl(int id, int surveyMode);

// Typed values: leading blanks dropped, degrees minutes seconds and ratios converted,
// then the arithmetic evaluated. FALSE when the text is empty or does not evaluate.
BOOL EvaluateExpression(const std::string& text, double* value);
// "30 15 20" -> 30.252222 (as "%e"); FALSE for more than three numbers in a group.
BOOL ConvertDegMinSec(std::string& text);
// "1:2" -> atan(2 / 1) in degrees ("%.12f").
void ConvertRatioToAngle(std::string& text);
