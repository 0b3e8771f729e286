#include "view/toolbars.h"

#include <algorithm>
#include <cstdio>

#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/cp932.h"
#include "settings/settings.h"
#include "view/frame.h"

namespace {

constexpr UINT kSep = 0;
// The data words of the three boxes: a drop-down list 22 pixels high, the line-type and
// layer boxes with owner-drawn items.
constexpr UINT kComboList = 0x00160101;
constexpr UINT kComboOwnerDrawn = 0x00160301;

CzqButton B(UINT cmd) { return {cmd, 0}; }
CzqButton G(UINT cmd, UINT group) { return {cmd, GroupButtonData(group)}; }
CzqButton Sep() { return {kSep, 0}; }

std::vector<CzqButton> Plain(std::initializer_list<UINT> cmds) {
    std::vector<CzqButton> out;
    for (UINT c : cmds) out.push_back(B(c));
    return out;
}

// The pictures in the order of their strips.
constexpr UINT kPictureOrder[] = {
    57600, 57601, 57603, 33302, 33303, 57607, 57609, 57635, 33351, 33388, 57637, 33389, 33754,
    57643, 57644, 33384, 33385, 33613, 33390, 33851, 33852, 33853, 33854, 33847, 33838, 33801,
    33803, 33808, 33804, 33785, 33782, 33780, 33783, 33784, 33700, 33701, 33732, 33386, 33753,
    33756, 33740, 33387, 33764, 33763, 33765, 33762, 33737, 33738, 33800, 33805,
    // strip 2
    33522, 33521, 33523, 33524, 33526, 33525, 33527, 33529, 33560, 33561, 33562, 33563, 33564,
    33565, 33571, 33566, 33567, 33569, 33570, 33568, 33540, 33541, 33542, 33543, 33544, 33545,
    33546, 33547, 33548, 33549, 33550, 33590, 33591, 33592, 33593, 33594, 33595, 33596, 33601,
    33597, 33598, 33600, 33664, 33662, 33663, 33668, 33666, 33667, 33665, 33669, 33670, 33580,
    33581, 33528, 33611, 33612, 33610,
    // strip 3
    33490, 33487, 33486, 33488, 33454, 33455, 33456, 33462, 33463, 33481, 33483, 33457, 33453,
    33458, 33460, 33491, 33376, 33377, 33378, 33379, 33380, 33382, 33381, 33383, 57634, 33359,
    33358, 33355, 33354, 33356, 33357, 33353, 33352, 33369, 33368, 33366, 33365, 33367, 33363,
    33364, 33743, 33744, 33745, 33746, 33748, 33749, 33747, 33755, 33761, 33751, 33750, 33752,
    33758, 33759, 33760};
static_assert(sizeof kPictureOrder / sizeof kPictureOrder[0] == 162);

struct ImageEntry {
    UINT command;
    UINT image;
};

const std::vector<ImageEntry>& ImageTable() {
    static const std::vector<ImageEntry> table = [] {
        std::vector<ImageEntry> t;
        UINT i = 0;
        for (UINT c : kPictureOrder) t.push_back({c, i++});
        std::stable_sort(t.begin(), t.end(), [](const ImageEntry& a, const ImageEntry& b) {
            return a.command < b.command;
        });
        return t;
    }();
    return table;
}

struct ToggleEntry {
    UINT bar;
    UINT command;
};
constexpr ToggleEntry kToggles[] = {{140, 59392}, {141, 33833}, {142, 33830}, {143, 33835},
                                    {144, 33843}, {145, 33831}, {146, 33839}, {147, 33840},
                                    {148, 33832}, {149, 33836}, {150, 33834}};

}  // namespace

