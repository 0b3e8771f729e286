/*
 * Builds the value dialogs as models whose fields are bound to member variables, and answers the
 * document's requests with them. An opener in CModelDialogService fills a model from the caller's
 * values, shows it with Run and returns an empty optional unless the result is IDOK. Lengths
 * arrive in millimetres, pass through DocToDisplay and Round3 into the shown members, and come
 * back through DisplayToDoc in Finish. Where a model converts or copies values there, the opener
 * calls Finish before it reads the results. OnChanged and OnTextEdited keep dependent members in
 * step while the user edits.
 */
#include "dialogs/editdlg.h"

#include <cstdio>
#include <cstdlib>

#include "dialogs/settingsdlg.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/drawtables.h"
#include "platform/msgbox.h"
#include "settings/units.h"

namespace {

const char* const kUnitNames[5] = {"mm", "cm", "m", "inch", "pixel"};
// An index outside 0..4 falls back to "mm", in line with DocToDisplay and DisplayToDoc, which
// leave an unknown unit in millimetres.
const char* UnitName(int unit) { return kUnitNames[unit >= 0 && unit < 5 ? unit : 0]; }

// The format has to hold a single %s. Text past 63 bytes is cut off, and the Japanese labels take
// several bytes a character.
std::string WithUnit(const char* format, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, unit);
    return buf;
}

// The cast comes before the division so that 1:50 gives 0.02 and not the integer 0. Without a
// document, or with a denominator of 0, lengths stay unscaled.
double DocScale(const CQvelDoc* doc) {
    return doc && doc->m_nScaleDen != 0 ? static_cast<double>(doc->m_nScaleNum) / doc->m_nScaleDen
                                        : 1.0;
}

// Labels count from 01 while the choice stores an index from 0, so class 0 shows as "01".
std::vector<std::string> WidthClassItems() {
    std::vector<std::string> items;
    for (int i = 1; i <= CLineWidthTable::kClasses; ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d", i);
        items.push_back(buf);
    }
    return items;
}

}  // namespace

// Goes through text, so the number held is the one a three-decimal field prints: 12.34567 becomes
// 12.346. Finish later converts this rounded number.
double Round3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return std::strtod(buf, nullptr);
}

// Pixels return early and so take no scale. For the others 50 mm in cm at scale 0.5 is 5 / 0.5 =
// 10; a scale of 0 is left out rather than divided by.
double DocToDisplay(int unit, double mm, double dpi, double scale) {
    switch (unit) {
        case UNIT_PIXEL:
            return mm * dpi / 25.4;
        case UNIT_CM:
            mm /= 10;
            break;
        case UNIT_M:
            mm /= 1000;
            break;
        case UNIT_INCH:
            mm /= 25.4;
            break;
        default:
            break;
    }
    return scale != 0 ? mm / scale : mm;
}

// The inverse of DocToDisplay for a scale other than 0: 10 cm at scale 0.5 is 100 * 0.5 = 50 mm.
// Pixels are divided by the dots per millimetre, so 600 at 300 dpi are 50.8 mm; without a positive
// resolution the number passes unchanged.
double DisplayToDoc(int unit, double value, double dpi, double scale) {
    switch (unit) {
        case UNIT_PIXEL:
            return dpi > 0 ? value / (dpi / 25.4) : value;
        case UNIT_CM:
            value *= 10;
            break;
        case UNIT_M:
            value *= 1000;
            break;
        case UNIT_INCH:
            value *= 25.4;
            break;
        default:
            break;
    }
    return value * scale;
}

// ---- 線種変更 -----------------------------------------------------------------------------------

CDlgChangeLineType::CDlgChangeLineType(int lineType, int widthClass)
    : m_nWidthClass(widthClass), m_nLineType(lineType) {
    const char* unit = GetDisplayUnitName();
    AddInteger(3033, "線種No.", &m_nLineTypeNo, 1, 0, "線種").readOnly = true;
    AddChoice(3039, "線種パターン", &m_nLineType, {"実線", "破線", "点線", "一点鎖線", "二点鎖線"},
              "線種")
        .lineSamples = true;
    AddChoice(3041, "線幅No.", &m_nWidthClass, WidthClassItems(), "線幅");
    AddReal(3024, WithUnit("線幅値(%s)", unit).c_str(), &m_dWidth, 1, 0, "線幅").readOnly = true;
    AddReal(3043, WithUnit("最小値(%s)", unit).c_str(), &m_dMin, 1, 0, "線幅").readOnly = true;
    AddReal(3045, WithUnit("最大値(%s)", unit).c_str(), &m_dMax, 1, 0, "線幅").readOnly = true;
    ShowClass(true);
}

