// The entry: codes without handlers, the word and reference commands, the context lifecycle,
// the fatal shutdown and its reduced interpreter, window clipping.
#include "recognition/icr/icr.h"
#include "redit_fixture.h"

namespace rtest {
namespace {

// Sends command codes with their parameter records through RasterEdit and checks the returned
// status against the state that ctx() exposes. Tests that need pixels build them with the
// fixture's create() and fill(); others start from an empty context or bind an engine of their
// own. Unchanged image handles and black pixel counts show that a refused or ineffective command
// left the images alone. After a shutdown the same entry answers from a smaller set of handlers,
// so the order of calls in that test matters. Clipping, detaching and attaching are called
// directly, without a command code.
class Dispatch : public ReditTest {};

TEST_F(Dispatch, CodesWithoutHandlerOrWithoutEffectAnswerZeroAndChangeNothing) {
    create(64, 32);
    fill(ctx().raster, 0, 0, 7, 7);
    // Keeping the handles catches a command that swaps an image for an equal one. The count of 64
    // below is the 8 x 8 block, since fill() takes inclusive corners.
    rastImage raster = ctx().raster, selection = ctx().selection;
    reditCanvas canvas{10, 10};
    reditRotateAll rot{1.0, {3, 3}};
    const unsigned codes[] = {0, 1, 18, 20, 40, 43, 65, 83, 106, 1000, 0xFFFFFFFFu, REDIT_REPLACE};
    for (unsigned code : codes) EXPECT_EQ(RasterEdit(code, nullptr), redit::kOk) << code;
    // These two get a filled record, so their zero answer cannot be owed to a null handle.
    EXPECT_EQ(RasterEdit(REDIT_CANVAS, &canvas), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_ROTATE_ALL, &rot), redit::kOk);
    EXPECT_EQ(ctx().raster, raster);
    EXPECT_EQ(ctx().selection, selection);
    EXPECT_EQ(blackPixels(raster), 64);
}

// The word and reference commands turn their handlers' results into statuses.
TEST_F(Dispatch, WordAndReferenceCommandsReportTheirFiles) {
    IcrEngine icr;
    // Declared after the engine it binds, so it is destroyed first and never refers to a dead
    // engine.
    IcrEngineScope bound(icr);
    // A list of no files is a success, not a bad file.
    reditTextWordInit none{0, nullptr, nullptr, 0, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &none), redit::kOk);
    char missing[] = "/nonexistent-folder/words.txt";
    char* names[1] = {missing};
    // Starts at 0, so the 1 expected afterwards must have been written by the failing command: the
    // caller learns which entry of the list failed as well as the overall status.
    std::int32_t flags[1] = {0};
    reditTextWordInit one{1, names, flags, -1, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &one), redit::kBadFile);
    EXPECT_EQ(flags[0], 1);
    // The -1 makes sure that the count of 0 is written by the command and not left over.
    reditTextWordSave words{-1};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_SAVE, &words), redit::kOk);  // no user dictionary
    EXPECT_EQ(words.count, 0);
    char empty[] = "";
    reditTextTouchInit touch{nullptr, empty};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &touch), redit::kBadFile);
    touch.refFileName = missing;
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &touch), redit::kBadFile);
}

TEST_F(Dispatch, ShapeCommandsOutsideASelectionThatDoNotDrawDoNothing) {
    create(64, 32);
    fill(ctx().raster, 0, 0, 7, 7);
    // The corners are inclusive, so this window covers the whole 64 x 32 image, black block
    // included. With no selection open it still moves nothing into the selection image.
    EXPECT_EQ(window(0, 0, 63, 31), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_VIEW, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 64);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
}

