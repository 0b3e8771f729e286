#pragma once
// ﾚｲﾔ設定: the document's layers as a working copy shown eight rows at a time, each row
// with a visibility tick, and the name and colour of the current layer. Nothing reaches
// the document before Apply (OK).
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"

#include "platform/cstring.h"
#include "platform/types.h"

class CQvelDoc;

// Scroll-bar codes of a vertical scroll.
enum : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,
};

class CLayerSettingsModel {
public:
    static constexpr int kPage = 8;
    struct Layer {
        int visible = 1;
        int color = 0;  // colour index / 2
        CString name;
    };

    // Working copy of the document's layers, the active one current, scrolled into view.
    explicit CLayerSettingsModel(CQvelDoc& doc);

    // The highest top row: the start of the last page.
    static int MaxTop(int count);
    void ScrollTo(int position, bool forced);
    void VScroll(int code, int thumb);
    // Makes a layer current (refused with a warning while grid correction runs on a layer
    // without raster, or while multi-point correction runs). FALSE when refused.
    bool Select(int layer);
    void ClickRow(int row);
    void ClickCheck(int row);
    void ShowAll(bool visible);
    // The name field lost the focus with this text; FALSE (after kMsgLayerNameEmpty) when empty.
    bool NameEdited(const CString& text);
    void ColorChanged(int color);
    // OK: visibility, colour (also of every element on the layer) and name go to the
    // document; the current layer becomes the active one.
    void Apply();
    CQvelDoc& Document() const { return m_doc; }

    std::vector<Layer> m_layers;
    int m_nCurrent = 1;  // 1-based
    int m_nTop = 0;
    int m_nMaxTop = 0;
    int m_nRowLayer[kPage] = {};  // -1: an empty row
    int m_nRowCheck[kPage] = {};
    CString m_strName;
    int m_nColor = 0;

private:
    void StoreRowChecks();
    CQvelDoc& m_doc;
};

// A layer chosen from the document's layers (template 381), under the caller's title.
class CDlgLayerSelect : public CDialogModel {
public:
    // The layers of doc, the selected index preset (the active layer).
    CDlgLayerSelect(const CQvelDoc& doc, const char* title, int selected);
    std::string Title() const override { return m_strTitle; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    int m_nSelected = -1;

private:
    std::string m_strTitle;
};

// The layer commands: 33780 delete, 33781 active layer, 33782 add, 33783 move and 33784
// copy the selection (elements, or the raster selection in raster mode) to another layer,
// 33785 the layer list.
// run shows a model's form, runSettings the layer list's own form; both answer IDOK or
// IDCANCEL. TRUE when the id is one of them.
bool RunLayerCommand(UINT id, CQvelDoc* doc, const std::function<int(CDialogModel&)>& run,
                     const std::function<int(CLayerSettingsModel&)>& runSettings);
// Whether a layer command can run now for doc (null: no document).
bool CanRunLayerCommand(UINT id, const CQvelDoc* doc);
