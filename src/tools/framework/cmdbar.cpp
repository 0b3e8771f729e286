/*
 * Keeps the command line bar in step with the running tool and turns typed text into numbers.
 * Rebuild asks the tool for its option controls, name and prompt and sets up the window from them;
 * selections are remembered by control id, so they return when a later tool shows the same
 * control. ParsePoint and ParseValue read the edit text and pass it through EvaluateExpression,
 * which rewrites angles and ratios before the script evaluator sees them. A lock message suspends
 * Rebuild until it is lifted.
 */
#include "tools/framework/cmdbar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/document.h"
#include "platform/scriptvalue.h"
#include "settings/settings.h"
#include "tools/framework/cmdmanager.h"
#include "tools/framework/operate.h"
#include "tools/framework/services.h"

namespace {

// The hatch pattern list starts at its second entry, シングル, instead of the solid fill; the other
// lists start at their first.
int StartSelection(int id) { return id == kOptHatchPattern ? 1 : 0; }

std::string Format(const char* fmt, double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

}  // namespace

void InputErrorLines(int code, std::string* line1, std::string* line2) {
    // Both lines are cleared first, so a code without a message, such as 0, 1 or a negative one,
    // leaves them empty. Unlisted codes above 1 get the general message.
    line1->clear();
    line2->clear();
    switch (code) {
        case 0:
        case 1:
            return;
        case kInputFormula:
            *line1 = "数式エラー";
            return;
        case kInputPointFormat:
            *line1 = "点入力フォーマットエラー";
            *line2 = "点入力 x,y";
            return;
        case kInputRadius:
            *line1 = "半径入力エラー";
            *line2 = "1e-06≦Ｒ≦1e+15";
            return;
        case kInputAngle:
            *line1 = "角度入力エラー";
            *line2 = "-360≦Ａ≦360";
            return;
        default:
            if (code > 1) *line1 = "入力エラー";
            return;
    }
}

COptionControl MakeOptionControl(int id, int surveyMode) {
    COptionControl c;
    c.id = id;
    switch (id) {
        case kOptCoordMode:
            c.items = {"絶対座標", "相対座標"};
            if (surveyMode) c.items.push_back("測量座標");
            c.widthPercent = 50;
            break;
        case kOptGuideBase:
            c.items = {"単一", "固定基準", "移動基準"};
            c.widthPercent = 45;
            break;
        case kOptOpenClosed:
            c.items = {"開", "閉"};
            c.widthPercent = 30;
            break;
        case kOptHatchBoundary:
            c.items = {"自動閉ﾙｰﾌﾟ", "任意ﾄﾚｰｽ", "点ﾘｽﾄ", "ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ"};
            c.widthPercent = 70;
            break;
        case kOptTraceMode:
            c.items = {"自動ﾄﾚｰｽ", "任意ﾄﾚｰｽ"};
            c.widthPercent = 60;
            break;
        case kOptHatchPattern:
            c.items = {
                "塗りつぶし",       "シングル",         "クロス",  "ダブル", "細い砂", "粗い砂",
                "細いコンクリート", "粗いコンクリート", "地面",    "木目",   "円柱",   "水",
                "イモメジ",         "ウマメジ",         "トリプル"};
            c.widthPercent = 60;
            break;
        case kOptFinish:
            c.label = "終了";
            c.widthPercent = 40;
            break;
        case kOptPlace:
            c.label = "配置";
            c.widthPercent = 40;
            break;
        default:
            // An unknown id comes back with neither items nor label, by which Rebuild recognises
            // it and leaves it out.
            return c;
    }
    if (!c.items.empty()) {
        int sel = StartSelection(id);
        if (sel >= static_cast<int>(c.items.size())) sel = 0;
        c.selection = sel;
    }
    return c;
}

// ---- typed values -------------------------------------------------------------------------------

BOOL ConvertDegMinSec(std::string& text) {
    // Each pass replaces one group of degrees, minutes and seconds by a decimal number. For "10 30
    // 0" the first blank is at 2, start goes back to 0, the group takes in the whole text and 10.5
    // is put in its place. The new number contains no blank, so every pass leaves fewer and the
    // loop ends. A third blank within one group makes the text invalid.
    for (;;) {
        const std::size_t blank = text.find(' ');
        if (blank == std::string::npos) return TRUE;
        std::size_t start = blank;
        while (start > 0 && IsNumberChar(text[start - 1])) --start;
        int blanks = 0;
        std::size_t end = blank;
        while (end < text.size()) {
            const char c = text[end];
            if (c == ' ') {
                if (++blanks >= 3) return FALSE;
            } else if (!((c >= '0' && c <= '9') || c == '.')) {
                break;
            }
            ++end;
        }
        const std::string group = text.substr(start, end - start);
        double d = 0, m = 0, s = 0;
        std::sscanf(group.c_str(), "%lf %lf %lf", &d, &m, &s);
        // The sign is read from the text because minutes and seconds must be subtracted for a
        // negative angle, even when the degrees are zero: "-0 30" gives -0.5.
        const double v = !group.empty() && group[0] == '-' ? d - m / 60.0 - s / 3600.0
                                                           : d + m / 60.0 + s / 3600.0;
        text.replace(start, end - start, Format("%e", v));
    }
}

void ConvertRatioToAngle(std::string& text) {
    for (;;) {
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos) return;
        double a = 0, b = 0;
        std::sscanf(text.substr(0, colon).c_str(), "%lf", &a);
        std::sscanf(text.c_str() + colon + 1, "%lf", &b);
        // The text a:b becomes the angle of a slope rising b over a run of a, in degrees: "1:1"
        // gives 45 and "2:1" about 26.565. The result replaces the whole text and holds no colon,
        // so the next pass returns.
        text = Format("%.12f", std::atan(b / a) * 180.0 / M_PI);
    }
}

