// The conversion output commands' work: the text export, the single conversion of the
// active drawing and the batch conversion of files into a folder.
#include "document/convoutput.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/exportdispatch.h"
#include "document/tiffwriter.h"
#include "elements/element.h"
#include "elements/text.h"
#include "exchange/cnvparam.h"
#include "exchange/dxfwriter.h"
#include "platform/cfile.h"
#include "platform/filepath.h"
#include "platform/filereplace.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"

namespace {

constexpr const char* kExtensions[kOutputTypeCount] = {".dxf", ".dwg", ".dxf",
                                                       ".dwg", ".piw", ".txt"};
constexpr UINT kMsgNoTextData = 61449;
// Only the first 255 bytes of a text take part in the text export.
constexpr int kTextExportBytes = 255;

// Splits the string into its lines (see CountTextLines).
std::vector<CString> SplitLines(const CString& text) {
    std::string s = text.str();
    if (s.size() > static_cast<std::size_t>(kTextExportBytes)) {
        // Cut whole characters only: a lead byte at the limit goes with its trail byte.
        std::size_t end = 0;
        while (end < static_cast<std::size_t>(kTextExportBytes)) {
            const std::size_t n = IsCp932LeadByte(static_cast<unsigned char>(s[end])) ? 2 : 1;
            if (end + n > static_cast<std::size_t>(kTextExportBytes)) break;
            end += n;
        }
        s.resize(end);
    }
    std::vector<CString> lines;
    for (const std::string& line : SplitTextLines(s)) lines.emplace_back(line);
    return lines;
}

// While it lives, the messages that only tell (an OK button) are kept instead of shown,
// so that a run can report them where the user reads the outcome; questions still reach
// the user.
class CMessageCatcher : public CMessageBoxService {
public:
    CMessageCatcher() : m_show(GetMessageBoxService()), m_prev(SetMessageBoxService(this)) {}
    ~CMessageCatcher() override { SetMessageBoxService(m_prev); }
    CMessageCatcher(const CMessageCatcher&) = delete;
    CMessageCatcher& operator=(const CMessageCatcher&) = delete;
    int Show(const MessageBoxRequest& r) override {
        if ((r.flags & MB_TYPEMASK) != MB_OK) return m_show.Show(r);
        // The text as shown: a message of the table may carry lines of its own.
        texts.push_back(r.text.empty() ? std::string(LoadStringId(r.id)) : r.text);
        return IDOK;
    }
    std::vector<std::string> texts;

private:
    CMessageBoxService& m_show;
    CMessageBoxService* m_prev;
};

// A temporary file removed unless kept.
struct CScratchFile {
    CString path;
    ~CScratchFile() {
        if (!path.IsEmpty()) std::remove(path.c_str());
    }
};

// The raster of every layer of `from` copied into the same layer of `to` (both documents
// have the same layers), through a scratch TIFF in `folder`. The ink of a floating
// selection goes with its layer, and the source keeps its selection: the command only
// writes a file. A layer that cannot be copied stops the output with the reason: a file
// without that layer's raster would look whole.
BOOL CopyLayerRasters(CQvelDoc& from, CQvelDoc& to, const CString& folder) {
    for (int i = 0; i < to.m_nLayerCount && i < from.m_nLayerCount; ++i) {
        CRasterLayer& layer = from.m_pLayers[i];
        if (layer.IsRasterBlank()) continue;
        const CString where = folder.IsEmpty() ? CString(".") : folder;
        CScratchFile scratch{MakeFolderTempFile(where.c_str(), "TMP")};
        const auto refuse = [&] {
            MessageBoxUtf8(OutputMessage(kMsgOutputLayerScratch, CString(layer.GetName()),
                                         scratch.path.IsEmpty() ? where : scratch.path),
                           MB_ICONERROR);
            return FALSE;
        };
        if (scratch.path.IsEmpty()) return refuse();
        const int visible = layer.m_bVisible;
        layer.m_bVisible = 1;
        CLayerDib dib;
        BOOL rendered = FALSE;
        {
            const CDocEngineScope bound(from);
            rendered = RenderMergedDib(&layer, 1, 0, from.m_dDpiX, from.m_dDpiY, &dib, TRUE);
        }
        layer.m_bVisible = visible;
        if (!rendered) continue;  // no raster to copy
        // The page writer would tell its own failure without the reason of this one.
        const int written = [&] {
            const CMessageCatcher quiet;
            return WriteTiffFile(scratch.path, dib.info, dib.bits.data(), from.m_dDpiX,
                                 from.m_dDpiY, kTiffCompressionG4, FALSE);
        }();
        const CDocEngineScope bound(to);
        if (!written || !to.m_pLayers[i].LoadRaster(scratch.path)) return refuse();
    }
    return TRUE;
}

// Black pixels of every layer of the document, floating selections included.
long long InkedPixels(const CQvelDoc& doc) {
    long long n = 0;
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        const CRasterLayer& layer = doc.m_pLayers[i];
        if (layer.m_hRaster) n += CountBlackTPicture(layer.m_hRaster);
        if (layer.m_hSelection && layer.m_hSelection != layer.m_hRaster)
            n += CountBlackTPicture(layer.m_hSelection);
    }
    return n;
}

