// Saving a document by its file's extension (a native form, or the drawing as a raster
// file), the Save and Save As commands, the close prompt and the three-valued modified
// state.
#include <unistd.h>
#include <cstdio>

#include "document/dlgservice.h"
#include "document/docengines.h"
#include "document/convdriver.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/tiffwriter.h"
#include "platform/cfile.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "rastkit/rastfile.h"
#include "settings/settings.h"

const char* const kSaveAsFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|VarnelquistV4 ﾌｧｲﾙ (*.rvx)|*.rvx|"
    "VarnelquistV3 ﾌｧｲﾙ (*.rvz)|*.rvz|VarnelquistV2 ﾌｧｲﾙ (*.rvd)|*.rvd|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|"
    "G3 ﾌｧｲﾙ(*.g3)|*.g3|G4 ﾌｧｲﾙ (*.g4)|*.g4|BoeingBedmics ﾌｧｲﾙ (*.B4)|*.B4|RunLenght G4 ﾌｧｲﾙ "
    "(*.rnl)|*.rnl|"
    "CImageCorp ﾌｧｲﾙ(*.dsi)|*.dsi|JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)|*.c4|FileET ﾌｧｲﾙ (*.img)|*.img|"
    "PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|Image Systems RunLenght ﾌｧｲﾙ (*.rlc)|*.rlc|Fuji/Xerox MMR ﾌｧｲﾙ "
    "(*.mmr)|*.mmr|"
    "InterGraph ﾌｧｲﾙ(*.cit)|*.cit|Bitmap ﾌｧｲﾙ (*.bmp)|*.bmp||";

namespace {

constexpr const char* kSaveAsExtensions[kSaveAsExtensionCount] = {
    ".tif", ".tiff", ".rvx", ".rvz", ".rvd", ".cg4", ".g3",  ".g4",  ".b4",
    ".rnl", ".dsi",  ".c4",  ".img", ".pcx", ".rlc", ".mmr", ".cit", ".bmp",
};

bool ExtIs(const CString& ext, const char* what) { return ext.CompareNoCase(what) == 0; }

BOOL Fail(UINT id) {
    MessageBoxId(id, MB_ICONERROR);
    return FALSE;
}

bool EndsWithNoCase(const CString& s, const char* tail) {
    const int n = static_cast<int>(std::char_traits<char>::length(tail));
    return s.GetLength() >= n && s.Right(n).CompareNoCase(tail) == 0;
}

// The texts join the page as ink: rendered alone (ink as the bit 1 of an inverted
// bitmap) and merged into the page, whose ink is the bit 1 too. The raster layers stay
// as they were, so there is nothing to paste into them and take back afterwards.
void BurnInTexts(CQvelDoc& doc, bool keepLayers, CLayerDib* page) {
    CLayerDib texts;
    if (!doc.RenderToDib(&texts, 1, TRUE, keepLayers ? FALSE : TRUE)) return;
    if (texts.bits.size() != page->bits.size()) return;
    for (std::size_t i = 0; i < texts.bits.size(); ++i) page->bits[i] |= texts.bits[i];
}

// The drawing as a raster file: the page with the elements drawn in, written as BMP or as
// TIFF converted by the raster kit into the extension's format, then put in place.
BOOL ExportRaster(CQvelDoc& doc, const char* path, const CString& ext, int active) {
    const bool tiff = ExtIs(ext, ".tif") || ExtIs(ext, ".tiff");
    const bool bmp = ExtIs(ext, ".bmp") || ExtIs(ext, ".dib");
    bool keepLayers = false;
    if (tiff && doc.m_nLayerCount > 1 &&
        MessageBoxId(kMsgKeepLayersPrompt, MB_YESNO | MB_ICONWARNING) == IDYES) {
        keepLayers = true;
        doc.m_nActiveLayer = 0;
    }

    CString folder;
    CQvelDoc::GetFolderOfPath(path, folder);
    const CString temp = MakeFolderTempFile(folder, "VAR");
    if (temp.IsEmpty()) return Fail(kMsgCannotSave);
    auto fail = [&](UINT id) {
        CFile::Remove(temp);
        doc.m_nActiveLayer = active;
        return id ? Fail(id) : FALSE;
    };

    CLayerDib dib;
    if (!doc.RenderToDib(&dib, 7, FALSE, keepLayers ? FALSE : TRUE)) return fail(0);
    BurnInTexts(doc, keepLayers, &dib);
    // Burning in counts as a change of the drawing, taken back at once: the document is
    // modified, and the save below records whether its elements were lost to the file.
    doc.SetModifiedFlag(1);
    const BOOL written = bmp ? WriteBmp1(temp, dib.info, dib.bits.data())
                             : WriteTiffFile(temp, dib.info, dib.bits.data(), doc.m_dDpiX,
                                             doc.m_dDpiY, kTiffCompressionG4, FALSE);
    if (!written) return fail(0);

    if (!bmp) {
        std::FILE* in = std::fopen(temp, "rb");
        if (!in) return fail(kMsgCannotSave);
        int detected = 0;
        void* info = nullptr;
        rastImage image = rastImportImage(in, RAST_FMT_DETECT, 0, &detected, &info);
        std::fclose(in);
        if (info) FreeMemory(info);
        if (!image) return fail(kMsgRasterReadError);
        std::FILE* out = std::fopen(temp, "wb");
        if (!out) {
            rastFreeImage(image);
            return fail(kMsgCannotSave);
        }
        int exported = rastExportImage(image, out, rastFormatForFileName(path), nullptr, nullptr);
        if (std::fflush(out) != 0) exported = 0;
        if (std::fclose(out) != 0) exported = 0;
        rastFreeImage(image);
        if (!exported) return fail(kMsgRasterWriteError);
    }

    if (tiff && CFile::Exists(path) && !keepLayers &&
        (doc.m_bOpenFailureReported == 0 || IsMultiPageTiff(path))) {
        // Into an existing TIFF the page goes where the user says, the other pages kept.
        CFile::Remove(temp);
        const int put = PutPageIntoTiff(path, dib, doc.m_dDpiX, doc.m_dDpiY, doc.Dialogs());
        if (put < 0) MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        doc.m_nActiveLayer = active;
        return put > 0 ? TRUE : FALSE;
    }
    dib.bits.clear();
    // The other layers join the file before it is put in place, so that the target is
    // never seen with only some of its pages.
    if (keepLayers && !doc.SaveMultiPageTiff(temp)) return fail(kMsgRasterWriteError);
    doc.m_nActiveLayer = active;
    if (!SyncFile(temp)) return fail(kMsgCannotSave);
    if (!ReplaceFileWith(temp, path)) return fail(kMsgCannotSave);
    return TRUE;
}

}  // namespace