BOOL EvaluateExpression(const std::string& input, double* value) {
    std::size_t first = 0;
    while (first < input.size() && (input[first] == ' ' || input[first] == '\t')) ++first;
    // Leading blanks must go before ConvertDegMinSec, which would take them for separators and
    // count them towards its limit. Ratios come second, so their parts are already decimal. The
    // semicolon is added last, after the rewriting, to close the expression for the evaluator.
    std::string text = input.substr(first);
    if (text.empty()) return FALSE;
    if (!ConvertDegMinSec(text)) return FALSE;
    ConvertRatioToAngle(text);
    text += ';';
    return ScriptGetValueReal(text.c_str(), value) != 0;
}

// ---- the bar ------------------------------------------------------------------------------------

COpCmdLineBar::COpCmdLineBar(CCmdBarWindow* window, CToolShell* shell)
    : m_pWindow(window), m_pShell(shell) {}

void COpCmdLineBar::RememberSelections() {
    for (int id : m_controls) {
        // A negative result means no selection and does not overwrite the one remembered.
        const int sel = m_pWindow->GetOptionSel(id);
        if (sel >= 0) m_remembered[id] = sel;
    }
}

std::string COpCmdLineBar::TextOfEdit() const { return m_pWindow ? m_pWindow->GetEditText() : ""; }

void COpCmdLineBar::Rebuild(BOOL focus, CQvelDoc* doc) {
    // Nothing is updated during a lock; SetLockMessage catches up by calling Rebuild when it lifts
    // the lock.
    if (m_bLocked || !m_pWindow) return;
    if (!doc) doc = GetActiveDocument();
    COpCmdManager* mgr = COpCmdManager::Of(doc);
    VCKOperate* tool = mgr ? mgr->GetCurrentOperation() : nullptr;
    const int running = tool ? tool->GetCommandId() : 0;
    m_bSelecting = !tool || (running >= kCmdSelectFirst && running <= kCmdSelectLast) ||
                   running == kCmdMoveResize;
    std::string name;
    if (tool) {
        int count = 0;
        const int* list = tool->GetOptionControls(&count);
        std::vector<int> ids(list, list + (list ? count : 0));
        // The controls are replaced only when the list differs, so a change of step within a tool
        // leaves them alone. The old selections have to be read first, while m_controls still
        // names the controls in the window.
        if (ids != m_controls) {
            RememberSelections();
            std::vector<COptionControl> controls;
            for (int id : ids) {
                COptionControl c = MakeOptionControl(id, tool->Settings().m_nSurveyMode);
                if (c.items.empty() && c.label.empty()) continue;
                // The remembered entry may no longer exist: entry 2 of the coordinate mode is
                // there only in survey mode, and without it the selection falls back to 0.
                if (const auto it = m_remembered.find(id);
                    it != m_remembered.end() && !c.items.empty())
                    c.selection = it->second < static_cast<int>(c.items.size()) ? it->second : 0;
                controls.push_back(std::move(c));
            }
            m_controls.clear();
            for (const auto& c : controls) m_controls.push_back(c.id);
            m_pWindow->SetOptions(controls);
        }
        if (const char* n = tool->GetName()) name = n;
    }
    // Reached with an empty name when no tool runs or the tool has none. The options are only
    // hidden, and m_controls is kept for comparison with the next tool's list. In the other branch
    // tool cannot be null, since only a tool supplies a name.
    if (name.empty()) {
        m_pWindow->ShowOptions(FALSE);
        m_pWindow->EnableEdit(FALSE);
        m_pWindow->EnableCoordMode(FALSE);
        m_pWindow->SetCaption("ｺﾏﾝﾄﾞﾗｲﾝ");
        m_pWindow->SetModeLabel("D>");
    } else {
        m_pWindow->ShowOptions(TRUE);
        static const char* const kLabels[3] = {"A>", "D>", "S>"};
        const int mode = GetCoordMode();
        m_pWindow->SetModeLabel(kLabels[mode >= 0 && mode < 3 ? mode : 0]);
        const char* prompt = tool->GetPrompt();
        // A step without a prompt expects no typed input, so the edit field and coordinate mode
        // are disabled.
        if (!prompt || !*prompt) {
            m_pWindow->EnableEdit(FALSE);
            m_pWindow->EnableCoordMode(FALSE);
            m_pWindow->SetCaption(name + " :");
        } else {
            m_pWindow->EnableEdit(TRUE);
            m_pWindow->EnableCoordMode(TRUE);
            m_pWindow->SetCaption(name + " : " + prompt);
        }
    }
    // Every Rebuild discards the typed text, so it has to be parsed beforehand.
    m_pWindow->ClearEdit();
    if (focus) m_pWindow->FocusEdit();
}