// Neighbouring classes share a border: m_Limits[c] is the upper limit of class c and the lower
// limit of class c + 1, while class 0 begins at 0. The argument makes a difference for the last
// class only.
void CDlgChangeLineType::ShowClass(bool opening) {
    const CAppSettings& settings = AppSettings();
    const CLineWidthTable& t = settings.m_LineWidthTable;
    const int last = CLineWidthTable::kClasses - 1;
    // Both indexes are corrected before the class serves as a subscript below.
    if (m_nWidthClass < 0 || m_nWidthClass > last) m_nWidthClass = 0;
    if (m_nLineType < 0 || m_nLineType >= CLineTypeTable::kTypes) m_nLineType = 0;
    const int c = m_nWidthClass;
    m_nLineTypeNo = m_nLineType + 1;
    m_dWidth = t.m_Widths[c];
    m_dMin = c == 0 ? 0.0 : t.m_Limits[c - 1];
    // Opened on the last class the table's final limit shows; chosen there, 10000.
    m_dMax = c < last ? t.m_Limits[c] : opening ? t.m_dMax : 10000.0;
}

bool CDlgChangeLineType::OnChanged(int field) {
    // A new width class needs its width and limits read again; a new pattern only moves the
    // displayed number, which is one above the zero-based choice.
    if (field == 3041)
        ShowClass(false);
    else if (field == 3039)
        m_nLineTypeNo = m_nLineType + 1;
    return true;
}

// ---- サイズ変更 ---------------------------------------------------------------------------------

CDlgResizeAll::CDlgResizeAll(const CResizeAllValues& v)
    : m_nOrientation(v.orientation), m_nPaper(v.paper), m_dDpiX(v.dpi), m_dDpiY(v.dpi) {
    m_dWidthMm = v.width;
    m_dHeightMm = v.height;
    // The preset's ratio, for example 210 / 297 = 0.707, is fixed here and later edits do not
    // alter it.
    m_dAspect = v.width > 0 ? v.height / v.width : 1.0;
    double mn, mx;
    AcceptedLengthRange(AppSettings().m_dDefaultResolution, &mn, &mx);
    AddReal(3035, "解像度(DPI) = ", &m_dDpiX, 30, 2000);
    // The position in this list is the paper number. CustomSetup tests for 12, the free size, so
    // an entry inserted before it would shift that test.
    AddChoice(3001, "", &m_nPaper,
              {"A5", "A4", "A3", "A2", "A1", "A0", "B5", "B4", "B3", "B2", "B1", "B0", "任意(mm)"},
              "用紙サイズ", true);
    AddReal(3072, "任意 幅", &m_dWidthMm, mn, mx, "用紙サイズ").unit = "mm";
    AddReal(3073, "×", &m_dHeightMm, mn, mx, "用紙サイズ").unit = "mm";
    AddCheck(3028, "縦横比維持", &m_bKeepAspect, "用紙サイズ");
    AddChoice(3013, "", &m_nOrientation, {"縦", "横"}, "方向", true);
    CustomSetup();
    Recount();
}

// Typed sizes and the orientation exclude each other: the free size opens width, height and the
// aspect switch, a listed paper opens the direction alone.
void CDlgResizeAll::CustomSetup() {
    const bool custom = m_nPaper == 12;
    Enable(3072, custom);
    Enable(3073, custom);
    Enable(3028, custom);
    Enable(3013, !custom);
}

// One resolution field serves both axes, so y copies x. Pixel counts are cut to whole numbers: 210
// mm at 300 dpi is 2480.3 and gives 2480.
void CDlgResizeAll::Recount() {
    m_dDpiY = m_dDpiX;
    m_dWidthPx = static_cast<double>(static_cast<long long>(m_dDpiX / 25.4 * m_dWidthMm));
    m_dHeightPx = static_cast<double>(static_cast<long long>(m_dDpiY / 25.4 * m_dHeightMm));
}

bool CDlgResizeAll::OnChanged(int field) {
    if (field == 3001) CustomSetup();
    // Switching the aspect on keeps the width and derives the height from the preset's ratio,
    // replacing a height typed before.
    if (field == 3028 && m_bKeepAspect) m_dHeightMm = m_dWidthMm * m_dAspect;
    Recount();
    return true;
}

