#pragma once
// The .piw export: the writer walks the document and drives a drawing library through a
// fixed sequence (begin, scale, dates, layers, groups and elements, raster, write, end);
// the library makes the file. CPiwFileLibrary is our library: it keeps what it is given
// and writes it as tagged records.
//
// File layout (little-endian): the eight bytes "VQPIW\0\1\0", then records of a 16-bit
// code, a 32-bit body length and the body. Codes are the library calls that carry the
// drawing: 14 scale (double), 10 and 11 creation and update date (u16 year, u8 month,
// u8 day), 12 layer (u16 index, u8 visible, u16 name length, name bytes), 13 current layer
// (u16), 15 group start (x, y doubles, u16 name length, name), 16 group end (empty),
// 2 line (x1, y1, x2, y2), 3 circle (x, y, r), 4 arc (x, y, r, sx, sy, ex, ey),
// 17 ellipse (x, y, a, b, angle), 18 elliptic arc (as 17, then sx, sy, ex, ey): each
// drawing record ends with u8 line type, u8 colour, u16 layer; 5 text (x, y, nine doubles
// of the text record, u16 length, text bytes in CP932, u8 colour, u16 layer); 6 raster
// (x, y, scale doubles, u32 length, the TIFF's bytes); 8 end of drawing (empty).
// Coordinates are millimetres with y upward from the paper's bottom edge.
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/dxfwriter.h"
#include "geometry/point.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CVecElement;
class CVecList;

// Record codes of the file.
enum PiwRecord : std::uint16_t {
    kPiwLine = 2,
    kPiwCircle = 3,
    kPiwArc = 4,
    kPiwText = 5,
    kPiwRaster = 6,
    kPiwEnd = 8,
    kPiwCreated = 10,
    kPiwUpdated = 11,
    kPiwLayer = 12,
    kPiwCurrentLayer = 13,
    kPiwScale = 14,
    kPiwGroupStart = 15,
    kPiwGroupEnd = 16,
    kPiwEllipse = 17,
    kPiwEllipticArc = 18,
};
inline constexpr char kPiwMagic[8] = {'V', 'Q', 'P', 'I', 'W', '\0', '\1', '\0'};

// What the writer hands the drawing library, call by call.
class CPiwLibrary {
public:
    virtual ~CPiwLibrary() = default;
    virtual void Begin() = 0;
    virtual void Scale(double s) = 0;
    virtual void Created(int year, int month, int day) = 0;
    virtual void Updated(int year, int month, int day) = 0;
    virtual void Layer(int index, const char* name, int visible) = 0;
    virtual void CurrentLayer(int index) = 0;
    virtual void GroupStart(const CDPoint& at, const CString& name) = 0;
    virtual void GroupEnd() = 0;
    virtual void Line(const CDPoint& a, const CDPoint& b, int lt, int col, int lay) = 0;
    virtual void Circle(const CDPoint& c, double r, int lt, int col, int lay) = 0;
    virtual void Arc(const CDPoint& c, double r, const CDPoint& s, const CDPoint& e, int lt,
                     int col, int lay) = 0;
    virtual void Text(const CDPoint& at, const char* text, const double record[9], int col,
                      int lay) = 0;
    virtual void Ellipse(const CDPoint& c, double a, double b, double angle, int lt, int col,
                         int lay) = 0;
    virtual void EllipticArc(const CDPoint& c, double a, double b, double angle, const CDPoint& s,
                             const CDPoint& e, int lt, int col, int lay) = 0;
    // The raster image file; the caller may delete it as soon as this returns.
    virtual void Raster(const CDPoint& at, const char* tiffPath, double scale) = 0;
    // Makes the .piw file at path; FALSE when it could not be written.
    virtual BOOL WriteFile(const char* path) = 0;
    virtual void End() = 0;
};

