// A document with one element of each type, painted through the Qt device context and
// exported as a one-bit raster file: ink lies where the elements lie and nowhere else.
#include <QImage>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../document/docfile_fixture.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/fill.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "platform/cp932.h"
#include "platform/qt/qtdc.h"
#include "qt_app.h"
#include "qt_text_fixture.h"
#include "support/putelement.h"

namespace {

// At 400 dpi a millimetre is 400 / 25.4 = 15.75 pixels, so the page is 50.8 x 38.1 mm. Elements
// have to be placed within that.
constexpr int kWidth = 800, kHeight = 600;  // pixels at 400 dpi
constexpr int kTolerance = 4;               // pixels around each element's box

struct Region {
    std::string name;
    CDRect box;  // millimetres
};

// Populate and AddTexts fill a document and note the box of each element. InkOf turns an image
// into a grid of dark pixels, and ExpectInkOnlyInRegions compares the two. Painting and export are
// thereby held to the same boxes.
class ElementPixels : public QtTextDocTest {
protected:
    static int Font(const char* utf8Face) {
        LOGFONT lf;
        const CString face = vq::FromUtf8(utf8Face);
        // The face name is copied as CP932 bytes, at most 31 of them, which leaves room for the
        // terminator in a field of 32.
        std::memcpy(lf.lfFaceName, face.c_str(), std::min<size_t>(31, face.str().size()));
        lf.lfCharSet = SHIFTJIS_CHARSET;
        return g_FontTable.AddFont(lf);
    }

    // One element of each type, each in a cell of its own; returns where each lies.
    std::vector<Region> Populate(CQvelDoc& doc) {
        std::vector<Region> out;
        // Takes the region from the element's own bounds, so the later check also shows that
        // GetBounds agrees with what is drawn. The arc and the dimension bypass this and get boxes
        // written by hand.
        auto add = [&](const char* name, CVecElement* e) {
            CDRect box;
            e->GetBounds(&box);
            out.push_back({name, box});
            Put(doc.m_elements, e);
        };
        auto* line = new CVecLine;
        line->m_ptStart = {2, 2};
        line->m_ptEnd = {10, 8};
        add("line", line);
        auto* arc = new CVecArc;
        arc->m_ptCenter = {18, 6};
        arc->m_dRadius = 4;
        // Counter-clockwise on the page from the bottom to the right: the lower right
        // quarter.
        arc->m_ptStart = {18, 10};
        arc->m_ptEnd = {22, 6};
        // The box covers just the quarter from the centre (18, 6) to (22, 10), y growing
        // downwards. An arc drawn the wrong way round would leave ink outside it and fail as
        // stray.
        out.push_back({"arc", CDRect(18, 6, 22, 10)});
        Put(doc.m_elements, arc);
        auto* circle = new CVecCircle;
        circle->m_ptCenter = {30, 6};
        circle->m_dRadius = 4;
        circle->m_nLineType = 1;
        add("circle", circle);
        auto* arrow = new CVecArrow;
        arrow->m_ptBarb1 = {38, 3};
        arrow->m_ptTip = {46, 6};
        arrow->m_ptBarb2 = {38, 9};
        add("arrow", arrow);
        auto* poly = new CVecPolyline;
        poly->AddVertex(2, 14, TRUE);
        poly->AddVertex(10, 14, TRUE);
        poly->AddVertex(6, 22, TRUE);
        poly->SetOpenFlag(0);
        add("polyline", poly);
        auto* oval = new CVecOval;
        oval->m_ptCenter = {18, 18};
        oval->m_dRadiusX = 5;
        oval->m_dRadiusY = 3;
        oval->m_dAngle = 0.3;
        add("ellipse", oval);
        auto* earc = new CVecEArc;
        earc->m_ptCenter = {30, 18};
        earc->m_dRadiusX = 5;
        earc->m_dRadiusY = 3;
        // The arc runs from the right end of the ellipse, 30 + 5, to its top, 18 - 3.
        earc->m_ptStart = {35, 18};
        earc->m_ptEnd = {30, 15};
        add("elliptic arc", earc);
        auto* fill = new CVecFill;
        auto* edge = new CFillEdge;
        edge->SetKind(1);
        edge->m_pParams[0] = 45;
        edge->m_pParams[1] = 1.5;
        // The first corner is given again as the last point, which closes the outline.
        for (const CDPoint& p :
             {CDPoint(38, 14), CDPoint(48, 14), CDPoint(48, 22), CDPoint(38, 22), CDPoint(38, 14)})
            edge->AddPoint(p.x, p.y);
        fill->AddEdge(edge);
        add("fill", fill);
        auto* dim = new CVecDimension;
        dim->m_ptMeasure1 = {2, 26};
        dim->m_ptMeasure2 = {14, 26};
        dim->m_ptPlace = {8, 29};
        // The three points span x 2 to 14 and y 26 to 29. The box is wider on all sides, to hold
        // what a dimension draws beyond its points.
        out.push_back({"dimension", CDRect(1, 24, 15, 32)});
        Put(doc.m_elements, dim);
        return out;
    }

