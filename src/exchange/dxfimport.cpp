/*
 * Loads a DXF drawing into one held Drawing and copies its contents out into plain records on
 * request. ReadFile must succeed first: it drops the held drawing, loads into a local one, and
 * makes that the member only when no error came back. The const readers then look up an entry by
 * index or name and fill the caller's record, returning 0 when the entry is absent, of another
 * type or on a layer that is off. Entity readers share a path: find the entry, check its type,
 * fill the common head, then copy the fields of that type. ReadHeader differs in that it falls
 * back to defaults and works with no drawing at all.
 */
#include "exchange/dxfimport.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "exchange/dxfdrawing.h"
#include "platform/msgbox.h"

namespace {

using vq::dxf::Drawing;
using vq::dxf::Entity;

// Both texts go to MessageBoxUtf8, so these literals have to stay UTF-8, unlike the CP932 strings
// of the records.
const char* const kStopMessage = "stopEngine() によるプロセス中止";
const char* const kDwgMessage =
    "DWG形式のファイルは読み込めません。DXF形式で保存したファイルを指定してください。";

// Folds the loader's codes into the public ones, so callers need not know the loader.
DxfCnvError ErrorOf(vq::dxf::LoadError e) {
    using vq::dxf::LoadError;
    switch (e) {
        case LoadError::None:
            return DXFCNV_OK;
        case LoadError::Open:
            return DXFCNV_ERR_OPEN;
        case LoadError::Dwg:
            return DXFCNV_ERR_DWG;
        case LoadError::Binary:
            return DXFCNV_ERR_BINARY;
        case LoadError::NotDxf:
            return DXFCNV_ERR_NOTDXF;
        // Too deep and self-inserting blocks share one public code; a caller cannot tell them
        // apart.
        case LoadError::TooDeep:
        case LoadError::Recursive:
            return DXFCNV_ERR_NESTING;
        case LoadError::TooLarge:
            return DXFCNV_ERR_TOOLARGE;
        case LoadError::Stopped:
            return DXFCNV_ERR_STOPPED;
        // A loader code without a case of its own, including one added later, is reported as a
        // broken file.
        default:
            return DXFCNV_ERR_BROKEN;
    }
}

bool HasDwgExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // The dot must belong to the file name, not to a folder. In "C:\a.b\plan" the last dot is at 4
    // and the last separator at 6, so there is no extension; "plan.DWG" goes on to the comparison,
    // which ignores case.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return CString(path.substr(dot + 1)).CompareNoCase("dwg") == 0;
}

// The result points into the drawing's own list, so it must not be kept past FreeDrawing or the
// next ReadFile. No drawing and an index outside the list both give nullptr.
const Entity* EntityAt(const Drawing* d, int index) {
    if (!d || index < 0 || static_cast<size_t>(index) >= d->entities.size()) return nullptr;
    return &d->entities[static_cast<size_t>(index)];
}

// Steps 3 to 5 of every entity reader: the head, and 0 when the entity's layer is off.
// A layer the table does not hold counts as on.
bool ReadHead(const CDxfImport& in, const Entity& e, CDxfEntityHead* head) {
    // These three fields are written before the layer is checked, so a record can be partly
    // changed even when the reader returns 0.
    head->m_nPaperSpace = e.paper;
    head->m_nColor = e.color;
    head->m_strLayer = CString(e.layer);
    CDxfLayer layer;
    // Only the sign of the layer's colour decides: -7 means off, 7 means on. The layer's flags are
    // not consulted here.
    if (in.GetLayer(head->m_strLayer, &layer) && layer.m_nColor < 0) return false;
    // Skipped when the entity names no line type, so a fresh record keeps its empty string, which
    // tells the caller that none was given.
    if (e.hasLineType) head->m_strLineType = CString(e.lineType);
    std::copy_n(e.extrusion, 3, head->m_dExtrusion);
    return true;
}