// CNVTYPE 0: every element in the colour of the active layer of `colourSource`; 2:
// colour 0; other schemes keep the colours.
void ApplyLayerColours(CQvelDoc& doc, int activeColour) {
    const int scheme = doc.Settings().m_CnvParam.layerScheme;
    if (scheme != 0 && scheme != 2) return;
    const int colour = scheme == 0 ? activeColour : 0;
    for (int i = 0; i < doc.m_nLayerCount; ++i) doc.m_elements.SetLayerColor(i, colour);
}

void ApplyPolylineCut(CQvelDoc& doc) {
    const tagCnvParam& p = doc.Settings().m_CnvParam;
    if (p.polylineCut) doc.m_elements.ExplodePolylines(p.polylineCutCount);
}

// Every layer of the document vectorized into its element list, the document lent as the
// active one meanwhile.
void VectorizeLayers(CQvelDoc& doc, BOOL batch) {
    const CDocEngineScope bound(doc);
    CActiveDocumentScope active(&doc);
    const int keep = doc.m_nActiveLayer;
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        doc.m_nActiveLayer = i;
        if (doc.m_pLayers[i].IsRasterBlank()) continue;
        CLayerConversion::VectorizeBatch(doc.m_pLayers[i], &doc.m_elements, 1, 0, batch);
    }
    doc.m_nActiveLayer = keep;
}

BOOL IsNativeName(const char* path) {
    const CString ext(PathExtension(path ? path : ""));
    return ext.CompareNoCase(".rvx") == 0 || ext.CompareNoCase(".rvd") == 0 ||
           ext.CompareNoCase(".rvz") == 0;
}

}  // namespace

// ---- output types ---------------------------------------------------------------------------

const char* OutputTypeExtension(int type) {
    return type >= 0 && type < kOutputTypeCount ? kExtensions[type] : kExtensions[0];
}

BOOL IsDwgOutputType(int type) { return type == 1 || type == 3; }

CString CompleteOutputName(const CString& name, int type) {
    const std::string s = name.str();
    const std::string base = PathFileName(s);
    if (base.find('.') != std::string::npos) {
        for (const char* ext : kExtensions) {
            const std::size_t n = std::strlen(ext);
            if (s.size() >= n && CString(s.substr(s.size() - n)).CompareNoCase(ext) == 0)
                return name;
        }
    }
    return CString(s + OutputTypeExtension(type));
}

// ---- the text export ------------------------------------------------------------------------

int CountTextLines(const CString& text) { return static_cast<int>(SplitLines(text).size()); }