    // The texts need the device to measure their width.
    void AddTexts(CQvelDoc& doc, CDrawCtx* ctx, std::vector<Region>* regions) {
        // A failed ASSERT returns from this lambda only: that text gets no region and is not put
        // into the document, and the caller goes on.
        auto text = [&](const char* name, const char* face, const char* utf8, CDPoint pos,
                        CDPoint dir) {
            auto* t = new CVecText;
            t->m_nFont = Font(face);
            t->m_strText = vq::FromUtf8(utf8);
            t->m_dHeight = 4;
            t->m_ptPos = pos;
            t->m_ptDir = dir;
            int size[2];
            ASSERT_GT(t->GetTextExtent(ctx, size), 0);
            // The measured width is converted from device to document units and stored before
            // GetBounds is called, so that the box can take it into account.
            t->m_dWidth = ctx->DeviceToDocLength(size[0]);
            ASSERT_GT(t->m_dWidth, 3.0);
            CDRect box;
            t->GetBounds(&box);
            regions->push_back({name, box});
            Put(doc.m_elements, t);
        };
        // The first text runs to the right, direction (1, 0). The second runs down the page,
        // direction (0, 1), with a face whose leading @ is the Windows mark for vertical writing.
        text("text", "ＭＳ ゴシック", "図面Ａ1", CDPoint(2, 37), CDPoint(1, 0));
        text("vertical text", "@ＭＳ Ｐゴシック", "縦書き", CDPoint(40, 26), CDPoint(0, 1));
    }

    // Every region holds ink, and no ink lies outside all of them.
    static void ExpectInkOnlyInRegions(const std::vector<std::vector<bool>>& ink,
                                       const std::vector<Region>& regions, double scale) {
        std::vector<RECT> boxes;
        for (const Region& r : regions) {
            // Scales millimetres to pixels and widens the box, with one more at the right and
            // bottom because those edges are exclusive. For the line, x 2 to 10 mm at 400 dpi
            // becomes 31 - 4 = 27 up to, but not including, 157 + 4 + 1 = 162.
            RECT b{static_cast<LONG>(r.box.x1 * scale) - kTolerance,
                   static_cast<LONG>(r.box.y1 * scale) - kTolerance,
                   static_cast<LONG>(r.box.x2 * scale) + kTolerance + 1,
                   static_cast<LONG>(r.box.y2 * scale) + kTolerance + 1};
            boxes.push_back(b);
            int count = 0;
            // Clamped to the image, since the tolerance can carry a box past an edge where the
            // grid has no entry.
            for (LONG y = std::max<LONG>(0, b.top); y < std::min<LONG>(kHeight, b.bottom); ++y)
                for (LONG x = std::max<LONG>(0, b.left); x < std::min<LONG>(kWidth, b.right); ++x)
                    count += ink[y][x] ? 1 : 0;
            // This counts dark pixels without looking at their shape. The minimum of 20 keeps a
            // few odd pixels from passing for an element.
            EXPECT_GE(count, 20) << r.name;
        }
        int stray = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!ink[y][x]) continue;
                bool inside = false;
                for (const RECT& b : boxes)
                    inside = inside || (x >= b.left && x < b.right && y >= b.top && y < b.bottom);
                // Only the first five stray pixels are named, so one misplaced element does not
                // flood the log, but all of them are counted.
                if (!inside && ++stray <= 5) ADD_FAILURE() << "stray ink at " << x << "," << y;
            }
        EXPECT_EQ(stray, 0);
    }

    // Grey below 200 counts as ink, so the darker part of a smoothed edge does too, and one
    // threshold serves both the painted image and the one-bit file. The grid is indexed row first,
    // and the image must be at least kWidth x kHeight.
    static std::vector<std::vector<bool>> InkOf(const QImage& img) {
        std::vector<std::vector<bool>> ink(kHeight, std::vector<bool>(kWidth, false));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ink[y][x] = qGray(img.pixel(x, y)) < 200;
        return ink;
    }
};

}  // namespace