// Keeps each reader to its own kind of entity. The entity's slots are shared between kinds (r50 is
// a start angle in an arc but a rotation in a text), so reading one as another kind would give
// meaningless values.
const Entity* Typed(const Drawing* d, int index, int type) {
    const Entity* e = EntityAt(d, index);
    return e && e->type == type ? e : nullptr;
}

// Header variables: a value the drawing has, or the default.
class HeaderReader {
public:
    explicit HeaderReader(const Drawing* d) : m_d(d) {}
    // There is no default for strings: without a value the field keeps what the caller's record
    // already held.
    void Str(CString& field, const char* name, int code) const {
        if (const std::string* v = Find(name, code)) field = CString(*v);
    }
    // The default stands only when the variable is missing. A value that is present but holds no
    // digits reads as 0, not as the default.
    void Int(std::int32_t& field, const char* name, int code, std::int32_t def) const {
        field = def;
        const std::string* v = Find(name, code);
        if (!v) return;
        if (code == 5) {  // a handle: hexadecimal, the low 32 bits kept
            // Parsed as 64 bits first, then cut: "1A3" gives 419, while "1FFFFFFFF" keeps FFFFFFFF
            // and ends up as -1 in the signed field.
            field = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(std::strtoull(v->c_str(), nullptr, 16)));
        } else {
            field = static_cast<std::int32_t>(std::strtol(v->c_str(), nullptr, 10));
        }
    }
    void Real(double& field, const char* name, int code, double def) const {
        const std::string* v = Find(name, code);
        field = v ? std::strtod(v->c_str(), nullptr) : def;
    }
    // Coordinates lie under codes 10, 20 and 30, computed as 10 * (i + 1). Each is looked up by
    // itself, so a point with only x and y in the file still gets its default z. With dims 2 the z
    // argument is not used and field needs just two elements.
    void Point(double* field, int dims, const char* name, double x, double y, double z) const {
        const double def[3] = {x, y, z};
        for (int i = 0; i < dims; ++i) Real(field[i], name, 10 * (i + 1), def[i]);
    }

private:
    // The one place that deals with a missing drawing: every variable then counts as absent.
    const std::string* Find(const char* name, int code) const {
        return m_d ? m_d->HeaderValue(name, code) : nullptr;
    }
    // Borrowed, may be null; the reader must not outlive the drawing.
    const Drawing* m_d;
};

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares Drawing,
// and unique_ptr needs the complete type to delete it.
CDxfImport::CDxfImport() = default;
CDxfImport::~CDxfImport() = default;

int CDxfImport::ReadFile(const char* file, int adjustTextLength) {
    // A failed read leaves no drawing behind: nothing of the previous file can be taken
    // for the new one.
    m_drawing.reset();
    // A null name is treated like an empty one: the loader is not called and the result is the
    // open error set below.
    const std::string path = file ? file : "";
    auto drawing = std::make_unique<Drawing>();
    vq::dxf::LoadOptions options;
    options.adjustTextWidth = adjustTextLength != 0;
    // Set only when there is a check, since calling an empty std::function throws. The lambda
    // holds this, so the import has to stay alive while the load runs.
    if (m_stopCheck) options.stop = [this] { return m_stopCheck() != FALSE; };
    vq::dxf::LoadError e = vq::dxf::LoadError::Open;
    if (!path.empty()) {
        e = vq::dxf::LoadDxfFile(path, options, drawing.get());
        // A name ending in .dwg is reported as DWG whatever the loader found, even if it
        // succeeded. An open failure is kept, so a missing "plan.dwg" is reported as unreadable
        // and not as the wrong format.
        if (e != vq::dxf::LoadError::Open && HasDwgExtension(path)) e = vq::dxf::LoadError::Dwg;
    }
    // Stored before any message is shown, so LastError already tells the outcome while a box is
    // open.
    m_lastError = ErrorOf(e);
    if (m_lastError == DXFCNV_ERR_DWG) MessageBoxUtf8(kDwgMessage, MB_OK | MB_ICONERROR);
    if (m_lastError == DXFCNV_ERR_STOPPED) MessageBoxUtf8(kStopMessage, MB_OK);
    // On this return the local drawing is destroyed with whatever was loaded so far, and m_drawing
    // stays empty from the reset above.
    if (m_lastError != DXFCNV_OK) return 0;
    m_drawing = std::move(drawing);
    return 1;
}

