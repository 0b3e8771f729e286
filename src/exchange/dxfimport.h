#pragma once
// Import of DXF drawings for the DXF/DWG add tool. CDxfImport::ReadFile reads a file into
// the converted drawing that the import holds until FreeDrawing or the next read; the
// readers copy its header, table entries and entities into the records below, in the
// drawing's own units with the y axis up and angles in degrees. Entities on layers that
// are off are not delivered. Strings are CP932.
//
// The drawing holds the old entity kinds only (see exchange/dxfdrawing.h): what a newer
// file holds in other kinds arrives as lines, arcs, circles, texts and polylines.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

namespace vq::dxf {
struct Drawing;
}

// What the add tool asks for: the file, its placement and the text-width option.
struct tagVqDxf {
    CString fileName;
    double rotation = 0.0;  // degrees
    double scale = 1.0;
    BOOL adjustTextWidth = FALSE;
};

// Entity type codes of the drawing.
inline constexpr int DXFCNV_LINE = 1;
inline constexpr int DXFCNV_POLYLINE = 2;
inline constexpr int DXFCNV_VERTEX = 3;
inline constexpr int DXFCNV_SEQEND = 4;
inline constexpr int DXFCNV_ARC = 5;
inline constexpr int DXFCNV_CIRCLE = 6;
inline constexpr int DXFCNV_TEXT = 7;

struct CDxfLayer {
    CString m_strName;
    std::int32_t m_nFlags = 0;  // 70
    std::int32_t m_nColor = 0;  // 62; negative: the layer is off
    CString m_strLineType;      // 6
};

struct CDxfLineType {
    CString m_strName;
    std::int32_t m_nFlags = 0;      // 70
    CString m_strDescription;       // 3
    std::int32_t m_nAlignment = 0;  // 72
    std::int32_t m_nDashCount = 0;  // 73
    double m_dTotalLength = 0.0;    // 40
    std::vector<double> m_dashes;   // the group-49 values, at most m_nDashCount
};

// What every entity record starts with.
struct CDxfEntityHead {
    std::int32_t m_nPaperSpace = 0;            // 67
    std::int32_t m_nColor = 0;                 // 62
    CString m_strLayer;                        // 8
    CString m_strLineType;                     // 6; empty when the entity names none
    double m_dExtrusion[3] = {0.0, 0.0, 0.0};  // 210, 220, 230
};

struct CDxfLine : CDxfEntityHead {
    double m_dThickness = 0.0;
    double m_dStart[3] = {};
    double m_dEnd[3] = {};
};

struct CDxfCircle : CDxfEntityHead {
    double m_dThickness = 0.0;
    double m_dCenter[3] = {};
    double m_dRadius = 0.0;
};

struct CDxfArc : CDxfEntityHead {
    double m_dThickness = 0.0;
    double m_dCenter[3] = {};
    double m_dRadius = 0.0;
    double m_dStartAngle = 0.0;  // degrees
    double m_dEndAngle = 0.0;
};

struct CDxfText : CDxfEntityHead {
    double m_dThickness = 0.0;
    double m_dInsert[3] = {};
    double m_dHeight = 0.0;
    CString m_strText;
    double m_dRotation = 0.0;  // degrees
    double m_dWidthFactor = 0.0;
    double m_dOblique = 0.0;  // degrees
    CString m_strStyle;
    std::int32_t m_nGenFlags = 0;
    std::int32_t m_nHorzJust = 0;
    double m_dAlign[3] = {};
    std::int32_t m_nVertJust = 0;
};

// A vertex carries the head without its extrusion.
struct CDxfVertex {
    std::int32_t m_nPaperSpace = 0;
    std::int32_t m_nColor = 0;
    CString m_strLayer;
    CString m_strLineType;
    double m_dLocation[3] = {};
    double m_dStartWidth = 0.0;
    double m_dEndWidth = 0.0;
    double m_dBulge = 0.0;
    std::int32_t m_nFlags = 0;
    double m_dTangent = 0.0;  // degrees
    std::int32_t m_nIndex[4] = {};
};