bool CDlgResizeAll::OnTextEdited(int field, const std::string& text) {
    if (field != 3072 && field != 3073) return true;
    // Read as a number without a check: what is no number counts as 0.
    const double v = std::strtod(text.c_str(), nullptr);
    if (field == 3072) {
        m_dWidthMm = v;
        if (m_bKeepAspect) m_dHeightMm = m_dWidthMm * m_dAspect;
    } else {
        m_dHeightMm = v;
        // With the ratio 210 / 297 a typed height of 420 gives a width of 594. A ratio of 0 leaves
        // the width alone instead of dividing by it.
        if (m_bKeepAspect && m_dAspect != 0) m_dWidthMm = m_dHeightMm / m_dAspect;
    }
    Recount();
    return true;
}

void CDlgResizeAll::Store(CResizeAllValues* out) const {
    out->dpi = m_dDpiX;
    out->paper = m_nPaper;
    out->orientation = m_nOrientation;
    out->width = m_dWidthMm;
    out->height = m_dHeightMm;
}

// ---- 半径と中心 ---------------------------------------------------------------------------------

CDlgRadiusCenter::CDlgRadiusCenter(int unit, double radius, double x, double y, double dpiX,
                                   double dpiY, double maxX, double maxY, double scale)
    : m_dDocRadius(radius),
      m_dDocX(x),
      m_dDocY(y),
      m_nUnit(unit >= 0 && unit < 5 ? unit : 0),
      m_dDpiX(dpiX),
      m_dDpiY(dpiY),
      m_dScale(scale) {
    // The radius and x use the horizontal resolution, y the vertical one. Finish has to keep the
    // same pairing, or a pixel value would not return to its length.
    m_dRadius = Round3(DocToDisplay(m_nUnit, radius, dpiX, scale));
    m_dX = Round3(DocToDisplay(m_nUnit, x, dpiX, scale));
    m_dY = Round3(DocToDisplay(m_nUnit, y, dpiY, scale));
    // The radius in the unit it is typed in, as every length field ranges it.
    double mn, mx;
    LengthValueRange(m_nUnit, dpiX, scale, &mn, &mx);
    // The sheet range is already unscaled: pixels count the sheet itself.
    const double px = m_nUnit == UNIT_PIXEL ? scale : 1.0;
    // A sheet 297 mm wide at scale 0.5 comes in as 594, which makes the limit 59.4 in cm. In
    // pixels at 254 dpi it is 594 * 10 * 0.5 = 2970.
    const double limX = DocToDisplay(m_nUnit, maxX, dpiX, 1.0) * px;
    const double limY = DocToDisplay(m_nUnit, maxY, dpiY, 1.0) * px;
    AddReal(3034, "半径(R) =", &m_dRadius, mn, mx).unit = UnitName(m_nUnit);
    AddReal(3048, "横(X) =", &m_dX, 0, limX, "中心");
    AddReal(3049, "縦(Y) =", &m_dY, 0, limY, "中心");
}

// Computes from the shown members alone, so a second call gives the same result. Any code but IDOK
// leaves the constructor's millimetre values.
void CDlgRadiusCenter::Finish(int code) {
    if (code != IDOK) return;
    m_dDocRadius = DisplayToDoc(m_nUnit, m_dRadius, m_dDpiX, m_dScale);
    m_dDocX = DisplayToDoc(m_nUnit, m_dX, m_dDpiX, m_dScale);
    m_dDocY = DisplayToDoc(m_nUnit, m_dY, m_dDpiY, m_dScale);
}

// ---- 配列コピー ---------------------------------------------------------------------------------

CDlgArrayCopy::CDlgArrayCopy(int unit, double dpiX, double dpiY, double scale)
    : m_nUnit(unit >= 0 && unit < 5 ? unit : 0), m_dDpiX(dpiX), m_dDpiY(dpiY), m_dScale(scale) {
    // The pitch starts from the member default of 1 mm; the caller's dx and dy are not taken as a
    // preset.
    m_dPitchX = Round3(DocToDisplay(m_nUnit, m_dDocPitchX, dpiX, scale));
    m_dPitchY = Round3(DocToDisplay(m_nUnit, m_dDocPitchY, dpiY, scale));
    double mn, mx;
    AcceptedLengthRange(dpiX, &mn, &mx);
    AddInteger(3286, "水平方向点数(&H):", &m_nCountX, 1, 10000);
    // CDlgMagnification uses 3119 and 3120 for its own fields, so an id means something only
    // together with its dialog.
    AddInteger(3119, "鉛直方向点数(&V):", &m_nCountY, 1, 10000);
    // Pitches may be negative: copies to the left or downwards.
    AddReal(3120, "水平方向間隔(&W):", &m_dPitchX, -mx, mx).unit = UnitName(m_nUnit);
    AddReal(3121, "鉛直方向間隔(&A):", &m_dPitchY, -mx, mx).unit = UnitName(m_nUnit);
}