const std::vector<CzqToolbarInfo>& StandardToolbars() {
    static const std::vector<CzqToolbarInfo> bars = {
        {140,
         "編集ツールバー",
         BarAlign::Top,
         FALSE,
         140,
         {B(57600), B(57601), B(57603), Sep(),    B(33302), B(33303), Sep(),    B(57607),
          B(57609), Sep(),    B(57635), B(33351), B(33388), B(57637), B(33389), Sep(),
          B(57643), B(57644), Sep(),    B(33384), B(33385), Sep(),    B(33613), B(33390)}},
        {141, "表示ツールバー", BarAlign::Top, FALSE, 140,
         Plain({33851, 33852, 33853, 33854, 33847, 33838, 33800, 33805})},
        {142, "イメージ編集ツールバー", BarAlign::Top, FALSE, 141,
         Plain({33740, 33387, 33764, 33763, 33765, 33762, 33737, 33738})},
        {143,
         "線種ツールバー",
         BarAlign::Top,
         TRUE,
         0,
         {{kCtlLineWidth, kComboList}, {kCtlLineType, kComboOwnerDrawn}, B(33808)}},
        {144,
         "レイヤツールバー",
         BarAlign::Top,
         TRUE,
         143,
         {{kCtlLayer, kComboOwnerDrawn}, B(33785), B(33782), B(33780), B(33783), B(33784)}},
        {145,
         "選択ツールバー",
         BarAlign::Top,
         FALSE,
         144,
         {B(33490), B(33487), B(33486), B(33488), Sep(), B(33454), B(33455), B(33456), B(33462),
          B(33463), B(33481), B(33483), B(33457), B(33453), B(33458), B(33460), Sep(), B(33491)}},
        {146, "計測ツールバー", BarAlign::Top, FALSE, 0, Plain({33700, 33701})},
        {147, "変換ツールバー", BarAlign::Top, FALSE, 146, Plain({33732, 33386, 33753, 33756})},
        {148,
         "変形ツールバー",
         BarAlign::Left,
         FALSE,
         0,
         {G(33744, 170), B(33750), B(33752), B(33755), Sep(), B(33761), B(33751), Sep(), B(33758),
          B(33759), B(33760)}},
        {149,
         "回転コピーツールバー",
         BarAlign::Left,
         FALSE,
         148,
         {G(33376, 167), G(57634, 168), G(33369, 169)}},
        {150,
         "描画ツールバー",
         BarAlign::Left,
         FALSE,
         149,
         {G(33522, 161), G(33541, 163), G(33561, 162), G(33580, 164), B(33610), G(33590, 165),
          G(33664, 166)}},
    };
    return bars;
}

const std::vector<CzqToolbarInfo>& PopupGroups() {
    static const std::vector<CzqToolbarInfo> groups = {
        {161, "直線", BarAlign::Top, FALSE, 0,
         Plain({33522, 33521, 33523, 33524, 33526, 33525, 33527, 33529})},
        {163, "円", BarAlign::Top, FALSE, 0,
         Plain({33541, 33542, 33540, 33543, 33544, 33545, 33546, 33547, 33548, 33549, 33550})},
        {162, "円弧", BarAlign::Top, FALSE, 0,
         Plain(
             {33561, 33562, 33560, 33563, 33564, 33565, 33571, 33566, 33567, 33569, 33570, 33568})},
        {164, "楕円", BarAlign::Top, FALSE, 0, Plain({33580, 33581, 33528, 33611, 33612})},
        {165, "寸法", BarAlign::Top, FALSE, 0,
         Plain({33590, 33591, 33592, 33593, 33594, 33595, 33596, 33601, 33597, 33598, 33600})},
        {166, "ガイドライン", BarAlign::Top, FALSE, 0,
         Plain({33664, 33662, 33663, 33668, 33666, 33667, 33665, 33669, 33670})},
        {167, "回転", BarAlign::Top, FALSE, 0,
         Plain({33376, 33377, 33378, 33379, 33380, 33381, 33382, 33383})},
        {168, "コピー", BarAlign::Top, FALSE, 0,
         Plain({57634, 33359, 33358, 33354, 33355, 33356, 33357, 33352, 33353})},
        {169, "移動", BarAlign::Top, FALSE, 0,
         Plain({33369, 33368, 33365, 33366, 33367, 33363, 33364})},
        {170, "端点移動", BarAlign::Top, FALSE, 0,
         Plain({33744, 33745, 33746, 33747, 33748, 33749})},
    };
    return groups;
}

const CzqToolbarInfo* FindToolbarInfo(UINT id) {
    for (const auto& b : StandardToolbars())
        if (b.id == id) return &b;
    return nullptr;
}

const CzqToolbarInfo* FindPopupGroup(UINT id) {
    for (const auto& g : PopupGroups())
        if (g.id == id) return &g;
    return nullptr;
}

UINT ToolbarToggleCommand(UINT barId) {
    for (const auto& t : kToggles)
        if (t.bar == barId) return t.command;
    return 0;
}

UINT ToolbarOfToggleCommand(UINT command) {
    for (const auto& t : kToggles)
        if (t.command == command) return t.bar;
    return 0;
}

UINT FindImage(UINT command) {
    if (command == 0) return 8;
    // The buttons' extra-data table is empty, so no command is held at picture 0 for it.
    const auto& t = ImageTable();
    const size_t count = t.size();
    size_t start = 0;
    const size_t step = count / 20;
    if (step >= 1)
        for (size_t i = 0; i < count && t[i].command < command; i += step) start = i;
    const ImageEntry* found = nullptr;
    for (size_t i = start; i < count; ++i) {
        if (t[i].command == command)
            found = &t[i];
        else if (t[i].command > command)
            break;
    }
    return found ? found->image : 0;
}

const std::vector<UINT>& PictureCommands() {
    static const std::vector<UINT> cmds(std::begin(kPictureOrder), std::end(kPictureOrder));
    return cmds;
}

std::string PictureFileName(UINT command) { return std::to_string(command) + ".svg"; }