struct CDxfPolyline : CDxfEntityHead {
    std::int32_t m_nVerticesFollow = 0;  // 66
    double m_dRef[3] = {};               // z is the elevation
    double m_dThickness = 0.0;
    std::int32_t m_nFlags = 0;  // bit 0: closed
    double m_dStartWidth = 0.0;
    double m_dEndWidth = 0.0;
    std::int32_t m_nMeshM = 0;  // 71 to 75
    std::int32_t m_nMeshN = 0;
    std::int32_t m_nSmoothM = 0;
    std::int32_t m_nSmoothN = 0;
    std::int32_t m_nCurveType = 0;
    std::vector<CDxfVertex> m_vertices;
    std::int32_t m_nVertexCount = 0;
};

// One field per header variable; a variable the drawing lacks takes its default (strings
// stay as they were). Points are x, y, z (x, y for the limits). The extents are relative
// to the insertion base.
struct CDxfHeader {
    CString acadver;              // $ACADVER
    double angbase = 0.0;         // $ANGBASE
    std::int32_t angdir = 0;      // $ANGDIR
    std::int32_t attdia = 0;      // $ATTDIA
    std::int32_t attmode = 0;     // $ATTMODE
    std::int32_t attreq = 0;      // $ATTREQ
    std::int32_t aunits = 0;      // $AUNITS
    std::int32_t auprec = 0;      // $AUPREC
    std::int32_t blipmode = 0;    // $BLIPMODE
    std::int32_t cecolor = 0;     // $CECOLOR
    CString celtype;              // $CELTYPE
    double chamfera = 0.0;        // $CHAMFERA
    double chamferb = 0.0;        // $CHAMFERB
    CString clayer;               // $CLAYER
    std::int32_t coords = 0;      // $COORDS
    std::int32_t dimalt = 0;      // $DIMALT
    std::int32_t dimaltd = 0;     // $DIMALTD
    double dimaltf = 0.0;         // $DIMALTF
    CString dimapost;             // $DIMAPOST
    std::int32_t dimaso = 0;      // $DIMASO
    double dimasz = 0.0;          // $DIMASZ
    CString dimblk;               // $DIMBLK
    CString dimblk1;              // $DIMBLK1
    CString dimblk2;              // $DIMBLK2
    double dimcen = 0.0;          // $DIMCEN
    std::int32_t dimclrd = 0;     // $DIMCLRD
    std::int32_t dimclre = 0;     // $DIMCLRE
    std::int32_t dimclrt = 0;     // $DIMCLRT
    std::int32_t dimdec = 0;      // $DIMDEC
    double dimdle = 0.0;          // $DIMDLE
    double dimdli = 0.0;          // $DIMDLI
    double dimexe = 0.0;          // $DIMEXE
    double dimexo = 0.0;          // $DIMEXO
    double dimgap = 0.0;          // $DIMGAP
    double dimlfac = 0.0;         // $DIMLFAC
    std::int32_t dimlim = 0;      // $DIMLIM
    CString dimpost;              // $DIMPOST
    double dimrnd = 0.0;          // $DIMRND
    std::int32_t dimsah = 0;      // $DIMSAH
    double dimscale = 0.0;        // $DIMSCALE
    std::int32_t dimse1 = 0;      // $DIMSE1
    std::int32_t dimse2 = 0;      // $DIMSE2
    std::int32_t dimsho = 0;      // $DIMSHO
    std::int32_t dimsoxd = 0;     // $DIMSOXD
    CString dimstyle;             // $DIMSTYLE
    std::int32_t dimtad = 0;      // $DIMTAD
    double dimtfac = 0.0;         // $DIMTFAC
    std::int32_t dimtih = 0;      // $DIMTIH
    std::int32_t dimtix = 0;      // $DIMTIX
    double dimtm = 0.0;           // $DIMTM
    std::int32_t dimtofl = 0;     // $DIMTOFL
    std::int32_t dimtoh = 0;      // $DIMTOH
    std::int32_t dimtol = 0;      // $DIMTOL
    double dimtp = 0.0;           // $DIMTP
    double dimtsz = 0.0;          // $DIMTSZ
    double dimtvp = 0.0;          // $DIMTVP
    double dimtxt = 0.0;          // $DIMTXT
    std::int32_t dimzin = 0;      // $DIMZIN
    std::int32_t dragmode = 0;    // $DRAGMODE
    CString dwgcodepage;          // $DWGCODEPAGE
    double elevation = 0.0;       // $ELEVATION
    double extmax[3] = {};        // $EXTMAX
    double extmin[3] = {};        // $EXTMIN
    double filletrad = 0.0;       // $FILLETRAD
    std::int32_t fillmode = 0;    // $FILLMODE
    std::int32_t handling = 0;    // $HANDLING
    std::int32_t handseed = 0;    // $HANDSEED
    double insbase[3] = {};       // $INSBASE
    std::int32_t limcheck = 0;    // $LIMCHECK
    double limmax[2] = {};        // $LIMMAX
    double limmin[2] = {};        // $LIMMIN
    double ltscale = 0.0;         // $LTSCALE
    std::int32_t lunits = 0;      // $LUNITS
    std::int32_t luprec = 0;      // $LUPREC
    std::int32_t maxactvp = 0;    // $MAXACTVP
    CString menu;                 // $MENU
    std::int32_t mirrtext = 0;    // $MIRRTEXT
    std::int32_t orthomode = 0;   // $ORTHOMODE
    std::int32_t osmode = 0;      // $OSMODE
    std::int32_t pdmode = 0;      // $PDMODE
    double pdsize = 0.0;          // $PDSIZE
    double pelevation = 0.0;      // $PELEVATION
    double pextmax[3] = {};       // $PEXTMAX
    double pextmin[3] = {};       // $PEXTMIN
    double pinsbase[3] = {};      // $PINSBASE
    std::int32_t plimcheck = 0;   // $PLIMCHECK
    double plimmax[2] = {};       // $PLIMMAX
    double plimmin[2] = {};       // $PLIMMIN
    std::int32_t plinegen = 0;    // $PLINEGEN
    double plinewid = 0.0;        // $PLINEWID
    std::int32_t psltscale = 0;   // $PSLTSCALE
    CString pucsname;             // $PUCSNAME
    double pucsorg[3] = {};       // $PUCSORG
    double pucsxdir[3] = {};      // $PUCSXDIR
    double pucsydir[3] = {};      // $PUCSYDIR
    std::int32_t qtextmode = 0;   // $QTEXTMODE
    std::int32_t regenmode = 0;   // $REGENMODE
    std::int32_t shadedge = 0;    // $SHADEDGE
    std::int32_t shadedif = 0;    // $SHADEDIF
    double sketchinc = 0.0;       // $SKETCHINC
    std::int32_t skpoly = 0;      // $SKPOLY
    std::int32_t splframe = 0;    // $SPLFRAME
    std::int32_t splinesegs = 0;  // $SPLINESEGS
    std::int32_t splinetype = 0;  // $SPLINETYPE
    std::int32_t surftab1 = 0;    // $SURFTAB1
    std::int32_t surftab2 = 0;    // $SURFTAB2
    std::int32_t surftype = 0;    // $SURFTYPE
    std::int32_t surfu = 0;       // $SURFU
    std::int32_t surfv = 0;       // $SURFV
    double tdcreate = 0.0;        // $TDCREATE
    double tdindwg = 0.0;         // $TDINDWG
    double tdupdate = 0.0;        // $TDUPDATE
    double tdusrtimer = 0.0;      // $TDUSRTIMER
    double textsize = 0.0;        // $TEXTSIZE
    CString textstyle;            // $TEXTSTYLE
    double thickness = 0.0;       // $THICKNESS
    std::int32_t tilemode = 0;    // $TILEMODE
    double tracewid = 0.0;        // $TRACEWID
    std::int32_t treedepth = 0;   // $TREEDEPTH
    CString ucsname;              // $UCSNAME
    double ucsorg[3] = {};        // $UCSORG
    double ucsxdir[3] = {};       // $UCSXDIR
    double ucsydir[3] = {};       // $UCSYDIR
    std::int32_t unitmode = 0;    // $UNITMODE
    std::int32_t useri1 = 0;      // $USERI1
    std::int32_t useri2 = 0;      // $USERI2
    std::int32_t useri3 = 0;      // $USERI3
    std::int32_t useri4 = 0;      // $USERI4
    std::int32_t useri5 = 0;      // $USERI5
    double userr1 = 0.0;          // $USERR1
    double userr2 = 0.0;          // $USERR2
    double userr3 = 0.0;          // $USERR3
    double userr4 = 0.0;          // $USERR4
    double userr5 = 0.0;          // $USERR5
    std::int32_t usrtimer = 0;    // $USRTIMER
    std::int32_t visretain = 0;   // $VISRETAIN
    std::int32_t worldview = 0;   // $WORLDVIEW
};

