#pragma once
// The DXF writer: the document's vector elements as an ASCII DXF file in one of two
// dialects, R14 (AC1014) or R12 (AC1009), chosen by OUTTYPE. Texts are written as the
// document holds them (CP932 bytes, declared as ANSI_932); every line ends with CR LF.
//
// Coordinates: the document holds millimetres with y growing downwards from the top of
// the paper; an output point is X = x u s, Y = (H - y) u s with H the paper height, u
// the unit factor (1 for millimetres, 1/25.4 for inches) and s the scale factor (1, or
// den / num of the document scale when the apply-scale flag is set: real size).
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/cnvparam.h"
#include "geometry/point.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CVecElement;
class CVecList;

// One record per document layer, built by the export dispatcher.
struct tagCnvLayerItem {
    std::int32_t visible;  // the layer's visibility
    std::int32_t color;    // the layer's colour index / 2
    char name[41];         // at most 40 bytes, zero-terminated
};
// A record from a layer's visibility, colour index and name (cut to 40 bytes without
// splitting a double-byte character).
tagCnvLayerItem MakeCnvLayerItem(BOOL visible, int colorIndex, const char* name);

// What the writer needs of a raster layer to reference its image.
struct CDxfRasterInfo {
    double dpiX = 0.0;  // horizontal and vertical resolution
    double dpiY = 0.0;
    int widthMm = 0;  // raster size in whole millimetres
    int heightMm = 0;
};

// A clock the creation date can be taken from instead of the system's (tests fix the date).
using DxfClock = std::time_t (*)();
// The Julian day number plus 0.000000005 of the UTC+9 calendar date of a time.
double DxfCreationDate(std::time_t utc);

// DXF colour of a colour number (colour index / 2).
int DxfColorOf(int colorNumber);

class CDxfWriter {
public:
    CDxfWriter();
    ~CDxfWriter();
    CDxfWriter(const CDxfWriter&) = delete;
    CDxfWriter& operator=(const CDxfWriter&) = delete;

    // The parameters written under; nullptr (the default) means the application's settings'.
    void SetParams(const tagCnvParam* params) { m_pParams = params; }
    // The clock of the header's creation date; nullptr (the default) means the system's.
    void SetClock(DxfClock clock) { m_clock = clock; }
    // Real-size output: s = 1 / (num / den). A scale that is not positive counts as 1/1.
    void SetApplyScale(BOOL apply) { m_bApplyScale = apply; }
    void SetDocScale(int num, int den) {
        m_nScaleNum = num;
        m_nScaleDen = den;
    }
    void SetLayerCount(int count) { m_nLayerCount = count; }
    void SetActiveLayer(int index) { m_nActiveLayer = index; }
    // Threads that format the entities (0, the default: one per core). The file is the
    // same on any number.
    void SetThreads(int threads) { m_nThreads = threads; }

    // FALSE at once when a file is open; message kMsgCannotSave when the file cannot be created.
    BOOL Open(const CString& path);
    // The whole file. FALSE without an open file and when any write failed.
    BOOL Write(const tagCnvLayerItem* items, CVecList* list, double paperWidth, double paperHeight);
    // As Write, with the raster of the first layer referenced as ".\NAME.tif" beside the
    // output (NAME from imageBaseName) when OUTRASTIMAGE is set and a layer is given.
    BOOL WriteWithImages(const tagCnvLayerItem* items, CVecList* list, double paperWidth,
                         double paperHeight, const CDxfRasterInfo* layers, int layerCount,
                         const CString& imageBaseName);
    // FALSE when the file could not be completed (a failed flush or close) or a write
    // failed before.
    BOOL Close();
    BOOL IsOpen() const { return m_fp != nullptr; }