void COpCmdLineBar::SetLockMessage(const char* utf8) {
    if (utf8) {
        m_bLocked = true;
        if (m_pWindow) m_pWindow->EnableOptions(FALSE);
        if (m_pShell) m_pShell->SetMessageLine(utf8);
        return;
    }
    // Lifting a lock that is not set does nothing. The flag must be cleared before Rebuild, which
    // would otherwise return at once.
    if (!m_bLocked) return;
    m_bLocked = false;
    if (m_pWindow) m_pWindow->EnableOptions(TRUE);
    if (m_pShell) m_pShell->SetMessageLine("");
    Rebuild(TRUE);
}

int COpCmdLineBar::GetComboSel(int id) const {
    // The window is asked only for a control in m_controls, which Rebuild fills only when there is
    // a window; without one the answer is -1.
    for (int c : m_controls)
        if (c == id) return m_pWindow->GetOptionSel(id);
    return -1;
}

int COpCmdLineBar::GetCoordMode() const {
    const int sel = GetComboSel(kOptCoordMode);
    // Without a coordinate mode control the mode counts as 0, absolute coordinates.
    return sel < 0 ? 0 : sel;
}

int COpCmdLineBar::ParsePoint(double* x, double* y) const {
    const std::string text = TextOfEdit();
    if (text.empty()) return kInputEmpty;
    if (text.size() > kCommandLineMax) return kInputFormula;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return kInputPointFormat;
    // Text from a second comma on is ignored: "10,20,5" gives x = 10 and y = 20. When y fails, x
    // may already have been written, so the values count only with kInputOk.
    const std::size_t second = text.find(',', comma + 1);
    const std::string sx = text.substr(0, comma);
    const std::string sy = text.substr(
        comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1);
    if (!EvaluateExpression(sx, x)) return kInputFormula;
    if (!EvaluateExpression(sy, y)) return kInputFormula;
    return kInputOk;
}

int COpCmdLineBar::ParseValue(double* value) const {
    const std::string text = TextOfEdit();
    // Only a truly empty field counts as empty; blanks alone fail in EvaluateExpression and give a
    // formula error.
    if (text.empty()) return kInputEmpty;
    if (text.size() > kCommandLineMax) return kInputFormula;
    return EvaluateExpression(text, value) ? kInputOk : kInputFormula;
}

BOOL COpCmdLineBar::ShowInputError(int code) {
    BOOL shown = FALSE;
    if (m_pWindow) {
        std::string a, b;
        InputErrorLines(code, &a, &b);
        // Codes 0 and 1 need no popup and count as shown. Without a window the result stays FALSE.
        // The Rebuild afterwards clears the rejected text and returns the focus to the edit field.
        shown = code > 1 ? m_pWindow->ShowErrorPopup(a, b) : TRUE;
    }
    Rebuild(TRUE);
    return shown;
}

void COpCmdLineBar::OnOptionChanged(int id) {
    // The id is stored before the command is posted, because the command carries only
    // kCmdBarChanged and not which control changed.
    m_nLastChanged = id;
    if (m_pShell) m_pShell->PostCommand(kCmdBarChanged);
}