// Why the last read failed (DXFCNV_OK after a success).
enum DxfCnvError {
    DXFCNV_OK = 0,
    DXFCNV_ERR_OPEN,      // the file cannot be read
    DXFCNV_ERR_DWG,       // DWG cannot be read here
    DXFCNV_ERR_BINARY,    // binary DXF
    DXFCNV_ERR_NOTDXF,    // not a DXF file
    DXFCNV_ERR_BROKEN,    // truncated or malformed
    DXFCNV_ERR_NESTING,   // blocks nested too deep or inserting themselves
    DXFCNV_ERR_TOOLARGE,  // beyond the size limits
    DXFCNV_ERR_STOPPED,   // stopped by the user
};

// Asked now and then while a file is read; TRUE stops the read (the Esc key of the
// application).
using DxfCnvStopCheck = std::function<BOOL()>;

// One DXF file read into a converted drawing, then read back an entity at a time, as the add
// tool does. Each reader has its own: nothing of one read is seen by another.
class CDxfImport {
public:
    CDxfImport();
    ~CDxfImport();
    CDxfImport(const CDxfImport&) = delete;
    CDxfImport& operator=(const CDxfImport&) = delete;

    // The check the reads ask; nullptr: none.
    void SetStopCheck(DxfCnvStopCheck check) { m_stopCheck = std::move(check); }
    // Reads the file into the converted drawing: 1 when it has been read, 0 on any failure
    // (and then no drawing is held). A DWG file and a stopped read show their own message;
    // every other failure is the caller's to report (message kMsgCannotRead).
    int ReadFile(const char* file, int adjustTextLength);
    // Releases the converted drawing.
    void FreeDrawing();
    // Why the last read failed (DXFCNV_OK after a success).
    DxfCnvError LastError() const { return m_lastError; }

    // Readers of the converted drawing (1 on success, 0 otherwise unless said otherwise).
    int ReadHeader(CDxfHeader* header) const;  // always 1
    int GetEntityCount() const;                // 0 without an entity section
    int GetEntityType(int index) const;        // -1 when the index is out of range
    int GetLine(int index, CDxfLine* line) const;
    int GetCircle(int index, CDxfCircle* circle) const;
    int GetArc(int index, CDxfArc* arc) const;
    int GetText(int index, CDxfText* text) const;
    int GetPolyline(int index, CDxfPolyline* polyline) const;
    int GetLayer(const CString& name, CDxfLayer* layer) const;
    int GetLineType(const CString& name, CDxfLineType* lineType) const;

private:
    std::unique_ptr<vq::dxf::Drawing> m_drawing;
    DxfCnvError m_lastError = DXFCNV_OK;
    DxfCnvStopCheck m_stopCheck;
};