BOOL IsButtonBuilt(const CzqButton& button) {
    if (button.command == 0 || ButtonControlKind(button.data) != 0) return TRUE;
    return FindCommand(button.command) != nullptr;
}

std::vector<UINT> BuiltGroupCommands(UINT group) {
    std::vector<UINT> out;
    if (const CzqToolbarInfo* g = FindPopupGroup(group))
        for (const CzqButton& b : g->buttons)
            if (b.command && FindCommand(b.command)) out.push_back(b.command);
    return out;
}

std::vector<CzqButton> VisibleButtons(const CzqToolbarInfo& bar, const CToolbarGroups& groups) {
    std::vector<CzqButton> out;
    for (const CzqButton& b : bar.buttons) {
        CzqButton shown = b;
        if (const UINT g = ButtonGroupId(b.data)) {
            shown.command = groups.Current(g);
            if (!shown.command) continue;
        } else if (!IsButtonBuilt(b)) {
            continue;
        }
        if (shown.command == 0 && ButtonControlKind(shown.data) == 0 &&
            (out.empty() || out.back().command == 0))
            continue;
        out.push_back(shown);
    }
    while (!out.empty() && out.back().command == 0) out.pop_back();
    return out;
}

CToolbarGroups::CToolbarGroups() { Reset(); }

void CToolbarGroups::Reset() {
    m_current.clear();
    for (const auto& g : PopupGroups()) {
        // The group button's own entry names the command it shows at start.
        UINT start = 0;
        for (const auto& bar : StandardToolbars())
            for (const CzqButton& b : bar.buttons)
                if (ButtonGroupId(b.data) == g.id) start = b.command;
        if (!FindCommand(start)) {
            const std::vector<UINT> built = BuiltGroupCommands(g.id);
            start = built.empty() ? 0 : built.front();
        }
        m_current.emplace_back(g.id, start);
    }
}

UINT CToolbarGroups::Current(UINT group) const {
    for (const auto& [g, c] : m_current)
        if (g == group) return c;
    return 0;
}

std::vector<UINT> CToolbarGroups::MarkCommand(UINT command) {
    std::vector<UINT> changed;
    if (command == 0) return changed;
    for (auto& [g, c] : m_current) {
        const CzqToolbarInfo* info = FindPopupGroup(g);
        const bool holds =
            std::any_of(info->buttons.begin(), info->buttons.end(),
                        [command](const CzqButton& b) { return b.command == command; });
        if (holds && c != command) {
            c = command;
            changed.push_back(g);
        }
    }
    return changed;
}

// ---- attribute boxes ---------------------------------------------------------------------

CComboModel LayerComboModel(const CQvelDoc* doc) {
    CComboModel m;
    if (!doc || !doc->m_pLayers) return m;
    for (int i = 0; i < doc->m_nLayerCount; ++i) {
        const CRasterLayer& layer = doc->m_pLayers[i];
        // Layer names are stored in the system code page.
        m.items.push_back({i, vq::ToUtf8(layer.GetName()), g_ColorTable.GetColor(layer.m_nColor)});
    }
    m.enabled = TRUE;
    m.selection = doc->m_nActiveLayer >= 0 && doc->m_nActiveLayer < doc->m_nLayerCount
                      ? doc->m_nActiveLayer
                      : 0;
    return m;
}

CComboModel LineTypeComboModel() {
    CComboModel m;
    for (int t = 0; t < g_LineStyleMap.m_nCount && t < CLineTypeTable::kTypes; ++t)
        m.items.push_back({t, {}, 0});
    m.enabled = TRUE;
    m.selection = g_nCurLineType >= 0 && g_nCurLineType < static_cast<int>(m.items.size())
                      ? g_nCurLineType
                      : -1;
    return m;
}

CComboModel LineWidthComboModel() {
    CComboModel m;
    const int n = std::clamp(g_LineWidthTable.m_nCount, 0, CLineWidthTable::kClasses);
    for (int i = 0; i < n; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "W%02d", i + 1);
        m.items.push_back({i, text, 0});
    }
    m.enabled = TRUE;
    m.selection = g_nCurLineWidth >= 0 && g_nCurLineWidth < n ? g_nCurLineWidth : -1;
    return m;
}

void OnLayerPicked(CQvelDoc* doc, int index) {
    if (doc) doc->SetActiveLayer(index, TRUE);
}

void OnLineTypePicked(CQvelDoc* doc, int lineType) {
    if (lineType < 0 || lineType >= CLineTypeTable::kTypes) return;
    g_nCurLineType = lineType;
    if (doc) doc->ApplyLineStyle(g_nCurLineType, g_nCurLineWidth, 1);
}

void OnLineWidthPicked(CQvelDoc* doc, int widthClass) {
    if (widthClass < 0 || widthClass >= CLineWidthTable::kClasses) return;
    g_nCurLineWidth = widthClass;
    if (doc) doc->ApplyLineStyle(g_nCurLineType, g_nCurLineWidth, 2);
}