TEST_F(ElementPixels, PaintAndOneBitExportPutInkWhereTheElementsLie) {
    CQvelDoc doc;
    Build(doc, {{kWidth, kHeight, {}}});
    std::vector<Region> regions = Populate(doc);

    // The texts are added in the callback, because measuring them needs a draw context. It appends
    // to regions, so the ink can be compared only after Paint has returned.
    const QImage image =
        Paint(doc, kWidth, kHeight, [&](CDrawCtx* ctx) { AddTexts(doc, ctx, &regions); });
    // The horizontal scale serves for both axes, which relies on the page having the same
    // resolution in both directions.
    ExpectInkOnlyInRegions(InkOf(image), regions, doc.m_dDotsPerMmX);

    const std::string path = Path("burnt.bmp");
    // Set to saved beforehand, so that the state found after the export must come from the export
    // itself.
    doc.SetModifiedFlag(kDocSaved);
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    // The elements did not go into the file as elements, even from a saved document.
    EXPECT_EQ(doc.IsModified(), kDocRasterOnly);
    // Qt reads the file back here, not the document, so the pixels are checked without the
    // program's own loader.
    QImage back(QString::fromStdString(path));
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.width(), kWidth);
    ASSERT_EQ(back.height(), kHeight);
    EXPECT_EQ(back.depth(), 1);
    ExpectInkOnlyInRegions(InkOf(back), regions, doc.m_dDotsPerMmX);
}

TEST(QtFonts, JapaneseFacesDrawWithTheIpaFaces) {
    EnsureQtApp();
    struct Case {
        const char* face;
        const char* family;
    };
    // A leading @ does not change the family. A name need not match exactly: ＭＳ Ｐ明朝体もどき still gets
    // the proportional Mincho, while HG正楷書体, which names neither style, gets the fixed Gothic.
    const Case cases[] = {{"ＭＳ ゴシック", "IPAGothic"},       {"ＭＳ Ｐゴシック", "IPAPGothic"},
                          {"@ＭＳ ゴシック", "IPAGothic"},      {"ＭＳ 明朝", "IPAMincho"},
                          {"@ＭＳ Ｐ明朝", "IPAPMincho"},       {"HG正楷書体", "IPAGothic"},
                          {"ＭＳ Ｐ明朝体もどき", "IPAPMincho"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        LOGFONT lf;
        const CString face = vq::FromUtf8(c.face);
        std::memcpy(lf.lfFaceName, face.c_str(), std::min<size_t>(31, face.str().size()));
        lf.lfHeight = -20;
        EXPECT_EQ(CQtDC::FontFromLogFont(lf).family().toStdString(), c.family);
    }
}

TEST(QtFonts, VerticalFacesAdvanceOneEmPerFullWidthCharacter) {
    EnsureQtApp();
    QImage image(10, 10, QImage::Format_RGB32);
    CQtDC dc(&image);
    LOGFONT lf;
    const CString face = vq::FromUtf8("@ＭＳ ゴシック");
    std::memcpy(lf.lfFaceName, face.c_str(), face.str().size());
    // A negative height gives the size of the em and not of the whole cell, so three full-width
    // characters advance 3 * 20 = 60.
    lf.lfHeight = -20;
    dc.SelectFont(lf);
    EXPECT_EQ(dc.GetTextExtent(vq::FromUtf8("縦書き")).cx, 60);
}

// A horizontal text lies in a horizontal band one character high on the screen, also when
// its file carried no font for it (its font index names no record).
TEST_F(ElementPixels, AHorizontalTextLiesInAHorizontalBandWithOrWithoutItsFontRecord) {
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "font record" : "no font record");
        // Emptied for each pass, since a record left by the first could otherwise answer for index
        // 0 in the second.
        g_FontTable.RemoveAll();
        CQvelDoc doc;
        Build(doc, {{kWidth, kHeight, {}}});
        auto* t = new CVecText;
        t->m_nFont = recorded ? Font("ＭＳ ゴシック") : 0;
        t->m_strText = vq::FromUtf8("Varnelquist");
        t->m_dHeight = 3;
        t->m_ptPos = CDPoint(5, 30);
        t->m_ptDir = CDPoint(1, 0);
        Put(doc.m_elements, t);
        const auto ink = InkOf(Paint(doc, kWidth, kHeight));
        // The limits start inverted, so an image without ink leaves bottom at -1 and is caught
        // before the positions are compared.
        int top = kHeight, bottom = -1, left = kWidth, right = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (ink[y][x]) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0) << "no ink";
        // The base line is the position's row; the band is no higher than the text.
        const double h = 3 * doc.m_dDotsPerMmY, base = 30 * doc.m_dDotsPerMmY;
        // At 400 dpi the text is 47.2 pixels high and its base line lies at 472.4, so the ink must
        // keep between 421.2 and 476.4.
        EXPECT_GE(top, base - h - kTolerance);
        EXPECT_LE(bottom, base + kTolerance);
        // A text turned to run down the page would be taller than wide and fail here.
        EXPECT_GT(right - left, 4 * (bottom - top)) << "not along the base line";
    }
}
