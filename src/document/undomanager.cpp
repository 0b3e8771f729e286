// The undo manager: the one step of a document, its availability and its files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "document/docengines.h"
#include "document/document.h"
#include "document/undo.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/parallel.h"
#include "platform/strings.h"

namespace {

constexpr int kTiffFormat = 10;

// A new empty file named from the template in the folder, the X's made unique; empty
// when it cannot be created.
std::string MakeUniqueFile(const std::string& folder, const char* pattern) {
    std::string path = folder + "/" + pattern;
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) return {};
    close(fd);
    return std::string(buf.data());
}

// What a full disk leaves: the file cut short.
void Truncate(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "r+b")) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        if (size > 0 && truncate(path.c_str(), size / 2) != 0) {
            // Nothing more to do: the write already counts as failed.
        }
    }
}

}  // namespace

CUndoManager::CUndoManager(CQvelDoc* doc)
    : m_pDoc(doc), m_pList(doc ? &doc->m_elements : nullptr) {}

CUndoManager::~CUndoManager() {
    for (const std::string* f :
         {&m_strLayerFile[0], &m_strSelFile[0], &m_strLayerFile[1], &m_strSelFile[1]})
        if (!f->empty()) std::remove(f->c_str());
    m_pRecord.reset();
}

CRasterLayer* CUndoManager::GetActiveLayer() const {
    return m_pDoc ? m_pDoc->ActiveLayer() : nullptr;
}

CVecSelInfo* CUndoManager::GetSelInfo() const { return m_pDoc ? &m_pDoc->m_selInfo : nullptr; }

// ---- files ------------------------------------------------------------------------------------

BOOL CUndoManager::ReserveFiles() {
    if (m_bReserveTried) return !m_strSelFile[1].empty();
    m_bReserveTried = true;
    const std::string folder = GetLayerWorkFolder();
    const char* const patterns[4] = {"m0XXXXXX", "s0XXXXXX", "m1XXXXXX", "s1XXXXXX"};
    std::string* const slots[4] = {&m_strLayerFile[0], &m_strSelFile[0], &m_strLayerFile[1],
                                   &m_strSelFile[1]};
    for (int i = 0; i < 4; ++i) {
        *slots[i] = MakeUniqueFile(folder, patterns[i]);
        if (slots[i]->empty()) {
            MessageBoxId(kMsgUnstable, MB_ICONINFORMATION);
            return FALSE;
        }
    }
    return TRUE;
}

void CUndoManager::MarkWritten(const std::string& path, bool ok) {
    for (int i = 0; i < 2; ++i) {
        if (!path.empty() && path == m_strLayerFile[i]) m_bWritten[i] = ok;
        if (!path.empty() && path == m_strSelFile[i]) m_bWritten[2 + i] = ok;
    }
}

BOOL CUndoManager::IsWritten(const std::string& path) const {
    for (int i = 0; i < 2; ++i) {
        if (!path.empty() && path == m_strLayerFile[i]) return m_bWritten[i];
        if (!path.empty() && path == m_strSelFile[i]) return m_bWritten[2 + i];
    }
    return FALSE;
}

int CUndoManager::FinishWrite(const std::string& path, int ok) {
    if (ok && m_writeFault && m_writeFault(path)) {
        Truncate(path);
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        ok = 0;
    }
    MarkWritten(path, ok != 0);
    return ok ? 1 : 0;
}

int CUndoManager::ExportSelection(CRasterLayer* layer, const std::string& path, int threads) {
    if (!layer) return 0;
    if (path.empty()) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return 0;
    }
    if (vq::ThreadsOrCores(threads) > 1)
        return FinishWrite(path,
                           ExportImageFileInStrips(path.c_str(), layer->m_hSelection, threads));
    return FinishWrite(path, ExportImageFile(path.c_str(), layer->m_hSelection, kTiffFormat));
}

int CUndoManager::ExportRaster(CRasterLayer* layer, const std::string& path) {
    if (!layer) return 0;
    if (path.empty()) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return 0;
    }
    return FinishWrite(path, ExportImageFile(path.c_str(), layer->m_hRaster, kTiffFormat));
}

int CUndoManager::SaveLayer(CRasterLayer* layer, const std::string& path) {
    if (!layer) return 0;
    int ok = path.empty() ? 0 : layer->SaveRaster(path.c_str(), 0.0, kTiffFormat);
    // The user hears of a failed save as of a failed export.
    if (!ok) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        MarkWritten(path, false);
        return 0;
    }
    return FinishWrite(path, ok);
}

int CUndoManager::LoadLayer(CRasterLayer* layer, const std::string& path) {
    if (!layer || !IsWritten(path)) return 0;
    return layer->LoadRaster(path.c_str());
}

int CUndoManager::PasteFile(CRasterLayer* layer, const std::string& path) {
    if (!layer || !IsWritten(path)) return 0;
    return layer->PasteSelectionFromFile(path.c_str());
}

// ---- the step -----------------------------------------------------------------------------------

int CUndoManager::Begin(UndoKind kind, void* arg, int value) {
    // The steps save and restore the document's layers on its engines.
    const CDocEngineScopeIf bound(m_pDoc ? &m_pDoc->Engines() : nullptr);
    m_nValue = value;
    const int current = m_pRecord ? m_pRecord->GetKind() : 0;
    const bool joinsPaste = (kind == kUndoMoveResizeRaster && current == kUndoPasteRaster) ||
                            (kind == kUndoMoveResizeElements && current == kUndoPasteElements);
    if (!joinsPaste) {
        m_pRecord.reset();
        ReserveFiles();
        // No file content of the discarded step is relied on any more.
        for (bool& w : m_bWritten) w = false;
        m_pRecord = CreateUndoRecord(kind, this, arg);
        if (!m_pRecord) {
            ClearFlags();
            return 0;
        }
    }
    m_nCommandId = m_pDoc ? m_pDoc->GetCurrentCommandId() : 0;
    const int ok = m_pRecord->CaptureBefore(arg);
    if (!ok && !joinsPaste) {
        // The command will not run: a half-captured record must never be undone.
        m_pRecord.reset();
        ClearFlags();
    }
    return ok;
}