void CDxfImport::FreeDrawing() { m_drawing.reset(); }

// A null record is accepted and also returns 1, so the result says nothing about whether a drawing
// was there. Without one, the numbers get their defaults and the strings stay unchanged.
int CDxfImport::ReadHeader(CDxfHeader* h) const {
    if (!h) return 1;
    const HeaderReader r(m_drawing.get());
    // The calls follow the record's fields; the insertion base comes after both extents.
    r.Str(h->acadver, "$ACADVER", 1);
    r.Real(h->angbase, "$ANGBASE", 50, 0.0);
    r.Int(h->angdir, "$ANGDIR", 70, 0);
    r.Int(h->attdia, "$ATTDIA", 70, 0);
    r.Int(h->attmode, "$ATTMODE", 70, 1);
    r.Int(h->attreq, "$ATTREQ", 70, 1);
    r.Int(h->aunits, "$AUNITS", 70, 0);
    r.Int(h->auprec, "$AUPREC", 70, 0);
    r.Int(h->blipmode, "$BLIPMODE", 70, 1);
    r.Int(h->cecolor, "$CECOLOR", 62, 256);
    r.Str(h->celtype, "$CELTYPE", 6);
    r.Real(h->chamfera, "$CHAMFERA", 40, 0.0);
    r.Real(h->chamferb, "$CHAMFERB", 40, 0.0);
    r.Str(h->clayer, "$CLAYER", 8);
    r.Int(h->coords, "$COORDS", 70, 1);
    r.Int(h->dimalt, "$DIMALT", 70, 0);
    r.Int(h->dimaltd, "$DIMALTD", 70, 2);
    r.Real(h->dimaltf, "$DIMALTF", 40, 25.4);
    r.Str(h->dimapost, "$DIMAPOST", 1);
    r.Int(h->dimaso, "$DIMASO", 70, 1);
    r.Real(h->dimasz, "$DIMASZ", 40, 0.18);
    r.Str(h->dimblk, "$DIMBLK", 1);
    r.Str(h->dimblk1, "$DIMBLK1", 1);
    r.Str(h->dimblk2, "$DIMBLK2", 1);
    r.Real(h->dimcen, "$DIMCEN", 40, 0.09);
    r.Int(h->dimclrd, "$DIMCLRD", 70, 0);
    r.Int(h->dimclre, "$DIMCLRE", 70, 0);
    r.Int(h->dimclrt, "$DIMCLRT", 70, 0);
    r.Int(h->dimdec, "$DIMDEC", 70, 4);
    r.Real(h->dimdle, "$DIMDLE", 40, 0.0);
    r.Real(h->dimdli, "$DIMDLI", 40, 0.38);
    r.Real(h->dimexe, "$DIMEXE", 40, 0.18);
    r.Real(h->dimexo, "$DIMEXO", 40, 0.0625);
    r.Real(h->dimgap, "$DIMGAP", 40, 0.09);
    r.Real(h->dimlfac, "$DIMLFAC", 40, 1.0);
    r.Int(h->dimlim, "$DIMLIM", 70, 0);
    r.Str(h->dimpost, "$DIMPOST", 1);
    r.Real(h->dimrnd, "$DIMRND", 40, 0.0);
    r.Int(h->dimsah, "$DIMSAH", 70, 0);
    r.Real(h->dimscale, "$DIMSCALE", 40, 1.0);
    r.Int(h->dimse1, "$DIMSE1", 70, 0);
    r.Int(h->dimse2, "$DIMSE2", 70, 0);
    r.Int(h->dimsho, "$DIMSHO", 70, 0);
    r.Int(h->dimsoxd, "$DIMSOXD", 70, 0);
    r.Str(h->dimstyle, "$DIMSTYLE", 2);
    r.Int(h->dimtad, "$DIMTAD", 70, 0);
    r.Real(h->dimtfac, "$DIMTFAC", 40, 1.0);
    r.Int(h->dimtih, "$DIMTIH", 70, 0);
    r.Int(h->dimtix, "$DIMTIX", 70, 0);
    r.Real(h->dimtm, "$DIMTM", 40, 0.0);
    r.Int(h->dimtofl, "$DIMTOFL", 70, 0);
    r.Int(h->dimtoh, "$DIMTOH", 70, 1);
    r.Int(h->dimtol, "$DIMTOL", 70, 0);
    r.Real(h->dimtp, "$DIMTP", 40, 0.0);
    r.Real(h->dimtsz, "$DIMTSZ", 40, 0.0);
    r.Real(h->dimtvp, "$DIMTVP", 40, 0.0);
    r.Real(h->dimtxt, "$DIMTXT", 40, 0.18);
    r.Int(h->dimzin, "$DIMZIN", 70, 0);
    r.Int(h->dragmode, "$DRAGMODE", 70, 2);
    r.Str(h->dwgcodepage, "$DWGCODEPAGE", 3);
    r.Real(h->elevation, "$ELEVATION", 40, 0.0);
    r.Point(h->extmax, 3, "$EXTMAX", 100.0, 100.0, 100.0);
    r.Point(h->extmin, 3, "$EXTMIN", 0.0, 0.0, 0.0);
    r.Real(h->filletrad, "$FILLETRAD", 40, 0.0);
    r.Int(h->fillmode, "$FILLMODE", 70, 1);
    r.Int(h->handling, "$HANDLING", 70, 0);
    // The only variable read with code 5, which makes Int parse it as hexadecimal.
    r.Int(h->handseed, "$HANDSEED", 5, 0);
    r.Point(h->insbase, 3, "$INSBASE", 0.0, 0.0, 0.0);
    r.Int(h->limcheck, "$LIMCHECK", 70, 0);
    // The limits are two-element arrays; dims must stay 2 here and for the other limits, or Point
    // would write past their end.
    r.Point(h->limmax, 2, "$LIMMAX", 12.0, 9.0, 0.0);
    r.Point(h->limmin, 2, "$LIMMIN", 0.0, 0.0, 0.0);
    r.Real(h->ltscale, "$LTSCALE", 40, 1.0);
    r.Int(h->lunits, "$LUNITS", 70, 2);
    r.Int(h->luprec, "$LUPREC", 70, 4);
    r.Int(h->maxactvp, "$MAXACTVP", 70, 16);
    r.Str(h->menu, "$MENU", 1);
    r.Int(h->mirrtext, "$MIRRTEXT", 70, 1);
    r.Int(h->orthomode, "$ORTHOMODE", 70, 0);
    r.Int(h->osmode, "$OSMODE", 70, 0);
    r.Int(h->pdmode, "$PDMODE", 70, 0);
    r.Real(h->pdsize, "$PDSIZE", 40, 0.0);
    r.Real(h->pelevation, "$PELEVATION", 40, 0.0);
    // The paper space defaults are inverted, with the maximum at -1e20 and the minimum at 1e20. A
    // caller can recognise extents the file did not give by max < min.
    r.Point(h->pextmax, 3, "$PEXTMAX", -1e20, -1e20, -1e20);
    r.Point(h->pextmin, 3, "$PEXTMIN", 1e20, 1e20, 1e20);
    r.Point(h->pinsbase, 3, "$PINSBASE", 0.0, 0.0, 0.0);
    r.Int(h->plimcheck, "$PLIMCHECK", 70, 0);
    r.Point(h->plimmax, 2, "$PLIMMAX", 12.0, 9.0, 0.0);
    r.Point(h->plimmin, 2, "$PLIMMIN", 0.0, 0.0, 0.0);
    r.Int(h->plinegen, "$PLINEGEN", 70, 0);
    r.Real(h->plinewid, "$PLINEWID", 40, 0.0);
    r.Int(h->psltscale, "$PSLTSCALE", 70, 1);
    r.Str(h->pucsname, "$PUCSNAME", 2);
    r.Point(h->pucsorg, 3, "$PUCSORG", 0.0, 0.0, 0.0);
    r.Point(h->pucsxdir, 3, "$PUCSXDIR", 1.0, 0.0, 0.0);
    r.Point(h->pucsydir, 3, "$PUCSYDIR", 0.0, 1.0, 0.0);
    r.Int(h->qtextmode, "$QTEXTMODE", 70, 0);
    r.Int(h->regenmode, "$REGENMODE", 70, 1);
    r.Int(h->shadedge, "$SHADEDGE", 70, 3);
    r.Int(h->shadedif, "$SHADEDIF", 70, 70);
    r.Real(h->sketchinc, "$SKETCHINC", 40, 0.1);
    r.Int(h->skpoly, "$SKPOLY", 70, 0);
    r.Int(h->splframe, "$SPLFRAME", 70, 0);
    r.Int(h->splinesegs, "$SPLINESEGS", 70, 8);
    r.Int(h->splinetype, "$SPLINETYPE", 70, 6);
    r.Int(h->surftab1, "$SURFTAB1", 70, 6);
    r.Int(h->surftab2, "$SURFTAB2", 70, 6);
    r.Int(h->surftype, "$SURFTYPE", 70, 6);
    r.Int(h->surfu, "$SURFU", 70, 6);
    r.Int(h->surfv, "$SURFV", 70, 6);
    r.Real(h->tdcreate, "$TDCREATE", 40, 0.0);
    r.Real(h->tdindwg, "$TDINDWG", 40, 0.0);
    r.Real(h->tdupdate, "$TDUPDATE", 40, 0.0);
    r.Real(h->tdusrtimer, "$TDUSRTIMER", 40, 0.0);
    r.Real(h->textsize, "$TEXTSIZE", 40, 0.2);
    r.Str(h->textstyle, "$TEXTSTYLE", 7);
    r.Real(h->thickness, "$THICKNESS", 40, 0.0);
    r.Int(h->tilemode, "$TILEMODE", 70, 1);
    r.Real(h->tracewid, "$TRACEWID", 40, 0.05);
    r.Int(h->treedepth, "$TREEDEPTH", 70, 3020);
    r.Str(h->ucsname, "$UCSNAME", 2);
    r.Point(h->ucsorg, 3, "$UCSORG", 0.0, 0.0, 0.0);
    r.Point(h->ucsxdir, 3, "$UCSXDIR", 1.0, 0.0, 0.0);
    r.Point(h->ucsydir, 3, "$UCSYDIR", 0.0, 1.0, 0.0);
    r.Int(h->unitmode, "$UNITMODE", 70, 0);
    r.Int(h->useri1, "$USERI1", 70, 0);
    r.Int(h->useri2, "$USERI2", 70, 0);
    r.Int(h->useri3, "$USERI3", 70, 0);
    r.Int(h->useri4, "$USERI4", 70, 0);
    r.Int(h->useri5, "$USERI5", 70, 0);
    r.Real(h->userr1, "$USERR1", 40, 0.0);
    r.Real(h->userr2, "$USERR2", 40, 0.0);
    r.Real(h->userr3, "$USERR3", 40, 0.0);
    r.Real(h->userr4, "$USERR4", 40, 0.0);
    r.Real(h->userr5, "$USERR5", 40, 0.0);
    r.Int(h->usrtimer, "$USRTIMER", 70, 1);
    r.Int(h->visretain, "$VISRETAIN", 70, 0);
    r.Int(h->worldview, "$WORLDVIEW", 70, 1);
    // Needs insbase and both extents already filled. With an insertion base of (10, 20), a minimum
    // of (15, 25) becomes (5, 5), and a defaulted maximum of (100, 100) becomes (90, 80). Only x
    // and y move; z and the paper space extents stay as read.
    for (double* ext : {h->extmin, h->extmax}) {
        ext[0] -= h->insbase[0];
        ext[1] -= h->insbase[1];
    }
    return 1;
}