void AddToRecentFileList(const char* path) {
    const RecentFileFunc& hook = CommandUi().recentFile;
    if (hook && path && *path) hook(path);
}

const char* SaveAsExtension(int index) {
    return index >= 1 && index <= kSaveAsExtensionCount ? kSaveAsExtensions[index - 1] : nullptr;
}

int FindSaveAsExtension(const char* ext) {
    const CString e = ext ? ext : "";
    for (int i = 0; i < kSaveAsExtensionCount; ++i)
        if (ExtIs(e, kSaveAsExtensions[i])) return i + 1;
    return 0;
}

void CQvelDoc::SetPathName(const char* path, BOOL addToRecent) {
    m_strPathName = path ? path : "";
    m_strTitle = GetFileTitlePart(m_strPathName);
    if (addToRecent && !m_bBackupBusy) AddToRecentFileList(m_strPathName);
}

// ---- saving by extension ------------------------------------------------------------------------

BOOL CQvelDoc::OnSaveDocument(const char* path) {
    const CDocEngineScope bound(*this);
    if (!path || !*path || m_nLayerCount < 1 || !m_pLayers) return FALSE;
    const int active = m_nActiveLayer;
    UnlockFiles();
    if (!IsWritable(path, TRUE)) {
        LockFiles(nullptr);
        return FALSE;
    }
    const CString ext = GetFileExtension(path);
    BOOL ok;
    if (ext.IsEmpty() || ExtIs(ext, ".rvx") || ExtIs(ext, ".rvz") || ExtIs(ext, ".rvd")) {
        if (ExtIs(ext, ".rvx"))
            ok = SaveRvx(path);
        else if (ExtIs(ext, ".rvz"))
            ok = SaveRvz(path);
        else
            ok = SaveRvd(path);
        if (ok) SetModifiedFlag(kDocSaved);
        m_nActiveLayer = active;
    } else {
        ok = ExportRaster(*this, path, ext, active);
    }

    if (ok) {
        // A raster file keeps no elements: with elements the state says so.
        if (IsModified()) SetModifiedFlag(IsListEmpty(TRUE) ? kDocSaved : kDocRasterOnly);
        if (!EndsWithNoCase(path, ".bmp")) SetPathName(path, TRUE);
    }
    // The document holds its own file again (a failed save keeps the old one).
    LockFiles(nullptr);
    return ok;
}