CString GetTextLine(const CString& text, int index) {
    const std::vector<CString> lines = SplitLines(text);
    if (index < 0 || index >= static_cast<int>(lines.size())) return CString();
    return lines[static_cast<std::size_t>(index)];
}

BOOL ExportTextFile(const CQvelDoc& doc, const char* path) {
    std::string out;
    bool any = false;
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        const CVecElement* e = doc.m_elements.GetAt(i);
        if (!e || e->GetType() != kVecText) continue;
        any = true;
        for (const CString& line : SplitLines(static_cast<const CVecText*>(e)->m_strText)) {
            out += line.str();
            out += '\n';
        }
    }
    if (!any) {
        MessageBoxId(kMsgNoTextData, MB_ICONERROR);
        return FALSE;
    }
    if (!path || !*path || !WriteFileReplacing(path, out.data(), out.size(), "TMP")) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

// ---- the lent active document ---------------------------------------------------------------

CActiveDocumentScope::CActiveDocumentScope(CQvelDoc* doc)
    : m_ui(CommandUi()), m_prevSource(std::exchange(m_ui.activeDocument, [doc] { return doc; })) {}

CActiveDocumentScope::~CActiveDocumentScope() { m_ui.activeDocument = std::move(m_prevSource); }

// ---- single and batch conversion --------------------------------------------------------------

BOOL ConvertDrawingToFile(CQvelDoc& source, const char* target) {
    if (!target || !*target || !source.m_pLayers || source.m_nLayerCount < 1) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    if (CString(PathExtension(target)).CompareNoCase(".dwg") == 0) {
        ShowDwgOutputRefused();
        return FALSE;
    }
    const tagCnvParam& p = source.Settings().m_CnvParam;
    if (p.vectorOnly && source.m_elements.GetCount() == 0) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    // Neither the file nor its image takes the place of the drawing's own file; asked
    // before the work, so that a refusal costs nothing.
    if (!MayOutputTo(target, source.GetPathName())) return FALSE;
    if (IsDxfRoute(target) && DxfImagesWanted(p, 1, FALSE) &&
        !MayOutputTo(ExportImagePath(target), source.GetPathName()))
        return FALSE;
    CWaitCursor wait;

    // The new document takes the source's page, resolution, scale and layers.
    auto out = std::make_unique<CQvelDoc>(source.Settings());
    {
        CActiveDocumentScope active(&source);
        const CNewDocModeScope quiet(1);
        if (!out->OnNewDocument()) return FALSE;
    }
    for (int i = 0; i < source.m_elements.GetCount(); ++i)
        if (const CVecElement* e = source.m_elements.GetAt(i))
            // A copy the full list refuses is left out, as the reader leaves out a
            // record it cannot take.
            std::ignore = out->m_elements.Add(CloneOwned(*e));

    if (!(p.vectorOnly && !p.outputRasterImage)) {
        CString folder;
        CQvelDoc::GetFolderOfPath(CString(target), folder);
        if (!CopyLayerRasters(source, *out, folder)) {
            out->OnCloseDocument();
            return FALSE;
        }
        if (!p.outputRasterImage) VectorizeLayers(*out, FALSE);
    }
    const int active = source.m_nActiveLayer;
    ApplyLayerColours(*out, source.m_pLayers[active].m_nColor);
    ApplyPolylineCut(*out);

    out->m_nOutputMode = 1;
    out->m_bNativeSource = 0;
    const BOOL ok = out->ExportDrawing(target);
    // Raster that went into no file: the user reads how much, and how to write it.
    if (ok && !DxfImagesWanted(p, 1, FALSE)) {
        const long long left = p.vectorOnly ? InkedPixels(source) : InkedPixels(*out);
        if (left > 0) {
            char text[512];
            std::snprintf(text, sizeof text, std::string(LoadStringId(kStrOutputRasterLeft)).c_str(),
                          left);
            ShowStatusMessage(text);
        }
    }
    out->OnCloseDocument();
    return ok;
}