// Counts the whole list: VERTEX entries have indices of their own, and entities on layers that are
// off are included although their readers return 0. It is the upper bound for the index the other
// readers take.
int CDxfImport::GetEntityCount() const {
    return m_drawing ? static_cast<int>(m_drawing->entities.size()) : 0;
}

int CDxfImport::GetEntityType(int index) const {
    const Entity* e = EntityAt(m_drawing.get(), index);
    return e ? e->type : -1;
}

int CDxfImport::GetLine(int index, CDxfLine* line) const {
    const Entity* e = Typed(m_drawing.get(), index, DXFCNV_LINE);
    // The order matters: ReadHead dereferences both pointers, so it runs last. A 0 may simply mean
    // that the layer is off, so a caller looping over the drawing should go on to the next index.
    if (!e || !line || !ReadHead(*this, *e, line)) return 0;
    line->m_dThickness = e->thickness;
    std::copy_n(e->p10, 3, line->m_dStart);
    std::copy_n(e->p11, 3, line->m_dEnd);
    return 1;
}

int CDxfImport::GetCircle(int index, CDxfCircle* circle) const {
    const Entity* e = Typed(m_drawing.get(), index, DXFCNV_CIRCLE);
    if (!e || !circle || !ReadHead(*this, *e, circle)) return 0;
    circle->m_dThickness = e->thickness;
    std::copy_n(e->p10, 3, circle->m_dCenter);
    circle->m_dRadius = e->r40;
    return 1;
}

