// The vector block: its three stored forms byte for byte, the font part with its
// remapping on write and merging on read, and damaged blocks.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/elemio.h"
#include "elements/fill.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "platform/cfile.h"
#include "platform/msgbox.h"
#include "support/putelement.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

LOGFONT Font(const char* face, BYTE charset, LONG weight = 400) {
    LOGFONT lf;
    lf.lfHeight = -12;      // not part of the stored tail
    lf.lfEscapement = 900;  // nor this
    lf.lfOrientation = 7;
    lf.lfWeight = weight;
    lf.lfItalic = 1;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 0x31;
    // strncpy fills the unused part of the copied range with zeros, which matters because the face
    // name is stored and compared as a full 32-byte field.
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

// The stored tail of a LOGFONT, laid out by hand.
void PutFontRec(le::Writer& w, const LOGFONT& lf, BYTE charset) {
    // One record takes 48 bytes: two 32-bit numbers, eight single bytes and the 32-byte face name.
    // The character set is a parameter because the stored value can differ from the one in memory:
    // @Vert has 0 in the table and 128 in the file.
    w.I32(lf.lfOrientation);
    w.I32(lf.lfWeight);
    w.U8(lf.lfItalic);
    w.U8(lf.lfUnderline);
    w.U8(lf.lfStrikeOut);
    w.U8(charset);
    w.U8(lf.lfOutPrecision);
    w.U8(lf.lfClipPrecision);
    w.U8(lf.lfQuality);
    w.U8(lf.lfPitchAndFamily);
    w.Bytes(lf.lfFaceName, 32);
}

// A stored point is two 64-bit floating-point numbers, x first, 16 bytes in all.
void Pt(le::Writer& w, CDPoint p) {
    w.F64(p.x);
    w.F64(p.y);
}

// Gives each test an empty global font table, a scratch file of its own and a recorder in place of
// real message boxes. Tests can then check which messages a damaged block raises.
class VecBlock : public ::testing::Test {
protected:
    void SetUp() override {
        g_FontTable.RemoveAll();
        // The test name and the process id keep tests that run at the same time from sharing a
        // file.
        m_path = ::testing::TempDir() + "vecblock_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                 std::to_string(getpid()) + ".bin";
    }
    void TearDown() override {
        g_FontTable.RemoveAll();
        std::remove(m_path.c_str());
    }

    template <class Fn>
    Bytes WriteWith(Fn fn) {
        {
            // The inner braces end the life of the CFile before the stream below opens the same
            // path, so the bytes are read from a closed file. The checks here are EXPECT, because
            // ASSERT cannot be used in a function that returns a value.
            CFile f;
            EXPECT_TRUE(f.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
            EXPECT_TRUE(fn(&f));
        }
        std::ifstream in(m_path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Inside the tests this member hides the free function Put that adds an element to a list.
    // That is why they write ::Put for the latter.
    void Put(const Bytes& b) {
        // A fresh file rather than a truncated one: truncating and rewriting makes the
        // file system flush the old data each time.
        std::remove(m_path.c_str());
        CFile f;
        ASSERT_TRUE(f.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
        // The truncation test also asks for a file of length 0, for which data() may be null; the
        // file is then created and left empty.
        if (!b.empty()) {
            ASSERT_TRUE(f.Write(b.data(), static_cast<UINT>(b.size())));
        }
    }
    // Hands back the result of the read without judging it, since many tests expect the read to
    // fail.
    template <class Fn>
    BOOL ReadWith(const Bytes& b, Fn fn) {
        Put(b);
        CFile f;
        EXPECT_TRUE(f.Open(m_path.c_str(), CFile::modeRead));
        return fn(&f);
    }

    std::string m_path;
    // Must be declared before m_scope, which takes its address. Members are destroyed in reverse
    // order, so the service scope ends while the recorder still exists.
    CMessageBoxRecorder m_rec;
    CScopedMessageBoxService m_scope{&m_rec};
};

// One element of every storable type, a dimension among them, with distinct values in
// every stored field. The two texts use global fonts 3 and 1.
struct Sample {
    // Holds all the elements. The pointers below only give typed access to the same objects and
    // are of use just as long as the list is.
    CVecList list;
    CVecLine* line;
    CVecArc* arc;
    CVecCircle* circle;
    CVecArrow* arrow;
    CVecText* text1;
    CVecText* text2;
    CVecPolyline* poly;
    CVecOval* oval;
    CVecEArc* earc;
    CVecFill* fill;
    CVecCLine* guide;

    Sample() {
        // The list's own flags, layer and colour go into the block header, so they differ from the
        // values of the elements.
        list.SetFlags(0x20);
        list.m_nLayer = 4;
        list.m_nColor = 5;
        // The flags have bits both above and below the 16-bit boundary, so storing them in a
        // shorter field would be noticed.
        line = Add(new CVecLine, 1, 2, 0x10001);
        line->m_nLineType = 1;
        line->m_nWidthClass = 3;
        line->m_ptStart = {1, 2};
        line->m_ptEnd = {3, 4};
        line->m_dWidth = 0.25;
        arc = Add(new CVecArc, 2, 3, kElemGroupHead);
        arc->m_nLineType = 2;
        arc->m_nWidthClass = 4;
        arc->m_ptCenter = {10, 10};
        arc->m_dRadius = 5;
        arc->m_ptStart = {15, 10};
        arc->m_ptEnd = {10, 5};
        arc->m_dWidth = 0.5;
        circle = Add(new CVecCircle, 3, 4, kElemGroupMember);
        circle->m_nLineType = 3;
        circle->m_nWidthClass = 5;
        circle->m_ptCenter = {20, 20};
        circle->m_dRadius = 3;
        circle->m_dWidth = 0.125;
        arrow = Add(new CVecArrow, 5, 6, 0);
        arrow->m_nLineType = 4;
        arrow->m_nWidthClass = 6;
        arrow->m_ptBarb1 = {0, 0};
        arrow->m_ptTip = {1, 1};
        arrow->m_ptBarb2 = {2, 0};
        text1 = Add(new CVecText, 6, 7, 0x100);
        // The first text in the list uses the last global font. Fonts are numbered in the block by
        // first use, so 3 must turn into 0 on writing.
        text1->m_nFont = 3;
        text1->m_dWidth = 12.5;
        text1->m_dHeight = 2.5;
        text1->m_ptPos = {5, 6};
        text1->m_ptDir = {1, 0};
        // Six bytes: two letters, a two-byte break code and one double-byte character. The
        // explicit length makes plain that the stored count is in bytes, not characters.
        text1->m_strText = CString("AB\xF0\xC5\x82\xA0", 6);
        // Stands in the middle of the list, so a writer that counted it or left a gap for it would
        // shift the records after it. The list holds 12 elements, of which 11 are stored.
        Add(new CVecDimension, 0, 0, 0);  // never stored
        poly = Add(new CVecPolyline, 7, 8, 0);
        poly->m_nLineType = 1;
        poly->m_nWidthClass = 2;
        poly->AddVertex(0, 0, TRUE);
        poly->AddVertex(4, 0, TRUE);
        poly->AddVertex(4, 3, TRUE);
        poly->m_dWidth = 0.35;
        poly->m_bOpen = 0;
        oval = Add(new CVecOval, 8, 9, 0);
        oval->m_nLineType = 2;
        oval->m_nWidthClass = 1;
        oval->m_ptCenter = {30, 30};
        oval->m_dWidth = 0.75;
        oval->m_dRadiusX = 4;
        oval->m_dRadiusY = 2;
        oval->m_dAngle = 0.3;
        earc = Add(new CVecEArc, 9, 10, 0);
        earc->m_nLineType = 3;
        earc->m_nWidthClass = 2;
        earc->m_ptCenter = {40, 40};
        earc->m_dWidth = 0.875;
        earc->m_ptStart = {44, 40};
        earc->m_ptEnd = {40, 38};
        earc->m_dRadiusX = 4;
        earc->m_dRadiusY = 2;
        earc->m_dAngle = -0.5;
        fill = Add(new CVecFill, 10, 11, 0);
        fill->m_nLineType = 1;
        fill->m_nWidthClass = 7;
        fill->m_dWidth = 0.9;
        auto* e1 = new CFillEdge;
        // This kind of edge carries five parameters, stored after its points. The second edge has
        // kind 0 and carries none, so the reader has to work out the length from the kind.
        e1->SetKind(12);
        for (int i = 0; i < 5; ++i) e1->m_pParams[i] = 100.0 + i;
        for (CDPoint p : {CDPoint(0, 0), CDPoint(5, 0), CDPoint(5, 5), CDPoint(0, 0)})
            e1->AddPoint(p.x, p.y);
        fill->AddEdge(e1);
        auto* e2 = new CFillEdge;
        e2->SetKind(0);
        for (CDPoint p : {CDPoint(1, 1), CDPoint(2, 1), CDPoint(1, 1)}) e2->AddPoint(p.x, p.y);
        fill->AddEdge(e2);
        guide = Add(new CVecCLine, 0, 16, 0);
        guide->m_ptStart = {-10, 0};
        guide->m_ptEnd = {100, 50};
        // Comes last in the list, after the types that only the current form stores. It is record
        // 10 there and record 6 in the two shorter forms.
        text2 = Add(new CVecText, 1, 1, 0);
        text2->m_nFont = 1;
        text2->m_dWidth = 3;
        text2->m_dHeight = 1;
        text2->m_ptPos = {7, 8};
        text2->m_ptDir = {0, -1};
        // The closing line feed is there for the older form, whose reader drops it; the other two
        // give it back.
        text2->m_strText = "x\n";
    }

    // Sets the common fields before the element goes into the list and returns it with its
    // concrete type, so the constructor can fill in the rest.
    template <class T>
    T* Add(T* e, int layer, int color, int flags) {
        e->m_nLayer = layer;
        e->m_nColor = color;
        e->m_nFlags = flags;
        ::Put(list, e);
        return e;
    }
};

// The global table the sample is written with: font 3 is a vertical face stored with
// the Japanese character set.
void FillGlobalFonts() {
    // Texts use only indexes 1 and 3. The fonts at 0 and 2 must not appear in the block, which
    // shows that the writer collects the fonts in use rather than copying the table.
    g_FontTable.AddFont(Font("Gothic", 0));
    g_FontTable.AddFont(Font("Mincho", 128, 700));
    g_FontTable.AddFont(Font("Unused", 0));
    g_FontTable.AddFont(Font("@Vert", 0));
}

// Offsets of the counted fields of the expected current-form block.
struct Offsets {
    // Byte positions that the damage tests overwrite with PutU32. ExpectedBlock notes each one
    // just before it writes the field, so they stay right when the layout changes. firstType is
    // the type field of the first record.
    size_t n, fonts, text1Font, text1Len, polyCount, fillEdges, edgePoints, firstType;
};

// The head of each record: 16 bytes with layer and colour, 8 without them.
void PutCommon(le::Writer& w, const CVecElement& e, bool layerColor) {
    w.I32(e.GetType());
    if (layerColor) {
        w.I32(e.m_nLayer);
        w.I32(e.m_nColor);
    }
    w.I32(e.m_nFlags);
}

// The block written from the layout alone: only the elements' values are taken from
// the sample, every position and size is laid down here.
Bytes ExpectedBlock(const Sample& s, int form, Offsets* at = nullptr) {
    // Form 0 is the current one, 1 the older one and 2 the list data. Form 2 leaves out layer and
    // colour, in the header and in the records alike; forms 1 and 2 leave out the ellipse,
    // elliptic arc, fill and guideline.
    const bool layerColor = form != 2;
    const bool all = form == 0;
    le::Writer w;
    w.I32(0x20);
    if (layerColor) {
        w.I32(4);
        w.I32(5);
    }
    CDRect box;
    // The box is taken over the whole list in every form, so in forms 1 and 2 it also covers
    // elements that are not stored.
    for (int i = 0; i < s.list.GetCount(); ++i) {
        CDRect r;
        if (s.list.GetAt(i)->GetBounds(&r)) box.Union(r);
    }
    w.F64(box.x1);
    w.F64(box.y1);
    w.F64(box.x2);
    w.F64(box.y2);
    // In the forms with layer and colour this is offset 44: three 32-bit fields (12 bytes) and the
    // box (32 bytes). The font count follows at 48 and the first font or record at 52.
    if (at) at->n = w.bytes().size();
    w.I32(all ? 11 : 7);
    if (at) at->fonts = w.bytes().size();
    // Two records for four global fonts, in the order in which the texts first use them: text1's
    // font becomes 0 and text2's becomes 1.
    w.I32(2);
    PutFontRec(w, Font("@Vert", 0), 128);  // first used, by text1
    PutFontRec(w, Font("Mincho", 128, 700), 128);
    if (at) at->firstType = w.bytes().size();

    PutCommon(w, *s.line, layerColor);
    w.I32(1);
    w.I32(3);
    Pt(w, {1, 2});
    Pt(w, {3, 4});
    w.F64(0.25);
    PutCommon(w, *s.arc, layerColor);
    w.I32(2);
    w.I32(4);
    Pt(w, {10, 10});
    w.F64(5);
    Pt(w, {15, 10});
    Pt(w, {10, 5});
    w.F64(0.5);
    PutCommon(w, *s.circle, layerColor);
    w.I32(3);
    w.I32(5);
    Pt(w, {20, 20});
    w.F64(3);
    w.F64(0.125);
    PutCommon(w, *s.arrow, layerColor);
    w.I32(4);
    w.I32(6);
    Pt(w, {0, 0});
    Pt(w, {1, 1});
    Pt(w, {2, 0});
    PutCommon(w, *s.text1, layerColor);
    if (at) at->text1Font = w.bytes().size();
    // The index within this block, not the global 3 held by the element.
    w.I32(0);
    w.F64(12.5);
    w.F64(2.5);
    Pt(w, {5, 6});
    Pt(w, {1, 0});
    if (at) at->text1Len = w.bytes().size();
    // The length counts bytes, and no closing zero follows the string.
    w.I32(6);
    w.Bytes("AB\xF0\xC5\x82\xA0", 6);
    PutCommon(w, *s.poly, layerColor);
    w.I32(1);
    w.I32(2);
    if (at) at->polyCount = w.bytes().size();
    w.I32(3);
    w.U32(0);
    w.F64(0.35);
    w.I32(0);
    w.I32(0);
    w.I32(0);
    w.I32(0);
    Pt(w, {0, 0});
    Pt(w, {4, 0});
    Pt(w, {4, 3});
    // The types left out of the shorter forms are written in one run, so a single condition is
    // enough and text2 still closes the list in every form.
    if (all) {
        PutCommon(w, *s.oval, layerColor);
        w.I32(2);
        w.I32(1);
        Pt(w, {30, 30});
        w.F64(0.75);
        w.F64(4);
        w.F64(2);
        w.F64(0.3);
        PutCommon(w, *s.earc, layerColor);
        w.I32(3);
        w.I32(2);
        Pt(w, {40, 40});
        w.F64(0.875);
        Pt(w, {44, 40});
        Pt(w, {40, 38});
        w.F64(4);
        w.F64(2);
        w.F64(-0.5);
        PutCommon(w, *s.fill, layerColor);
        w.I32(1);
        w.I32(7);
        w.F64(0.9);
        if (at) at->fillEdges = w.bytes().size();
        // The edge count and a zero word come first. Each edge then has its kind, a zero word, its
        // point count, another zero word, the points and last the parameters.
        w.I32(2);
        w.U32(0);
        w.I32(12);
        w.U32(0);
        if (at) at->edgePoints = w.bytes().size();
        w.I32(4);
        w.U32(0);
        Pt(w, {0, 0});
        Pt(w, {5, 0});
        Pt(w, {5, 5});
        Pt(w, {0, 0});
        // Five values for the edge of kind 12. The second edge has none: the guideline's record
        // starts right after its last point.
        for (int i = 0; i < 5; ++i) w.F64(100.0 + i);
        w.I32(0);
        w.U32(0);
        w.I32(3);
        w.U32(0);
        Pt(w, {1, 1});
        Pt(w, {2, 1});
        Pt(w, {1, 1});
        // A guideline has no line type, width class or width; its two points follow the record
        // head directly.
        PutCommon(w, *s.guide, layerColor);
        Pt(w, {-10, 0});
        Pt(w, {100, 50});
    }
    PutCommon(w, *s.text2, layerColor);
    // Here the global index and the block index are both 1, so this record alone would not show
    // the renumbering; text1 with 3 and 0 does.
    w.I32(1);
    w.F64(3);
    w.F64(1);
    Pt(w, {7, 8});
    Pt(w, {0, -1});
    w.I32(2);
    w.Bytes("x\n", 2);
    // The end marker. A reader checks it after the last record, and
    // WrongEndMarkerFailsWithMessageAndKeepsWhatWasRead damages its last byte.
    w.I32(199604);
    return w.bytes();
}

// Field-by-field equality of the stored values (the text's font index aside).
void ExpectSameStored(const CVecElement& a, const CVecElement& b, bool layerColor) {
    // Must be fatal: the casts below pick the type from a alone and would be undefined for a b of
    // another type.
    ASSERT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.m_nFlags, b.m_nFlags);
    // The list data form stores neither field, so there the two sides may differ.
    if (layerColor) {
        EXPECT_EQ(a.m_nLayer, b.m_nLayer);
        EXPECT_EQ(a.m_nColor, b.m_nColor);
    }
    // Compares without a tolerance. The numbers are stored as full 64-bit values, so a round trip
    // has to give back exactly the same ones.
    auto same = [](CDPoint p, CDPoint q) { return p == q; };
    switch (a.GetType()) {
        case kVecLine: {
            auto &x = static_cast<const CVecLine&>(a), &y = static_cast<const CVecLine&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        same(x.m_ptStart, y.m_ptStart) && same(x.m_ptEnd, y.m_ptEnd) &&
                        x.m_dWidth == y.m_dWidth);
            break;
        }
        case kVecArc: {
            auto &x = static_cast<const CVecArc&>(a), &y = static_cast<const CVecArc&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        same(x.m_ptCenter, y.m_ptCenter) && x.m_dRadius == y.m_dRadius &&
                        same(x.m_ptStart, y.m_ptStart) && same(x.m_ptEnd, y.m_ptEnd) &&
                        x.m_dWidth == y.m_dWidth);
            break;
        }
        case kVecCircle: {
            auto &x = static_cast<const CVecCircle&>(a), &y = static_cast<const CVecCircle&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        same(x.m_ptCenter, y.m_ptCenter) && x.m_dRadius == y.m_dRadius &&
                        x.m_dWidth == y.m_dWidth);
            break;
        }
        case kVecArrow: {
            auto &x = static_cast<const CVecArrow&>(a), &y = static_cast<const CVecArrow&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        same(x.m_ptBarb1, y.m_ptBarb1) && same(x.m_ptTip, y.m_ptTip) &&
                        same(x.m_ptBarb2, y.m_ptBarb2));
            break;
        }
        case kVecText: {
            auto &x = static_cast<const CVecText&>(a), &y = static_cast<const CVecText&>(b);
            EXPECT_TRUE(x.m_dWidth == y.m_dWidth && x.m_dHeight == y.m_dHeight &&
                        same(x.m_ptPos, y.m_ptPos) && same(x.m_ptDir, y.m_ptDir));
            EXPECT_EQ(x.m_strText, y.m_strText);
            break;
        }
        case kVecPolyline: {
            auto &x = static_cast<const CVecPolyline&>(a), &y = static_cast<const CVecPolyline&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        x.m_dWidth == y.m_dWidth && x.m_bOpen == y.m_bOpen);
            // Stops here on different counts, because the loop indexes both vertex arrays by the
            // count of the first. The edge and point counts of a fill are guarded in the same way.
            ASSERT_EQ(x.m_nCount, y.m_nCount);
            for (int i = 0; i < x.m_nCount; ++i)
                EXPECT_TRUE(same(x.m_pVertices[i], y.m_pVertices[i]));
            break;
        }
        case kVecOval: {
            auto &x = static_cast<const CVecOval&>(a), &y = static_cast<const CVecOval&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        same(x.m_ptCenter, y.m_ptCenter) && x.m_dWidth == y.m_dWidth &&
                        x.m_dRadiusX == y.m_dRadiusX && x.m_dRadiusY == y.m_dRadiusY &&
                        x.m_dAngle == y.m_dAngle);
            break;
        }
        case kVecEArc: {
            auto &x = static_cast<const CVecEArc&>(a), &y = static_cast<const CVecEArc&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        same(x.m_ptCenter, y.m_ptCenter) && x.m_dWidth == y.m_dWidth &&
                        same(x.m_ptStart, y.m_ptStart) && same(x.m_ptEnd, y.m_ptEnd) &&
                        x.m_dRadiusX == y.m_dRadiusX && x.m_dRadiusY == y.m_dRadiusY &&
                        x.m_dAngle == y.m_dAngle);
            break;
        }
        case kVecFill: {
            auto &x = static_cast<const CVecFill&>(a), &y = static_cast<const CVecFill&>(b);
            EXPECT_TRUE(x.m_nLineType == y.m_nLineType && x.m_nWidthClass == y.m_nWidthClass &&
                        x.m_dWidth == y.m_dWidth);
            ASSERT_EQ(x.m_nEdgeCount, y.m_nEdgeCount);
            for (int i = 0; i < x.m_nEdgeCount; ++i) {
                const CFillEdge &p = *x.m_ppEdges[i], &q = *y.m_ppEdges[i];
                EXPECT_EQ(p.m_nPattern, q.m_nPattern);
                ASSERT_EQ(p.m_nCount, q.m_nCount);
                for (int k = 0; k < p.m_nCount; ++k)
                    EXPECT_TRUE(same(p.m_pPoints[k], q.m_pPoints[k]));
                // Turns the size in bytes of the parameters for this kind into a number of
                // doubles, so entries that the kind does not store are not compared.
                const int params = HatchBlockSize(p.m_nPattern) / 8;
                for (int k = 0; k < params; ++k) EXPECT_EQ(p.m_pParams[k], q.m_pParams[k]);
            }
            break;
        }
        case kVecCLine: {
            auto &x = static_cast<const CVecCLine&>(a), &y = static_cast<const CVecCLine&>(b);
            EXPECT_TRUE(same(x.m_ptStart, y.m_ptStart) && same(x.m_ptEnd, y.m_ptEnd));
            break;
        }
        // Fails for a type without a case above, so a newly storable type cannot pass without its
        // fields being compared.
        default:
            ADD_FAILURE() << "unexpected type " << a.GetType();
    }
}

