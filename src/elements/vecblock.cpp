// The vector block: the stored form of an element list, with the compact copy of the
// fonts its texts use.
#include <vector>

#include "elements/elemio.h"
#include "elements/fonttable.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "platform/cfile.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

bool PassesFilter(int type, bool allTypes) {
    return allTypes ? IsStorableType(type) : type >= kVecLine && type <= kVecPolyline;
}

BOOL ReportBadBlock() {
    MessageBoxId(kMsgBadRvxHeader, MB_OK | MB_ICONERROR);
    return FALSE;
}

}  // namespace

BOOL CVecList::Write(CFile* f) const { return WriteBlock(f, Form::kCurrent); }
BOOL CVecList::WriteOld(CFile* f) const { return WriteBlock(f, Form::kOld); }
BOOL CVecList::WriteData(CFile* f) const { return WriteBlock(f, Form::kData); }
BOOL CVecList::Read(CFile* f) { return ReadBlock(f, Form::kCurrent); }
BOOL CVecList::ReadOld(CFile* f) { return ReadBlock(f, Form::kOld); }
BOOL CVecList::ReadData(CFile* f) { return ReadBlock(f, Form::kData); }

BOOL CVecList::WriteBlock(CFile* f, Form form) const {
    if (!f) return FALSE;
    const bool allTypes = form == Form::kCurrent;
    bool ok = form == Form::kData ? f->WriteI32(m_nFlags) : CVecElement::Write(f);

    RecalcBounds();
    ok = ok && f->WriteF64(m_rcBounds.x1) && f->WriteF64(m_rcBounds.y1) &&
         f->WriteF64(m_rcBounds.x2) && f->WriteF64(m_rcBounds.y2);

    int n = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (PassesFilter(GetAt(i)->GetType(), allTypes)) ++n;
    ok = ok && f->WriteI32(n);

    // The block carries only the fonts its texts use, in the order of first use. A text
    // whose index names no font of the global table is drawn in the default font; it
    // is stored with that font so that the block stays readable.
    const CFontTable& global = g_FontTable;
    const bool remap = global.GetCount() > 0;
    CFontTable block;
    std::vector<int> mapped;  // block index of each text, in list order
    if (remap) {
        CFontTable fallback;
        int fallbackIndex = -1;
        for (int i = 0; i < GetCount(); ++i) {
            if (GetAt(i)->GetType() != kVecText) continue;
            const int font = static_cast<const CVecText*>(GetAt(i))->m_nFont;
            int index;
            if (font >= 0 && font < global.GetCount()) {
                index = block.Merge(font, global);
            } else {
                if (fallbackIndex < 0) {
                    if (fallback.GetCount() == 0) fallback.AddFont(CFontTable::DefaultLogFont());
                    fallbackIndex = block.Merge(0, fallback);
                }
                index = fallbackIndex;
            }
            if (index < 0) return FALSE;  // no memory for the font part
            mapped.push_back(index);
        }
    }
    ok = ok && block.Write(f);

    size_t text = 0;
    for (int i = 0; i < GetCount() && ok; ++i) {
        const CVecElement* e = GetAt(i);
        const int type = e->GetType();
        if (!PassesFilter(type, allTypes)) continue;
        const int* font = nullptr;
        if (type == kVecText && remap) font = &mapped[text++];
        if (form == Form::kData)
            ok = f->WriteI32(type) && WriteElementData(e, f, font);
        else
            ok = WriteElement(e, f, font);
    }
    ok = ok && f->WriteI32(kEndMarker);
    return ok ? TRUE : FALSE;
}

BOOL CVecList::ReadBlock(CFile* f, Form form) {
    RemoveAll();
    if (!f) return FALSE;
    const long long end = f->GetLength();
    const bool withLayerColor = form != Form::kData;

    LONG flags = 0, layer = 0, color = 0, n = 0;
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (!f->ReadI32(flags)) return ReportBadBlock();
    if (withLayerColor && (!f->ReadI32(layer) || !f->ReadI32(color))) return ReportBadBlock();
    for (double& v : box)
        if (!f->ReadF64(v)) return ReportBadBlock();
    if (!f->ReadI32(n)) return ReportBadBlock();
    m_nFlags = flags;
    m_nLayer = layer;
    m_nColor = color;
    m_rcBounds = CDRect(box[0], box[1], box[2], box[3]);

    // Every record holds at least its type code and flags, and layer and colour when
    // the form carries them; the font count and the end marker follow too.
    const long long minRecord = withLayerColor ? 16 : 8;
    const long long left = end - f->GetPosition();
    if (n < 0 || static_cast<long long>(n) * minRecord > left - 8) return ReportBadBlock();

    CFontTable block;
    if (!block.Read(f)) return ReportBadBlock();

    if (n > 0 && !Reserve(GetCount() + n)) return FALSE;
    for (int i = 0; i < n; ++i) {
        ElemReadError err = ElemReadError::kNone;
        std::unique_ptr<CVecElement> e(
            ReadElementEx(f, withLayerColor ? TRUE : FALSE, end, &err));
        if (!e) return err == ElemReadError::kDamaged ? ReportBadBlock() : FALSE;
        if (e->GetType() == kVecText) {
            auto* t = static_cast<CVecText*>(e.get());
            if (block.GetCount() > 0 && (t->m_nFont < 0 || t->m_nFont >= block.GetCount()))
                return ReportBadBlock();
            // The older form kept a closing line feed that the text does not show.
            if (form == Form::kOld) {
                const int len = t->m_strText.GetLength();
                if (len > 0 && t->m_strText[len - 1] == '\n') t->m_strText.Delete(len - 1);
            }
        }
        // The room was made above, so the add cannot be refused.
        if (!Add(std::move(e))) return FALSE;
    }

    LONG marker = 0;
    if (!f->ReadI32(marker) || marker != kEndMarker) return ReportBadBlock();

    if (block.GetCount() > 0) {
        for (int i = 0; i < GetCount(); ++i) {
            if (GetAt(i)->GetType() != kVecText) continue;
            auto* t = static_cast<CVecText*>(GetAt(i));
            const int index = g_FontTable.Merge(t->m_nFont, block);
            if (index < 0) return FALSE;  // no memory for the global table
            t->m_nFont = index;
        }
    }
    return TRUE;
}