int CUndoManager::End(int ok) {
    if (!ok) {
        ClearFlags();
        m_pRecord.reset();
        return 1;
    }
    if (!m_pRecord) return 0;
    if (!m_pRecord->CaptureAfter()) {
        // The flags would still describe the discarded step; this one cannot be undone.
        // The record stays for the vectorizing kinds' own take-back.
        ClearFlags();
        return 0;
    }
    if (m_pDoc) {
        m_nVectorMode = m_pDoc->m_nVectorMode;
        m_nFilterMode = m_pDoc->m_nFilterMode;
        m_nSelectMode = m_pDoc->m_nSelectMode;
    }
    m_bUndo = 1;
    m_bUndoRevert = m_bRedo = m_bRedoRevert = 0;
    return 1;
}

bool CUndoManager::IsSelectionCommand() const {
    const int id = m_pDoc ? m_pDoc->GetCurrentCommandId() : 0;
    if (id == m_nCommandId) return true;
    const bool vector = m_pDoc && m_pDoc->m_nVectorMode != 0;
    if (vector) return id == kCmdSelectCross || id == kCmdSelectObject || id == kCmdSelectRectTexts;
    switch (id) {
        case kCmdSelectCross:
        case kCmdSelectRasterLine:
        case kCmdSelectRasterArc:
        case kCmdSelectRasterCircle:
        case kCmdSelectObject:
        case kCmdSelectRect:
        case kCmdSelectPolygon:
        case kCmdSelectRectTexts:
        case kCmdSelectTextsOnLine:
            return true;
        default:
            return false;
    }
}

void CUndoManager::AfterStep(int domain) {
    if (!m_pDoc) return;
    if (CDocCommandManager* cmd = m_pDoc->GetCommandManager()) cmd->SyncMoveResizeFrame();
    if (m_pList) m_pList->CountGuidelines();
    // Records put elements back with the flags they had; counted afresh, the statistics
    // agree with them whether or not the deselection below follows.
    if (domain == 1 && m_pList && GetSelInfo()) m_pList->RebuildSelInfo(GetSelInfo());
    CRasterLayer* layer = GetActiveLayer();
    if (domain == 2 && layer) layer->UpdateSelectionFlag();
}

int CUndoManager::Undo() {
    // The steps save and restore the document's layers on its engines.
    const CDocEngineScopeIf bound(m_pDoc ? &m_pDoc->Engines() : nullptr);
    if (!m_pRecord) return 0;
    const int d = (m_bUndo || m_bUndoRevert) ? m_pRecord->GetDomain() : 0;
    const bool s = IsSelectionCommand();
    const int r = m_pRecord->Undo();
    AfterStep(d);
    if (!s && m_pDoc) {
        CRasterLayer* layer = GetActiveLayer();
        if (d == 1 && m_pDoc->m_selInfo.m_nSelTotal > 0) {
            m_pList->SelectAll(TRUE, &m_pDoc->m_selInfo);
        } else if (d == 2 && layer) {
            const int had = layer->HasSelection();
            layer->SelectAll(1, 0);
            if (had) m_bRedo = 0;
        }
    }
    return r;
}

int CUndoManager::Redo() {
    // The steps save and restore the document's layers on its engines.
    const CDocEngineScopeIf bound(m_pDoc ? &m_pDoc->Engines() : nullptr);
    if (!m_pRecord) return 0;
    const int d = (m_bRedo || m_bRedoRevert) ? m_pRecord->GetDomain() : 0;
    const bool s = IsSelectionCommand();
    const int r = m_pRecord->Redo();
    AfterStep(d);
    if (!s && m_pDoc) {
        CRasterLayer* layer = GetActiveLayer();
        if (d == 1 && m_pDoc->m_selInfo.m_nSelTotal > 0)
            m_pList->SelectAll(TRUE, &m_pDoc->m_selInfo);
        else if (d == 2 && layer)
            layer->SelectAll(1, 0);
    }
    return r;
}

BOOL CUndoManager::CanUndo() const {
    if (!(m_bUndo || m_bUndoRevert) || !m_pRecord) return FALSE;
    const bool vector = m_pDoc && m_pDoc->m_nVectorMode != 0;
    const int id = m_pDoc ? m_pDoc->GetCurrentCommandId() : 0;
    return !(m_pRecord->GetDomain() == 2 && vector && id != kCmdMoveResize);
}

BOOL CUndoManager::CanRedo() const {
    if (!(m_bRedo || m_bRedoRevert) || !m_pRecord) return FALSE;
    const bool vector = m_pDoc && m_pDoc->m_nVectorMode != 0;
    return !(m_pRecord->GetDomain() == 2 && vector);
}

void CUndoManager::Reset() {
    if (!m_pRecord) return;
    // A record may hold layers, which give their images back to the document's engines.
    const CDocEngineScopeIf bound(m_pDoc ? &m_pDoc->Engines() : nullptr);
    m_pRecord.reset();
    ClearFlags();
}

void CUndoManager::NotifyOmitted(int n) {
    if (m_pRecord) m_pRecord->NotifyOmitted(n);
}

void CUndoManager::SetRecordWindow(CDPoint p1, CDPoint p2) {
    if (m_pRecord) m_pRecord->SetWindow(p1, p2);
}

void CUndoManager::Revert() {
    if (m_pRecord) m_pRecord->Revert();
}