TEST_F(Dispatch, CreateChecksSizesAndResolutions) {
    struct Case {
        double w, h, rowDpi, colDpi;
        int status;
        int width;
    };
    // Sizes below 1 and resolutions of zero or less give 23, and so does 4294967296, which is 2 to
    // the 32nd. A width of 3000000000 is below that limit and fails with 9 instead. A fractional
    // size is accepted: 1.4 becomes one column. The last column is the width that a status must
    // report afterwards, 0 after a failure.
    const Case cases[] = {
        {0.5, 10, 200, 200, 23, 0},
        {10, 0.99, 200, 200, 23, 0},
        {10, 10, 0, 200, 23, 0},
        {10, 10, 200, -1, 23, 0},
        {4294967296.0, 10, 200, 200, 23, 0},
        {3000000000.0, 10, 200, 200, 9, 0},
        {1.4, 10, 300, 400, 0, 1},
        {33, 17, 300, 400, 0, 33},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w);
        // Each case gets its own engine, so an image created by one case cannot satisfy the checks
        // of the next. The scope is destroyed before the engine it binds.
        RasterEditEngine fresh;
        RasterEditScope on(fresh);
        reditCreate c{k.w, k.h, k.rowDpi, k.colDpi};
        EXPECT_EQ(RasterEdit(REDIT_CREATE, &c), k.status);
        reditStatus s{};
        // A width of -1 shows that the status command writes its answer even when there is no
        // raster.
        s.width = -1;
        ASSERT_EQ(RasterEdit(REDIT_STATUS, &s), redit::kOk);
        EXPECT_EQ(s.width, k.width);
        if (k.status == 0) {
            EXPECT_EQ(s.rowDpi, k.rowDpi);
            EXPECT_EQ(s.colDpi, k.colDpi);
            EXPECT_EQ(s.fmt, 0);
            ASSERT_NE(ctx().selection, nullptr);
            EXPECT_EQ(TPictureColumns(ctx().selection), k.width);
            ASSERT_NE(ctx().gc, nullptr);
        } else {
            EXPECT_EQ(s.height, 0);
            EXPECT_EQ(ctx().raster, nullptr);
        }
    }
}

TEST_F(Dispatch, CloseEmptiesTheContextAndMayBeRepeated) {
    create(64, 32);
    // Two different values, so that swapped row and column resolutions would be noticed after the
    // close.
    reditDefaults d{300, 400};
    ASSERT_EQ(RasterEdit(REDIT_SET_DEFAULTS, &d), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_CLOSE, nullptr), redit::kOk);
    EXPECT_EQ(ctx().raster, nullptr);
    EXPECT_EQ(ctx().selection, nullptr);
    EXPECT_EQ(ctx().work1, nullptr);
    EXPECT_EQ(ctx().gc, nullptr);
    EXPECT_EQ(RasterEdit(REDIT_CLOSE, nullptr), redit::kOk);
    // Colours, callbacks and defaults survive.
    EXPECT_EQ(ctx().fg, kFg);
    EXPECT_NE(ctx().callbacks.address, nullptr);
    reditDefaults got{};
    ASSERT_EQ(RasterEdit(REDIT_GET_DEFAULTS, &got), redit::kOk);
    EXPECT_EQ(got.rowDpi, 300);
    EXPECT_EQ(got.columnDpi, 400);
}

TEST_F(Dispatch, AMissingHandleFailsInsteadOfBeingRead) {
    create(64, 32);
    // Set by hand because shape commands do nothing outside a selection: there, REDIT_VIEW answers
    // kOk even with a null handle. With the flag set, REDIT_WINDOW has a reason to need its
    // record.
    ctx().selActive = 1;
    for (unsigned code : {REDIT_WINDOW, REDIT_ZOOM, REDIT_COLOR, REDIT_STATUS, REDIT_BOUNDS})
        EXPECT_NE(RasterEdit(code, nullptr), redit::kOk) << code;
}

// After the fatal shutdown only display, measuring, saving and closing act; everything
// else is refused with a failure status (never with 0), and changes nothing.
TEST_F(Dispatch, ShutdownLeavesAReducedInterpreterThatRefusesOpenly) {
    create(64, 32);
    fill(ctx().raster, 0, 0, 7, 7);
    // The shutdown command itself already answers kShutDown, so a caller must not take that status
    // to mean that the command was refused.
    ASSERT_EQ(RasterEdit(REDIT_SHUTDOWN, nullptr), redit::kShutDown);
    EXPECT_EQ(ctx().shutDown, 1);
    EXPECT_EQ(ctx().selection, nullptr);
    EXPECT_EQ(ctx().work1, nullptr);
    // The raster outlives the shutdown while the selection and work images go. Its handle is kept
    // to show that none of the refused commands replaces it.
    rastImage raster = ctx().raster;
    ASSERT_NE(raster, nullptr);

    reditLoad load{};
    std::snprintf(load.fn, sizeof load.fn, "%s", "/nonexistent.tif");
    reditCreate create{10, 10, 200, 200};
    reditPaste paste{};
    reditConvert conv{};
    struct Refused {
        unsigned code;
        void* handle;
    };
    // The commands that take a record get a real one, so the refusal cannot come from a null
    // handle. The load names a file that does not exist, yet the status must still be kShutDown
    // and not a file error.
    const Refused refused[] = {{REDIT_LOAD, &load},   {REDIT_CREATE, &create},
                               {REDIT_PASTE, &paste}, {REDIT_CONVERT, &conv},
                               {REDIT_ADD, nullptr},  {REDIT_ERASE, nullptr},
                               {REDIT_UNDO, nullptr}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(testing::Message() << "code " << r.code);
        EXPECT_EQ(RasterEdit(r.code, r.handle), redit::kShutDown) << r.code;
        EXPECT_EQ(ctx().raster, raster);
    }
    EXPECT_EQ(ctx().selActive, 0);
    // Codes that have no effect keep answering zero after the shutdown; the refusal is for
    // commands that would otherwise act.
    EXPECT_EQ(RasterEdit(18, nullptr), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_CANVAS, nullptr), redit::kOk);

    // Still served: status, bounds, redraw, colours.
    reditStatus s{};
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &s), redit::kOk);
    EXPECT_EQ(s.width, 64);
    reditBounds b{};
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), redit::kOk);
    // This bound lies beyond the block's last black column, 7, but short of the image's last
    // column, 63.
    EXPECT_EQ(b.raster.xmax, 31);
    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].pixels, 64);

    // The reduced colour command takes -1 literally and sets the pair (fg, fg).
    events().clear();
    // In the full interpreter a -1 means "not given" and keeps the old colour. Here it is stored
    // as the foreground, and the one colour event carries it twice.
    reditColor col{-1, 2, 5, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &col), redit::kOk);
    EXPECT_EQ(ctx().fg, -1);
    EXPECT_EQ(ctx().hl, 5);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].a, -1);
    EXPECT_EQ(events()[0].b, -1);

    EXPECT_EQ(RasterEdit(REDIT_CLOSE, nullptr), redit::kOk);
    EXPECT_EQ(ctx().raster, nullptr);
}