int CDxfImport::GetArc(int index, CDxfArc* arc) const {
    const Entity* e = Typed(m_drawing.get(), index, DXFCNV_ARC);
    if (!e || !arc || !ReadHead(*this, *e, arc)) return 0;
    arc->m_dThickness = e->thickness;
    std::copy_n(e->p10, 3, arc->m_dCenter);
    arc->m_dRadius = e->r40;
    // Angles are copied in degrees as stored; neither their range nor their order is normalised,
    // so an end smaller than the start is passed on.
    arc->m_dStartAngle = e->r50;
    arc->m_dEndAngle = e->r51;
    return 1;
}

int CDxfImport::GetText(int index, CDxfText* text) const {
    const Entity* e = Typed(m_drawing.get(), index, DXFCNV_TEXT);
    if (!e || !text || !ReadHead(*this, *e, text)) return 0;
    text->m_dThickness = e->thickness;
    std::copy_n(e->p10, 3, text->m_dInsert);
    text->m_dHeight = e->r40;
    text->m_strText = CString(e->text);
    text->m_dRotation = e->r50;
    text->m_dWidthFactor = e->r41;
    text->m_dOblique = e->r51;
    text->m_strStyle = CString(e->style);
    text->m_nGenFlags = e->i71;
    text->m_nHorzJust = e->i72;
    // The second point is copied whatever the justification is; the caller decides from the two
    // justification fields which point applies.
    std::copy_n(e->p11, 3, text->m_dAlign);
    text->m_nVertJust = e->i73;
    return 1;
}

