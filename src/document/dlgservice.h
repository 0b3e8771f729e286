#pragma once
// The one road by which code asks the user something in a modal dialog. The document,
// the frame's commands and the command manager's tools are each handed the same service;
// the Qt application implements it over its forms, tests with an answerer that plays a
// script. A dialog the user cancels answers with no value.
#include <memory>
#include <optional>

#include "document/document.h"
#include "exchange/dxfimport.h"
#include "platform/dc.h"
#include "platform/msgbox.h"

class CDialogModel;
class CLayerSettingsModel;
class CDlgEraserEditor;
class CTextMarkupEditor;
struct CDlgDistanceResult;
struct CDlgAngleResult;

// The line type and width class of the line-type dialog.
struct CLineTypeChoice {
    int lineType = 0;
    int widthClass = 0;
};

// The scale of the magnification dialog in percent; equal without a separate y.
struct CMagnification {
    double x = 100;
    double y = 100;
};

// A modeless window a tool keeps open while it runs; it closes when the tool lets it go.
class CToolWindow {
public:
    virtual ~CToolWindow() = default;
};

// The file and filter chosen in the Save As dialog (filter index from 1).
struct CSaveAsChoice {
    CString path;
    int filterIndex = 0;
};

// What the markup editors remember from one opening to the next: where the selection of
// each editor's edit was ("文字編集" 388, "寸法値編集" 389).
struct CMarkupSelections {
    int symbol[2] = {0, 0};
    int dim[2] = {0, 0};
};

class CDialogService {
public:
    virtual ~CDialogService() = default;

    // Any dialog model's form: IDOK, the save code 3019, a button's own closing code or
    // IDCANCEL (also for a closed window). The model reaches this service meanwhile, for
    // the choosers its buttons open.
    int Run(CDialogModel& model);
    // The layer list (rows of layer pictures): IDOK or IDCANCEL.
    virtual int RunLayerSettings(CLayerSettingsModel& /*model*/) { return IDCANCEL; }

    // Results that only inform.
    virtual void ShowDistanceResult(const CDlgDistanceResult& /*dlg*/) {}
    virtual void ShowAngleResult(const CDlgAngleResult& /*dlg*/) {}
    // The eraser's bitmap editor, modeless over its model; null when there is no screen
    // (the model then works alone).
    virtual std::unique_ptr<CToolWindow> OpenEraserEditor(CDlgEraserEditor& /*dlg*/) {
        return nullptr;
    }

    // The value dialogs: shown with the values given, the user's values on OK.
    virtual std::optional<CLineTypeChoice> LineType(CLineTypeChoice /*now*/) { return {}; }
    virtual std::optional<CResizeAllValues> ResizeAll(const CResizeAllValues& /*v*/) { return {}; }
    virtual std::optional<CArrayCopyValues> ArrayCopy(const CArrayCopyValues& /*v*/) { return {}; }
    virtual std::optional<CQvelDoc::CCenterValue> CenterValue(const CQvelDoc::CCenterValue& /*v*/) {
        return {};
    }
    // "固定回転" (333): the fixed rotation angle in degrees.
    virtual std::optional<double> FixedRotation(double /*degrees*/) { return {}; }
    // "倍率入力" (337): with or without a separate y percentage.
    virtual std::optional<CMagnification> Magnification(bool /*separateY*/) { return {}; }

    // The new drawing's paper and resolution, shown with the current defaults.
    virtual std::optional<CNewDocumentValues> NewDocument(const CNewDocumentValues& /*v*/) {
        return {};
    }
    // The Save As file dialog, shown with the proposed name and filter.
    virtual std::optional<CSaveAsChoice> SaveAs(const CSaveAsDialogRequest& /*request*/) {
        return {};
    }
    // The folder chooser, started in `start`.
    virtual std::optional<CString> ChooseDirectory(const CString& /*start*/) { return {}; }
    // The page of a multi-page TIFF to open, from 0; none when the user chose none.
    virtual std::optional<int> ChooseOpenPage(const char* /*path*/, int /*pageCount*/) {
        return {};
    }
    // Where a saved page goes in an existing multi-page TIFF: a page index from 0 to
    // replace that page, pageCount to append it; none when the user chose nothing. Without
    // a window the page is added, which keeps every page there was.
    virtual std::optional<int> ChooseSavePage(const char* /*path*/, int pageCount) {
        return pageCount;
    }
    // The DXF/DWG file chooser of the add tool with its rotation, scale and text-width
    // switch; none when the user cancels.
    virtual std::optional<tagVqDxf> ChooseDxfFile() { return {}; }
    // The font dialog (scalable fonts, no effects), shown with the font given.
    virtual std::optional<LOGFONT> ChooseFont(const LOGFONT& /*now*/) { return {}; }
    // A text markup editor ("文字編集" 388, "寸法値編集" 389) on its result text: IDOK or
    // IDCANCEL.
    virtual int RunMarkupEditor(CTextMarkupEditor& /*editor*/) { return IDCANCEL; }
    // The editors' remembered selections of the program's run (one service serves the
    // whole program), handed to each editor that a dialog opens.
    CMarkupSelections& MarkupSelections() { return m_markupSelections; }

protected:
    // Shows the model's form; Run hands the model this service first.
    virtual int RunForm(CDialogModel& /*model*/) { return IDCANCEL; }

private:
    CMarkupSelections m_markupSelections;
};