TEST_F(Dispatch, ClipExtentsOrdersAndClipsWithoutRounding) {
    create(100, 50);
    struct Case {
        G_EXTENTS in, out;
    };
    // A 100 x 50 image has its last pixel at (99, 49). Swapped corners are put in order, and
    // fractions inside the image are kept. Extents wholly to the right, 150 to 200, collapse onto
    // column 99 instead of becoming empty, and the call still returns 1.
    const Case cases[] = {
        {{30, 20, 10, 5}, {10, 5, 30, 20}},
        {{-5, -5, 500, 500}, {0, 0, 99, 49}},
        {{150, 10, 200, 20}, {99, 10, 99, 20}},
        {{10.25, 0.5, 20.75, 48.9}, {10.25, 0.5, 20.75, 48.9}},
        {{99, 49, 99, 49}, {99, 49, 99, 49}},
    };
    for (const Case& k : cases) {
        // The index comes from the distance between addresses, which works only because k is a
        // reference into the array and not a copy.
        SCOPED_TRACE(testing::Message() << "case " << &k - &cases[0]);
        // The function changes the extents in place, so it gets a copy of the constant case.
        G_EXTENTS e = k.in;
        EXPECT_EQ(clipExtentsToImage(&e, ctx().raster), 1);
        EXPECT_EQ(e.xmin, k.out.xmin);
        EXPECT_EQ(e.ymin, k.out.ymin);
        EXPECT_EQ(e.xmax, k.out.xmax);
        EXPECT_EQ(e.ymax, k.out.ymax);
    }
}

TEST_F(Dispatch, StatusWithoutARasterIsAllZero) {
    // Nonzero start values prove that all five fields are cleared by the command.
    reditStatus s{1, 2, 3, 4, 5};
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &s), redit::kOk);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.rowDpi, 0);
    EXPECT_EQ(s.colDpi, 0);
    EXPECT_EQ(s.fmt, 0);
}

TEST_F(Dispatch, DetachTakesTheFourHandlesAndEmptiesTheContext) {
    create(64, 32);
    rastImage r = ctx().raster, s = ctx().selection, w1 = ctx().work1, w2 = ctx().work2;
    // Left unset on purpose of the call: detaching has to fill all four. Until they are attached
    // again, these locals hold the handles and the context has no raster.
    rastImage gr, gs, gw1, gw2;
    reditDetachImages(&gr, &gs, &gw1, &gw2);
    EXPECT_EQ(gr, r);
    EXPECT_EQ(gs, s);
    EXPECT_EQ(gw1, w1);
    EXPECT_EQ(gw2, w2);
    EXPECT_EQ(ctx().raster, nullptr);
    // A status between runs sees no raster; attaching again restores it.
    reditStatus st{};
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), redit::kOk);
    EXPECT_EQ(st.width, 0);
    reditAttachImages(gr, gs, gw1, gw2);
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), redit::kOk);
    EXPECT_EQ(st.width, 64);
}

}  // namespace
}  // namespace rtest