// ---- commands -----------------------------------------------------------------------------------

BOOL CQvelDoc::OnFileSave() {
    if (m_bReadOnly) return OnFileSaveAs();
    if (m_strPathName.IsEmpty() || !CFile::Exists(m_strPathName)) return OnFileSaveAs();
    m_bOpenFailureReported = 1;
    const BOOL ok = OnSaveDocument(m_strPathName);
    m_bOpenFailureReported = 0;
    return ok;
}

BOOL CQvelDoc::OnFileSaveAs() {
    CString proposed = m_strPathName;
    if (proposed.IsEmpty()) {
        proposed = m_settings.m_strWorkDirectory;
        if (!proposed.IsEmpty() && proposed[proposed.GetLength() - 1] != '/') proposed += '/';
        proposed += "*.tif";
    }
    const int remembered = FindSaveAsExtension(GetFileExtension(proposed));
    if (remembered && m_bForceRvxSaveAs) proposed = ReplaceExtension(proposed, ".rvx");

    CSaveAsDialogRequest request;
    request.proposed = proposed;
    request.filter = kSaveAsFilter;
    request.filterIndex = m_bForceRvxSaveAs ? 3 : remembered;
    CString chosen;
    for (;;) {
        const std::optional<CSaveAsChoice> answer =
            m_pDialogs ? m_pDialogs->SaveAs(request) : std::nullopt;
        if (!answer || answer->path.IsEmpty()) return FALSE;
        chosen = answer->path;
        int filterIndex = answer->filterIndex;

        // A known extension counts only where it ends the name.
        int found = 0;
        const int dot = chosen.ReverseFind('.');
        CString lower = chosen.Right(5);
        lower.MakeLower();
        if (dot >= 0 && (lower == ".tiff" || dot >= chosen.GetLength() - 4)) {
            for (int i = 1; i <= kSaveAsExtensionCount && !found; ++i)
                if (EndsWithNoCase(chosen, SaveAsExtension(i))) found = i;
        }
        if (!found && SaveAsExtension(filterIndex)) chosen += SaveAsExtension(filterIndex);
        // The replacement checks look at the name that will be written, extension included,
        // whatever its type; a refused name brings the dialog back with it.
        if (MayReplace(chosen)) break;
        request.proposed = chosen;
        request.filterIndex = filterIndex;
    }

    // OnSaveDocument binds the saved path, except for a BMP picture of the drawing.
    return OnSaveDocument(chosen);
}

BOOL CQvelDoc::MayReplace(const CString& path) const {
    if (!CFile::Exists(path)) return TRUE;
    const std::string caption(LoadStringId(kStrSaveAsCaption));
    auto refuse = [&](UINT id, UINT icon) {
        return MessageBoxUtf8(vq::ToUtf8((path + " " + LoadStringCp932(id)).str()),
                              (icon == MB_ICONWARNING ? MB_YESNO : MB_OK) | icon, caption);
    };
    const bool own = path.CompareNoCase(m_strPathName) == 0;
    if (own && m_bReadOnly) return refuse(kMsgSaveReadOnly, MB_ICONERROR), FALSE;
    if (!own && IsFileHeldElsewhere(path)) return refuse(kMsgAlreadyOpen, MB_ICONERROR), FALSE;
    return refuse(kMsgExistsReplace, MB_ICONWARNING) == IDYES;
}

BOOL CQvelDoc::SaveModified() {
    if (!IsModified()) return TRUE;
    const CString head = m_strTitle + vq::FromUtf8(" 図面は\n");
    for (;;) {
        m_bForceRvxSaveAs = 0;
        const int state = IsModified();
        if (state == kDocSaved) return TRUE;
        const UINT id = state == kDocRasterOnly ? kMsgSaveVectorsPrompt : kMsgSaveChangesPrompt;
        const int answer =
            MessageBoxCp932(head + LoadStringCp932(id), MB_YESNOCANCEL | MB_ICONWARNING);
        if (answer == IDNO) return TRUE;
        if (answer != IDYES) return FALSE;
        if (state == kDocRasterOnly) {
            m_bForceRvxSaveAs = 1;
            OnFileSaveAs();
        } else {
            OnFileSave();
        }
    }
}