// The sample's elements that a form stores, in order.
std::vector<const CVecElement*> StoredOf(const Sample& s, int form) {
    std::vector<const CVecElement*> out;
    for (int i = 0; i < s.list.GetCount(); ++i) {
        const int t = s.list.GetAt(i)->GetType();
        // The shorter forms keep types 1 to 6 only. For the sample that leaves seven elements:
        // line, arc, circle, arrow, polyline and the two texts.
        if (form == 0 ? IsStorableType(t) : (t >= 1 && t <= 6)) out.push_back(s.list.GetAt(i));
    }
    return out;
}

}  // namespace

TEST_F(VecBlock, CurrentFormIsByteExactAndReadsBackWithFontsMerged) {
    FillGlobalFonts();
    Sample s;
    // Compared below with bytes laid out by hand, not just read back: a reader and a writer that
    // share a mistake would still agree with each other.
    const Bytes got = WriteWith([&](CFile* f) { return s.list.Write(f); });
    EXPECT_EQ(got, ExpectedBlock(s, 0));
    // The texts keep their global indexes in memory.
    EXPECT_EQ(s.text1->m_nFont, 3);
    EXPECT_EQ(s.text2->m_nFont, 1);

    // Another program: its table holds the bold Mincho already, at another index.
    g_FontTable.RemoveAll();
    // A font the block does not contain takes index 0, so the indexes stored in the block cannot
    // be right by accident after reading.
    g_FontTable.AddFont(Font("Other", 0));
    g_FontTable.AddFont(Font("Mincho", 128, 700));
    CVecList back;
    ::Put(back, new CVecLine);  // reading replaces what the list held; ids go on
    ASSERT_TRUE(ReadWith(got, [&](CFile* f) { return back.Read(f); }));
    EXPECT_TRUE(m_rec.calls.empty());

    const auto stored = StoredOf(s, 0);
    ASSERT_EQ(back.GetCount(), static_cast<int>(stored.size()));
    for (int i = 0; i < back.GetCount(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameStored(*stored[i], *back.GetAt(i), true);
        // The line put in beforehand took id 1. Reading removes it but does not restart the
        // numbering, so the first element read gets 2.
        EXPECT_EQ(back.GetAt(i)->m_nId, 2 + i);
    }
    EXPECT_EQ(back.GetGuideCount(), 1);
    EXPECT_EQ(back.GetFlags(), 0x20);
    // Positions in the stored order, where the dimension is missing: text1 is the fifth element
    // and text2 the eleventh.
    const auto* t1 = static_cast<const CVecText*>(back.GetAt(4));
    const auto* t2 = static_cast<const CVecText*>(back.GetAt(10));
    EXPECT_EQ(t2->m_nFont, 1);  // the equal record is reused
    // Other, the bold Mincho and the added @Vert. The check is fatal because GetAt(2) below needs
    // the third entry.
    ASSERT_EQ(g_FontTable.GetCount(), 3);
    EXPECT_EQ(t1->m_nFont, 2);  // appended, with the Japanese character set
    EXPECT_STREQ(g_FontTable.GetAt(2).lfFaceName, "@Vert");
    EXPECT_EQ(g_FontTable.GetAt(2).lfCharSet, 128);
}

TEST_F(VecBlock, OlderAndListDataFormsAreByteExactAndRoundTrip) {
    FillGlobalFonts();
    Sample s;
    struct Case {
        int form;
        // Pointers to members let both forms run through the same body; only the function pair and
        // the form number differ.
        BOOL (CVecList::*write)(CFile*) const;
        BOOL (CVecList::*read)(CFile*);
    };
    const Case cases[] = {{1, &CVecList::WriteOld, &CVecList::ReadOld},
                          {2, &CVecList::WriteData, &CVecList::ReadData}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const Bytes got = WriteWith([&](CFile* f) { return (s.list.*c.write)(f); });
        EXPECT_EQ(got, ExpectedBlock(s, c.form));
        CVecList back;
        ASSERT_TRUE(ReadWith(got, [&](CFile* f) { return (back.*c.read)(f); }));
        const auto stored = StoredOf(s, c.form);
        ASSERT_EQ(back.GetCount(), 7);
        for (int i = 0; i < 7; ++i) {
            // The second text comes back differently in the two forms, so its string is checked
            // separately below.
            if (stored[i] == s.text2) continue;
            ExpectSameStored(*stored[i], *back.GetAt(i), c.form == 1);
        }
        const auto* t2 = static_cast<const CVecText*>(back.GetAt(6));
        // The older form drops the closing line feed it used to keep.
        EXPECT_EQ(t2->m_strText, c.form == 1 ? "x" : "x\n");
        // The global table is still filled in this test, so the stored bold Mincho finds its equal
        // at index 1.
        EXPECT_EQ(t2->m_nFont, 1);
        if (c.form == 2) {
            EXPECT_EQ(back.GetAt(0)->m_nLayer, 0);  // the data form holds no layers
        }
    }
    EXPECT_TRUE(m_rec.calls.empty());
}

TEST_F(VecBlock, EmptyGlobalTableWritesNoFontsAndTextsKeepTheirIndexes) {
    CVecList list;
    auto* t = new CVecText;
    // An index that no table entry backs. With no fonts in the block it is passed through
    // unchanged both ways, instead of being replaced or refused.
    t->m_nFont = 9;
    t->m_strText = "a";
    ::Put(list, t);
    ::Put(list, new CVecDimension);
    const Bytes got = WriteWith([&](CFile* f) { return list.Write(f); });
    // 52 bytes of header with an empty font part, 16 of record head, 56 of fixed text fields
    // (index 4, sizes 16, position and direction 32, length 4), one character and the 4-byte
    // marker: 129 in all.
    ASSERT_EQ(got.size(), 52u + 16 + 56 + 1 + 4);
    EXPECT_EQ(le::GetU32(&got[44]), 1u);  // the dimension is not counted
    EXPECT_EQ(le::GetU32(&got[48]), 0u);
    EXPECT_EQ(le::GetU32(&got[52 + 16]), 9u);
    CVecList back;
    ASSERT_TRUE(ReadWith(got, [&](CFile* f) { return back.Read(f); }));
    EXPECT_EQ(static_cast<const CVecText*>(back.GetAt(0))->m_nFont, 9);
    EXPECT_EQ(g_FontTable.GetCount(), 0);
}

TEST_F(VecBlock, TextsSharingOneFontWriteOneRecordAndABadIndexGetsTheDefaultFont) {
    g_FontTable.AddFont(Font("@Vert", 0));  // stored with another character set
    CVecList list;
    // Index 7 lies outside the table of one font. The three texts with font 0 must share one
    // record even though that record is stored with a changed character set and no longer equals
    // its global source.
    for (int font : {0, 0, 0, 7}) {
        auto* t = new CVecText;
        t->m_nFont = font;
        ::Put(list, t);
    }
    const Bytes got = WriteWith([&](CFile* f) { return list.Write(f); });
    ASSERT_EQ(le::GetU32(&got[48]), 2u);
    // The records start after the header and two 48-byte fonts, at 148. The texts are empty, so
    // each takes 72 bytes, and the font index follows the 16-byte record head.
    size_t rec = 52 + 2 * 48;
    std::vector<std::uint32_t> fonts;
    for (int i = 0; i < 4; ++i, rec += 16 + 56) fonts.push_back(le::GetU32(&got[rec + 16]));
    EXPECT_EQ(fonts, (std::vector<std::uint32_t>{0, 0, 0, 1}));
    const LOGFONT def = CFontTable::DefaultLogFont();
    // Skips the first font record and the 16 bytes in front of the face name in the second, and
    // compares the whole 32-byte field.
    EXPECT_EQ(std::memcmp(&got[52 + 48 + 16], def.lfFaceName, 32), 0);

    CVecList back;
    ASSERT_TRUE(ReadWith(got, [&](CFile* f) { return back.Read(f); }));
    // The global @Vert has character set 0 and the stored one 128, so the two are not equal. The
    // stored one is added at 1 and the default font at 2.
    EXPECT_EQ(static_cast<const CVecText*>(back.GetAt(3))->m_nFont, 2);
}

TEST(FontTable, AddFontAndMergeReuseEqualRecords) {
    CFontTable t;
    EXPECT_EQ(t.AddFont(Font("A", 0)), 0);
    EXPECT_EQ(t.AddFont(Font("B", 0)), 1);
    LOGFONT a = Font("A", 0);
    // Fonts are compared by their stored fields only. A changed height therefore still finds index
    // 0, while the changed weight below makes a new entry.
    a.lfHeight = 99;  // outside the stored tail
    EXPECT_EQ(t.AddFont(a), 0);
    a.lfWeight = 700;
    EXPECT_EQ(t.AddFont(a), 2);
    for (int i = 0; i < 8; ++i) t.AddFont(Font(("F" + std::to_string(i)).c_str(), 0));
    EXPECT_EQ(t.GetCount(), 11);
    // Eleven entries no longer fit in 8 places, the capacity that a table with a single font has
    // after reading in the test further down.
    EXPECT_EQ(t.GetCapacity(), 16);

    struct Case {
        const char* face;
        BYTE charset;
        BYTE stored;
    };
    // Merging changes the character set to 128 for a face with a leading @ and for the double-byte
    // name given with set 1. The plain name keeps 0, and the last case already has 128.
    const Case cases[] = {
        {"@Vert", 0, 128}, {"\x82\x6C\x82\x72", 1, 128}, {"Plain", 0, 0}, {"@Sjis", 128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        CFontTable src, dst;
        // Shifts the source index to 1, so a Merge that returned the source index instead of the
        // index in dst would be caught.
        src.AddFont(Font("Pad", 0));
        src.AddFont(Font(c.face, c.charset));
        EXPECT_EQ(dst.Merge(1, src), 0) << c.face;
        // The source still has the old character set, so the second call finds the entry only if
        // the set is changed before the comparison.
        EXPECT_EQ(dst.Merge(1, src), 0) << c.face;  // merged once
        EXPECT_EQ(dst.GetAt(0).lfCharSet, c.stored) << c.face;
        // An index past the end of the source gives -1.
        EXPECT_EQ(dst.Merge(5, src), -1);
    }
}

TEST_F(VecBlock, FontPartReadClearsUnderlineAndStrikeOut) {
    CFontTable t;
    LOGFONT lf = Font("U", 0);
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    t.AddFont(lf);
    const Bytes got = WriteWith([&](CFile* f) { return t.Write(f); });
    ASSERT_EQ(got.size(), 4u + 48);
    // The writer keeps the underline flag: after the 4-byte count come orientation and weight (8
    // bytes), italic at 8 and underline at 9. It is the reader that clears it.
    EXPECT_EQ(got[4 + 9], 1);
    CFontTable back;
    ASSERT_TRUE(ReadWith(got, [&](CFile* f) { return back.Read(f); }));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetCapacity(), 8);
    EXPECT_EQ(back.GetAt(0).lfUnderline, 0);
    EXPECT_EQ(back.GetAt(0).lfStrikeOut, 0);
    // Only underline and strike-out are cleared; the italic flag beside them survives.
    EXPECT_EQ(back.GetAt(0).lfItalic, 1);
}

TEST(FontTable, MakeLogFont) {
    CFontTable t;
    t.AddFont(Font("Face", 128, 700));
    LOGFONT out;
    // An index outside the table gives a fixed fallback font that ignores the direction: the
    // escapement is 450, although (1, 0) gives 0 for a font from the table.
    t.MakeLogFont(-1, 20, 1, 0, &out);
    EXPECT_EQ(out.lfEscapement, 450);
    EXPECT_EQ(out.lfWeight, 400);
    EXPECT_EQ(out.lfCharSet, 1);
    EXPECT_EQ(out.lfOutPrecision, 7);
    EXPECT_STREQ(out.lfFaceName, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");

    struct Case {
        int height;
        double dx, dy;
        LONG lfHeight, esc;
    };
    // The escapement is in tenths of a degree, counter-clockwise on a page with y pointing down,
    // so (0, -1) is 900 and (1, -1) is 450. The height is stored as a negative number, and a
    // height of 0 is raised to 1.
    const Case cases[] = {{12, 0, -1, -12, 900},
                          {0, 1, 0, -1, 0},
                          {5, -1, 0, -5, 1800},
                          {5, 0, 1, -5, 2700},
                          {5, 1, -1, -5, 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " "
                                        << "dx " << c.dx << " "
                                        << "dy " << c.dy);
        t.MakeLogFont(0, c.height, c.dx, c.dy, &out);
        EXPECT_EQ(out.lfHeight, c.lfHeight);
        EXPECT_EQ(out.lfEscapement, c.esc) << c.dx << "," << c.dy;
        // Font() sets the orientation to 7, so a 0 here means that it is reset rather than copied
        // from the table.
        EXPECT_EQ(out.lfOrientation, 0);
        EXPECT_EQ(out.lfWeight, 700);
        EXPECT_STREQ(out.lfFaceName, "Face");
    }
}

TEST_F(VecBlock, WrongEndMarkerFailsWithMessageAndKeepsWhatWasRead) {
    FillGlobalFonts();
    Sample s;
    Bytes b = ExpectedBlock(s, 0);
    // Changes one bit in the last byte, so all the records stay intact and only the end marker is
    // wrong.
    b[b.size() - 1] ^= 1;
    CVecList back;
    EXPECT_FALSE(ReadWith(b, [&](CFile* f) { return back.Read(f); }));
    ASSERT_EQ(m_rec.calls.size(), 1u);
    EXPECT_EQ(m_rec.calls[0].id, 50019u);
    EXPECT_EQ(m_rec.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
    // The marker is checked after the records, so the elements read up to then stay in the list
    // although the read reports failure.
    EXPECT_EQ(back.GetCount(), 11);
}

TEST_F(VecBlock, UnknownRecordTypeFailsWithoutMessage) {
    FillGlobalFonts();
    Sample s;
    Offsets at;
    // The end marker's own value is among them: as long as the count promises more records, it is
    // refused like any other unknown type.
    for (std::uint32_t type : {17u, 0u, 199604u, 10u}) {
        Bytes b = ExpectedBlock(s, 0, &at);
        le::PutU32(&b[at.firstType], type);
        CVecList back;
        EXPECT_FALSE(ReadWith(b, [&](CFile* f) { return back.Read(f); })) << type;
        // The damaged type belongs to the first record, so nothing has been added yet.
        EXPECT_EQ(back.GetCount(), 0);
    }
    EXPECT_TRUE(m_rec.calls.empty());
}

TEST_F(VecBlock, EveryTruncationFailsCleanlyInEveryForm) {
    FillGlobalFonts();
    Sample s;
    for (int form = 0; form < 3; ++form) {
        const Bytes full = ExpectedBlock(s, form);
        // Tries each length from the empty file up to one byte short. The full length is left out
        // because it reads successfully.
        for (size_t len = 0; len < full.size(); ++len) {
            // The recorder is shared by the whole test, so without this the count of one message
            // below would fail on the second round.
            m_rec.calls.clear();
            CVecList back;
            const BOOL ok =
                ReadWith(Bytes(full.begin(), full.begin() + static_cast<long>(len)), [&](CFile* f) {
                    return form == 0   ? back.Read(f)
                           : form == 1 ? back.ReadOld(f)
                                       : back.ReadData(f);
                });
            // Fatal checks end the test at the first bad length instead of repeating the failure
            // for each one after it.
            ASSERT_FALSE(ok) << "form " << form << " length " << len;
            ASSERT_EQ(m_rec.calls.size(), 1u) << "form " << form << " length " << len;
            EXPECT_EQ(m_rec.calls[0].id, 50019u);
        }
    }
}

TEST_F(VecBlock, CountsLengthsAndFontIndexesOutOfRangeFail) {
    FillGlobalFonts();
    Sample s;
    Offsets at;
    const Bytes full = ExpectedBlock(s, 0, &at);
    struct Field {
        const char* name;
        size_t offset;
    };
    const Field fields[] = {{"element count", at.n},        {"font count", at.fonts},
                            {"string length", at.text1Len}, {"vertex count", at.polyCount},
                            {"edge count", at.fillEdges},   {"point count", at.edgePoints},
                            {"text font", at.text1Font}};
    // Read as signed numbers the first two are negative and the third is the largest. 0x10000000
    // points of 16 bytes make exactly 2^32, which wraps to 0 in 32 bits, and 0x00100000 is
    // moderate but still more than the file holds.
    const std::uint32_t values[] = {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u,
                                    0x00100000u};
    for (const Field& fld : fields) {
        SCOPED_TRACE(testing::Message() << "case " << &fld - &fields[0]);
        for (std::uint32_t v : values) {
            m_rec.calls.clear();
            // Starts from an intact block each time, so exactly one field is wrong in each read.
            Bytes b = full;
            le::PutU32(&b[fld.offset], v);
            CVecList back;
            EXPECT_FALSE(ReadWith(b, [&](CFile* f) { return back.Read(f); }))
                << fld.name << " " << v;
            ASSERT_EQ(m_rec.calls.size(), 1u) << fld.name << " " << v;
            EXPECT_EQ(m_rec.calls[0].id, 50019u);
        }
    }
    // The font index just past the block's two fonts.
    Bytes b = full;
    // The block has two fonts, so 0 and 1 are valid and 2 is the smallest index to be refused.
    le::PutU32(&b[at.text1Font], 2);
    CVecList back;
    EXPECT_FALSE(ReadWith(b, [&](CFile* f) { return back.Read(f); }));
    // Still the four fonts from FillGlobalFonts. The count also covers the failed reads in the
    // loop above, since the table is not reset in between.
    EXPECT_EQ(g_FontTable.GetCount(), 4);  // nothing merged from a refused block
}