// Our library: the drawing kept in memory as its records, written whole at WriteFile.
class CPiwFileLibrary : public CPiwLibrary {
public:
    void Begin() override;
    void Scale(double s) override;
    void Created(int year, int month, int day) override;
    void Updated(int year, int month, int day) override;
    void Layer(int index, const char* name, int visible) override;
    void CurrentLayer(int index) override;
    void GroupStart(const CDPoint& at, const CString& name) override;
    void GroupEnd() override;
    void Line(const CDPoint& a, const CDPoint& b, int lt, int col, int lay) override;
    void Circle(const CDPoint& c, double r, int lt, int col, int lay) override;
    void Arc(const CDPoint& c, double r, const CDPoint& s, const CDPoint& e, int lt, int col,
             int lay) override;
    void Text(const CDPoint& at, const char* text, const double record[9], int col,
              int lay) override;
    void Ellipse(const CDPoint& c, double a, double b, double angle, int lt, int col,
                 int lay) override;
    void EllipticArc(const CDPoint& c, double a, double b, double angle, const CDPoint& s,
                     const CDPoint& e, int lt, int col, int lay) override;
    void Raster(const CDPoint& at, const char* tiffPath, double scale) override;
    BOOL WriteFile(const char* path) override;
    void End() override;

    // Set when a raster image could not be read into the drawing.
    BOOL Failed() const { return m_bFailed; }

private:
    void Record(std::uint16_t code, const std::string& body);
    std::string m_data;
    BOOL m_bFailed = FALSE;
};

class CPiwWriter {
public:
    // Our library unless another is given (tests record the calls).
    explicit CPiwWriter(CPiwLibrary* library = nullptr);
    void SetParams(const tagCnvParam* params) { m_pParams = params; }
    void SetLayerCount(int count) { m_nLayerCount = count; }
    void SetActiveLayer(int index) { m_nActiveLayer = index; }
    void SetDocScale(int num, int den) {
        m_nScaleNum = num;
        m_nScaleDen = den;
    }
    void SetApplyScale(BOOL apply) { m_bApplyScale = apply; }
    // The whole drawing into the file at path; with withRaster the TIFF at rasterPath (the
    // one named like path with ".tif" when none is given) is taken in and deleted. FALSE
    // when the file could not be made.
    BOOL Write(const tagCnvLayerItem* items, CVecList* list, double paperWidth, double paperHeight,
               const char* path, BOOL withRaster, const char* rasterPath = nullptr);

    // The date the two date records carry; nullptr: today's local date.
    using DateFunc = void (*)(int* year, int* month, int* day);
    void SetDateSource(DateFunc source) { m_date = source; }

private:
    const tagCnvParam& P() const;
    void WriteDates();
    void WriteLayers();
    void WriteElements(CVecList* list);
    void WriteElement(const CVecElement* e);
    void SetElementAttributes(const CVecElement* e);
    CDPoint Out(const CDPoint& p) const;

    CPiwFileLibrary m_own;
    CPiwLibrary* m_lib;
    DateFunc m_date = nullptr;
    const tagCnvParam* m_pParams = nullptr;
    const tagCnvLayerItem* m_pItems = nullptr;
    int m_nLayerCount = 0;
    int m_nActiveLayer = 0;
    int m_nScaleNum = 1;
    int m_nScaleDen = 1;
    BOOL m_bApplyScale = FALSE;
    double m_dScale = 1.0;
    double m_dPaperHeight = 0.0;
    int m_nType = 0, m_nLineType = 0, m_nWidthClass = 0;
    int m_nColor = 0, m_nLayer = 0;     // colour number + 1, layer + 1
    int m_lt = 0, m_col = 0, m_lay = 0;  // the attributes sent with an element
};

// The PIW side of the export dispatcher: the drawing into `temp`, with the raster (the TIFF
// at rasterPath, else named like temp with ".tif"; taken in and deleted) when withRaster is
// set.
struct CPiwExportDoc : CExportDocInfo {
    CPiwWriter::DateFunc date = nullptr;  // the drawing's date; nullptr: today's local date
};
BOOL ExportPiwFile(const char* temp, CVecList* list, const CPiwExportDoc& doc,
                   const tagCnvParam& params, BOOL withRaster, const char* rasterPath = nullptr);