    // One element with the current-element state set from it (used by Write; exposed
    // for tests that look at a single entity). FALSE when a write failed.
    BOOL WriteEntity(const CVecElement* element);

private:
    const tagCnvParam& P() const;
    void SetCurrent(const CVecElement* e);
    BOOL Put(const std::string& chunk);
    BOOL PutF(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    double X(double x) const;
    double Y(double y) const;
    double U() const;
    BOOL IsR14() const;
    BOOL HasImage() const;

    std::string ActiveLayerName() const;
    const char* LineTypeName() const;
    BOOL PutEntityHeader(const char* entity, const char* tail);

    void WriteHeader();
    void WriteClasses();
    void WriteTables();
    void WriteLineTypes();
    void WriteLayers();
    void WriteBlocks();
    void WriteGroupBlocks(CVecList* list);
    BOOL WriteInsert(CVecList* list, int index, int group);
    // The sections ahead of the entities and the images that open them (the box of the
    // list first, for the header). FALSE when a write failed.
    BOOL WriteAhead(CVecList* list);
    // Shares the entities are formatted in; 1 or less: on the calling thread alone.
    int EntityShares(const CVecList* list) const;
    BOOL WriteElements(CVecList* list);
    // Writes ahead of the entities too.
    BOOL WriteElementsInShares(CVecList* list, int shares);
    // Takes the settings a share's writer formats entities by from the writer of the file.
    void FormatLike(const CDxfWriter& file);
    // Writes formatted text as it stands (its line ends are CR LF already).
    BOOL PutFormatted(std::string_view text);
    void WriteObjects();
    BOOL WriteImages();
    void WriteImageDef();

    BOOL WriteLine(const CDPoint& a, const CDPoint& b);
    BOOL WriteArc();
    BOOL WriteCircle();
    BOOL WriteText();
    BOOL WritePolyline();
    BOOL WriteEllipse();
    BOOL WriteHatch();

    std::FILE* m_fp = nullptr;
    // Where a share's writer puts its text instead of a file.
    std::pmr::string* m_pSink = nullptr;
    BOOL m_bFailed = FALSE;  // a write of this file failed
    int m_nThreads = 0;
    const tagCnvParam* m_pParams = nullptr;
    DxfClock m_clock = nullptr;

    double m_dPaperWidth = 0.0;
    double m_dPaperHeight = 0.0;
    double m_dMinX = 0.0, m_dMinY = 0.0, m_dMaxX = 0.0, m_dMaxY = 0.0;

    const CVecElement* m_pElement = nullptr;
    int m_nType = 0;
    int m_nLineType = 0;
    int m_nWidthClass = 0;
    int m_nColor = 0;
    int m_nLayer = 0;

    double m_dScale = 1.0;
    BOOL m_bApplyScale = FALSE;
    int m_nScaleNum = 1;
    int m_nScaleDen = 1;
    int m_nLayerCount = 0;
    int m_nActiveLayer = 0;

    CString m_strImageBase;
    std::vector<CDxfRasterInfo> m_rasters;  // at most the first layer is referenced
    const tagCnvLayerItem* m_pItems = nullptr;
};

// ---- the DXF side of the export dispatcher ----

// The document values an export needs.
struct CExportDocInfo {
    const tagCnvLayerItem* layers = nullptr;  // one per document layer
    int layerCount = 0;
    int activeLayer = 0;
    double paperWidth = 0.0;  // mm: the active layer's raster size
    double paperHeight = 0.0;
    int scaleNum = 1;  // the document scale num / den
    int scaleDen = 1;
    BOOL applyScale = FALSE;  // export mode 1: written at real size
    int threads = 0;          // threads that format the output (0: one per core)
};

// The document values the DXF export needs.
struct CDxfExportDoc : CExportDocInfo {
    // The raster layers when images are wanted (see DxfImagesWanted), else none.
    const CDxfRasterInfo* rasters = nullptr;
    int rasterCount = 0;
    DxfClock clock = nullptr;  // the creation date's clock; nullptr: the system's
};

// The lines of a text element's string: a trailing CR LF is dropped; CR LF, LF and the
// markup code F0 C5 each end a line; double-byte characters are stepped over whole.
std::vector<std::string> SplitTextLines(const std::string& text);

// Tells the user that DWG is not written (DXF is).
void ShowDwgOutputRefused();

// The dispatcher's route: TRUE when the character after the last '.' of the file name
// is 'D' or 'd' (.dxf, .dwg); anything else, or no '.', is the .piw route.
BOOL IsDxfRoute(const char* target);
// Images are wanted when OUTRASTIMAGE is set, and not (VECTONLY and export mode 1), and
// (a native source or an export mode other than 2).
BOOL DxfImagesWanted(const tagCnvParam& params, int exportMode, BOOL nativeSource);

// Writes the DXF of the list to target: into a temporary file in the target's folder,
// renamed over the target only when every write succeeded. FALSE with a message when
// the list is empty, the target is a DWG (not supported), or anything fails; the
// target is then left as it was. The imageBaseName of the raster reference is the
// target; the TIFF beside it is the caller's.
BOOL ExportDxfFile(const char* target, CVecList* list, const CDxfExportDoc& doc,
                   const tagCnvParam& params);
