#pragma once
// CQvelDoc: one drawing of up to 64 raster layers and one list of vector elements, with
// the paper, resolution, scale and survey settings that tie them together.
//
// The framework's server-document side (embedding, the server item) has no counterpart
// on Linux and is not part of this class.
#include <functional>
#include <memory>
#include <vector>

#include "document/rasterlayer.h"
#include "elements/selinfo.h"
#include "elements/veclist.h"
#include "geometry/point.h"
#include "platform/types.h"

// Paper codes 0 A5 .. 5 A0, 6 B5 .. 11 B0, 12 custom.
inline constexpr int kPaperCustom = 12;
inline constexpr int kMaxLayers = 64;

// Long and short side in mm of a standard paper code; FALSE for custom or out of range.
BOOL GetStandardPaperSides(int paper, int* longSide, int* shortSide);

// What the new-drawing dialog hands back, in mm.
struct CNewDocumentValues {
    double dpi = 0;
    int paper = 0;
    int customWidth = 0;
    int customHeight = 0;
    int orientation = 0;     // 1 landscape, 0 portrait
    double margins[4] = {};  // left, top, right, bottom
};

class CQvelDoc {
public:
    // The new-drawing dialog: filled with the defaults, returns TRUE on OK. Until the
    // user interface installs one, a new drawing is cancelled.
    using NewDocumentDialog = std::function<BOOL(CNewDocumentValues&)>;
    static void SetNewDocumentDialog(NewDocumentDialog dialog);

    // The command manager's routing: TRUE when it took the command.
    using CommandRouter = std::function<BOOL(UINT id, int code)>;

    CQvelDoc();
    virtual ~CQvelDoc();
    CQvelDoc(const CQvelDoc&) = delete;
    CQvelDoc& operator=(const CQvelDoc&) = delete;

    // ---- members ----------------------------------------------------------------------
    int m_bForceRvxSaveAs = 0;
    void* m_hCursor = nullptr;
    std::unique_ptr<CRasterLayer[]> m_pLayers;
    int m_nActiveLayer = 0;
    int m_nLayerCount = 0;
    int m_nMainContourLayer = -1;
    int m_nIndexContourLayer = -1;
    CVecList m_elements;
    CVecSelInfo m_selInfo;
    int m_bRemoveSelect = 0;
    int m_nVectorMode = 0;
    int m_nFilterMode = 0;
    int m_nSelectMode = 0;
    int m_nPaper = 0;
    int m_nCustomWidth = 0;
    int m_nCustomHeight = 0;
    int m_nOrientation = 0;
    double m_dMargin[4] = {};
    CPaperSize m_sizePaper;
    double m_dDpiX = 0, m_dDpiY = 0;
    double m_dDotsPerMmX = 0, m_dDotsPerMmY = 0;
    double m_dMinSelHalf = 0;
    int m_bNativeSource = 0;
    int m_nScaleNum = 1, m_nScaleDen = 1;
    int m_nSurveyOffsetX = 0, m_nSurveyOffsetY = 0;
    double m_dSurveyOriginX = 0, m_dSurveyOriginY = 0;
    double m_dSurveyAngle = 0;
    int m_bSurveyFlip = 0;
    int m_nGridX = 100, m_nGridY = 100;
    int m_bSurveyShown = 0;
    int m_bGridValid = 0;
    int m_nOutputMode = 0;
    int m_bReadOnly = 0;
    CDPoint m_ptLastInput{0, 0};

    // ---- new drawing ------------------------------------------------------------------
    // Asks the new-drawing dialog and sets the document up with one layer "LAYER1".
    virtual BOOL OnNewDocument();
    // The OK branch of the new drawing with the dialog's values (the settings' paper
    // and default resolution take them first).
    BOOL InitNewDrawing(const CNewDocumentValues& v);
    void ResetSurvey();
    // m_sizePaper from paper code, custom sides and orientation.
    void UpdatePaperSize();
    void UpdateDotsPerMm();
    CRasterLayer* ActiveLayer() const { return m_pLayers ? &m_pLayers[m_nActiveLayer] : nullptr; }

    // ---- conversions ---------------------------------------------------------------------
    void PixelToMm(const CDPoint& px, CDPoint* out) const;
    void PixelRectToMm(const double px[4], CDRect* out) const;
    void MmToPixels(int n, const CDPoint src[], CDPoint dst[]) const;
    void MmToPixel(const CDPoint& mm, CDPoint* out) const;

    // ---- selection -----------------------------------------------------------------------
    BOOL GetSelectionRect(CDRect* out, int layer);
    int ClearSelection(BOOL redraw);
    BOOL HasSelection(int layer, BOOL withoutGuidelines) const;
    BOOL GetSelectionCenter(CDPoint* out);
    // Whether the element list is empty: all counts guidelines too.
    BOOL IsListEmpty(BOOL all) const;

    // ---- command routing -------------------------------------------------------------------
    void SetCommandRouter(CommandRouter router) { m_router = std::move(router); }
    // The command manager first; what it leaves goes to the document's own handlers.
    BOOL OnCmdMsg(UINT id, int code);
    // The document's own command handlers (its message map); FALSE: not handled.
    virtual BOOL OnDocumentCommand(UINT id, int code) { return FALSE; }
    // Asks every view to repaint; counted so that callers can see it.
    virtual void UpdateAllViews() { ++m_nViewUpdates; }
    int m_nViewUpdates = 0;

private:
    BOOL CreateLayers(int count);
    CommandRouter m_router;
};