BOOL BatchConvertFile(CAppSettings& settings, const char* source, const char* target) {
    if (!MayOutputTo(target, source)) return FALSE;
    auto doc = std::make_unique<CQvelDoc>(settings);
    BOOL opened;
    {
        const CNewDocModeScope quiet(1);
        opened = source && *source && doc->OnOpenDocument(source);
    }
    if (!opened) {
        MessageBoxId(kMsgCannotRead, MB_ICONERROR);
        return FALSE;
    }
    CWaitCursor wait;
    const tagCnvParam& p = settings.m_CnvParam;
    doc->m_bNativeSource = IsNativeName(source) ? 1 : 0;
    if (p.useFilter) {
        CActiveDocumentScope active(doc.get());
        const CDocEngineScope bound(*doc);
        for (int i = 0; i < doc->m_nLayerCount; ++i) {
            CRasterLayer& layer = doc->m_pLayers[i];
            if (layer.IsRasterBlank()) continue;
            // With the filter on, a select-all takes only the specks up to the filter size.
            layer.SelectSpeckles(FALSE, 0, 0);
            layer.SelectSpeckles(TRUE, p.filterWidth, p.filterHeight);
            layer.SelectAll(0, 0);
            layer.DeleteSelection();
            layer.SelectSpeckles(FALSE, 0, 0);
            layer.SelectAll(0, 0);
            layer.DeselectAll();
        }
    }
    if (!p.outputRasterImage || !doc->m_bNativeSource) VectorizeLayers(*doc, TRUE);
    ApplyLayerColours(*doc, doc->m_pLayers[doc->m_nActiveLayer].m_nColor);
    ApplyPolylineCut(*doc);
    doc->m_nOutputMode = 2;
    const BOOL ok = doc->ExportDrawing(target);
    doc->OnCloseDocument();
    return ok;
}

BOOL CheckOutputFolder(const CString& folder) {
    struct stat st{};
    if (!folder.IsEmpty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const CString probe = MakeFolderTempFile(folder.c_str(), "CHK");
        if (!probe.IsEmpty()) {
            std::remove(probe.c_str());
            return TRUE;
        }
    }
    MessageBoxId(kMsgBadOutputFolder, MB_ICONWARNING);
    return FALSE;
}

CString BatchTargetPath(const CString& folder, const CString& source, int outputType) {
    std::string name = PathFileName(source.str());
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    std::string dir = folder.str();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return CString(dir + name + OutputTypeExtension(outputType));
}

CBatchReport RunBatchConversion(const std::vector<CString>& sources, const CString& folder,
                                int outputType, const BatchProgressFunc& progress) {
    CBatchReport report;
    if (IsDwgOutputType(outputType)) {
        ShowDwgOutputRefused();
        report.failed = sources;
        return report;
    }
    if (!CheckOutputFolder(folder)) {
        report.failed = sources;
        return report;
    }
    CAppSettings& settings = AppSettings();
    // The writers read the type from the parameters.
    settings.m_CnvParam.outputType = outputType;
    const int count = static_cast<int>(sources.size());
    for (int i = 0; i < count; ++i) {
        const CString& src = sources[static_cast<std::size_t>(i)];
        if (progress && !progress(i, count, src)) {
            report.stopped = TRUE;
            break;
        }
        const CString target = BatchTargetPath(folder, src, outputType);
        // What went wrong with a file is listed with it after the run, not shown in a box
        // of its own that would stop the batch until it is answered.
        CMessageCatcher reasons;
        if (BatchConvertFile(settings, src, target)) {
            report.written.push_back(target);
        } else {
            std::string why;
            for (const std::string& t : reasons.texts) why += (why.empty() ? "" : " / ") + t;
            if (why.empty()) why = LoadStringId(kStrBatchFailedUnknown);
            for (char& c : why)
                if (c == '\n') c = ' ';
            report.failed.push_back(src);
            report.reasons.push_back(why);
        }
    }
    if (progress && !report.stopped) progress(count, count, CString());
    return report;
}