namespace {
// Fills one vertex without ReadHead, so a vertex's own layer being off does not drop it; only the
// polyline's layer decides.
int ReadVertex(const Entity& e, CDxfVertex* v) {
    if (e.type != DXFCNV_VERTEX) return 0;
    v->m_nPaperSpace = e.paper;
    v->m_nColor = e.color;
    // Layer and line type are set only if the vertex names them; otherwise they stay empty in the
    // fresh records GetPolyline passes.
    if (e.hasLayer) v->m_strLayer = CString(e.layer);
    if (e.hasLineType) v->m_strLineType = CString(e.lineType);
    std::copy_n(e.p10, 3, v->m_dLocation);
    v->m_dStartWidth = e.r40;
    v->m_dEndWidth = e.r41;
    v->m_dBulge = e.r42;
    v->m_nFlags = e.i70;
    v->m_dTangent = e.r50;
    v->m_nIndex[0] = e.i71;
    v->m_nIndex[1] = e.i72;
    v->m_nIndex[2] = e.i73;
    v->m_nIndex[3] = e.i74;
    return 1;
}
}  // namespace

int CDxfImport::GetPolyline(int index, CDxfPolyline* pl) const {
    const Entity* e = Typed(m_drawing.get(), index, DXFCNV_POLYLINE);
    if (!e || !pl || !ReadHead(*this, *e, pl)) return 0;
    // Copied for the caller only. The number of vertices comes from the list itself, not from this
    // flag.
    pl->m_nVerticesFollow = e->i66;
    std::copy_n(e->p10, 3, pl->m_dRef);
    pl->m_dThickness = e->thickness;
    pl->m_nFlags = e->i70;
    pl->m_dStartWidth = e->r40;
    pl->m_dEndWidth = e->r41;
    pl->m_nMeshM = e->i71;
    pl->m_nMeshN = e->i72;
    pl->m_nSmoothM = e->i73;
    pl->m_nSmoothN = e->i74;
    pl->m_nCurveType = e->i75;
    // The vertices are the VERTEX entries that follow, up to the first other entry.
    const auto& all = m_drawing->entities;
    // First index after the run of vertices. For a polyline at 4 with vertices at 5, 6 and 7, end
    // stops at 8 and count is 8 - 4 - 1 = 3. A polyline with no vertices gives 0 and still
    // succeeds.
    size_t end = static_cast<size_t>(index) + 1;
    while (end < all.size() && all[end].type == DXFCNV_VERTEX) ++end;
    const size_t count = end - static_cast<size_t>(index) - 1;
    // Replaces all elements with blank ones, so nothing from an earlier use of the record survives
    // in fields ReadVertex may skip.
    pl->m_vertices.assign(count, CDxfVertex());
    pl->m_nVertexCount = static_cast<std::int32_t>(count);
    for (size_t k = 0; k < count; ++k)
        if (!ReadVertex(all[static_cast<size_t>(index) + 1 + k], &pl->m_vertices[k])) return 0;
    return 1;
}