void CDlgArrayCopy::Finish(int code) {
    if (code != IDOK) return;
    m_dDocPitchX = DisplayToDoc(m_nUnit, m_dPitchX, m_dDpiX, m_dScale);
    m_dDocPitchY = DisplayToDoc(m_nUnit, m_dPitchY, m_dDpiY, m_dScale);
}

// ---- openers ------------------------------------------------------------------------------------

CDlgFixedRotation::CDlgFixedRotation(double degrees) : m_dAngle(degrees) {
    AddReal(kFieldFixedAngle, "角度(&A):", &m_dAngle, -360, 360).unit = "度";
}

CDlgMagnification::CDlgMagnification(int separateY) : m_bSeparateY(separateY) {
    AddReal(kFieldMagnifyX, separateY ? "X方向" : "XY方向", &m_dX, 0.0001, 1000000).unit = "%";
    // The y field is added in either case and merely disabled when one value holds for both.
    CDlgField& y = AddReal(kFieldMagnifyY, "Y方向", &m_dY, 0.0001, 1000000);
    y.unit = "%";
    y.enabled = separateY != 0;
}

// A uniform 150 has to be copied before m_dY is read, or y would still be 100.
void CDlgMagnification::Finish(int code) {
    if (code == IDOK && !m_bSeparateY) m_dY = m_dX;
}

std::optional<CLineTypeChoice> CModelDialogService::LineType(CLineTypeChoice now) {
    CDlgChangeLineType dlg(now.lineType, now.widthClass);
    if (Run(dlg) != IDOK) return {};
    // Both numbers are zero-based and have passed ShowClass, so a value outside the tables comes
    // back as 0.
    return CLineTypeChoice{dlg.m_nLineType, dlg.m_nWidthClass};
}

std::optional<CResizeAllValues> CModelDialogService::ResizeAll(const CResizeAllValues& in) {
    CResizeAllValues v = in;
    CDlgResizeAll dlg(v);
    if (Run(dlg) != IDOK) return {};
    dlg.Store(&v);
    return v;
}

std::optional<CQvelDoc::CCenterValue> CModelDialogService::CenterValue(
    const CQvelDoc::CCenterValue& in) {
    CDlgRadiusCenter dlg(in.unit, in.value, in.x, in.y, in.dpiX, in.dpiY, in.maxX, in.maxY,
                         DocScale(GetActiveDocument()));
    if (Run(dlg) != IDOK) return {};
    dlg.Finish(IDOK);
    // Starting from a copy hands the unit, the resolutions and the sheet range back unchanged.
    CQvelDoc::CCenterValue v = in;
    v.value = dlg.m_dDocRadius;
    v.x = dlg.m_dDocX;
    v.y = dlg.m_dDocY;
    return v;
}

std::optional<CArrayCopyValues> CModelDialogService::ArrayCopy(const CArrayCopyValues& in) {
    CDlgArrayCopy dlg(in.unit, in.dpiX, in.dpiY, DocScale(GetActiveDocument()));
    if (Run(dlg) != IDOK) return {};
    dlg.Finish(IDOK);
    CArrayCopyValues v = in;
    v.columns = dlg.m_nCountX;
    v.rows = dlg.m_nCountY;
    v.dx = dlg.m_dDocPitchX;
    v.dy = dlg.m_dDocPitchY;
    return v;
}

std::optional<double> CModelDialogService::FixedRotation(double degrees) {
    CDlgFixedRotation dlg(degrees);
    if (Run(dlg) != IDOK) return {};
    return dlg.m_dAngle;
}

std::optional<CMagnification> CModelDialogService::Magnification(bool separateY) {
    CDlgMagnification dlg(separateY ? 1 : 0);
    const int result = Run(dlg);
    dlg.Finish(result);
    if (result != IDOK) return {};
    return CMagnification{dlg.m_dX, dlg.m_dY};
}

std::optional<CNewDocumentValues> CModelDialogService::NewDocument(const CNewDocumentValues& v) {
    CDlgNewDocument dlg;
    LoadNewDocument(v, &dlg);
    if (Run(dlg) != IDOK) return {};
    // The copy keeps whatever StoreNewDocument does not write.
    CNewDocumentValues chosen = v;
    StoreNewDocument(dlg, &chosen);
    return chosen;
}
