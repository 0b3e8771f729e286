// The page of the conversion's progress check in a real window (convprogress_xvfb_test.sh):
// written only when VQ_CONVPROGRESS_PAGE names a file, the generated drawing sheet on A3
// at 400 dpi as a Group 4 TIFF: large enough that a run takes many steps, small enough
// to convert in seconds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/drawgen.h"
#include "support/g4tiff.h"

namespace {

TEST(ConvProgressPage, Write) {
    const char* path = std::getenv("VQ_CONVPROGRESS_PAGE");
    if (!path || !*path) GTEST_SKIP() << "VQ_CONVPROGRESS_PAGE is not set";
    const double dpi = 400;
    const int width = int(297.0 / 25.4 * dpi), height = int(420.0 / 25.4 * dpi);
    g4tiff::PackedCanvas canvas(width, height);
    drawgen::Drawing<g4tiff::PackedCanvas> drawing(canvas, width, height);
    drawgen::DrawSheet(drawing, dpi, 42);
    ASSERT_TRUE(g4tiff::WriteG4(path, canvas, dpi));
}

}  // namespace