// Also used by ReadHead for the on/off check. On failure the record is left untouched.
int CDxfImport::GetLayer(const CString& name, CDxfLayer* layer) const {
    if (name.IsEmpty() || !layer || !m_drawing) return 0;
    const vq::dxf::Layer* l = m_drawing->layers.Find(name.str());
    if (!l) return 0;
    // The name as asked for, not as the table holds it.
    layer->m_strName = name;
    layer->m_nFlags = l->flags;
    layer->m_nColor = l->color;
    layer->m_strLineType = CString(l->lineType);
    return 1;
}

int CDxfImport::GetLineType(const CString& name, CDxfLineType* lt) const {
    if (!lt) return 0;
    // Cleared before any lookup, so after a failure the record shows no dashes, though its other
    // fields, m_dashes included, are unchanged.
    lt->m_nDashCount = 0;
    if (name.IsEmpty() || !m_drawing) return 0;
    const vq::dxf::LineType* t = m_drawing->lineTypes.Find(name.str());
    if (!t) return 0;
    lt->m_strName = name;
    lt->m_nFlags = t->flags;
    lt->m_strDescription = CString(t->description);
    lt->m_nAlignment = t->alignment;
    lt->m_nDashCount = t->dashCount;
    lt->m_dTotalLength = t->totalLength;
    lt->m_dashes.clear();
    // A negative count cast to size_t would become huge and let every dash through; such a count
    // leaves the list empty.
    if (t->dashCount > 0) {
        // The declared count and the values present can differ. With a count of 4 and three
        // values, three are copied while m_nDashCount stays 4, so loop over m_dashes by its size.
        const size_t n = std::min(t->dashes.size(), static_cast<size_t>(t->dashCount));
        lt->m_dashes.assign(t->dashes.begin(), t->dashes.begin() + static_cast<long>(n));
    }
    return 1;
}
