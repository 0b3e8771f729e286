// The open dialog's preview offscreen: a file selected in the dialog shows its size and,
// with the preview on, its reduced picture; the page box picks a page of a multi-page TIFF.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <tiffio.h>

#include "app_fixture.h"
#include "ui/filepreview.h"

namespace apptest {
namespace {

class FilePreviewTest : public AppTest {};

// Pages of w x h pixels, each with one black box (inclusive), 200 dpi.
void WritePages(const std::string& path, int w, int h, const std::vector<QRect>& boxes) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    for (const QRect& b : boxes) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<unsigned char> row(static_cast<std::size_t>((w + 7) / 8));
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x)
                if (b.contains(x, y)) row[x / 8] |= 0x80 >> (x % 8);
            TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

bool Black(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; }

TEST_F(FilePreviewTest, SelectedFileAndPageArePreviewed) {
    const std::string multi = Path("multi.tif");
    // Page 1: the left half inked; page 2: the right half.
    WritePages(multi, 400, 400, {QRect(0, 0, 200, 400), QRect(200, 0, 200, 400)});
    CPreviewFileDialog dlg(nullptr, QString::fromStdString(Path("")));
    dlg.setPreviewOn(true);
    dlg.show();
    QElapsedTimer t;
    t.start();
    // The file list loads in the background; the selection lands once it is there.
    while (t.elapsed() < 1000) QCoreApplication::processEvents();
    // The user types the name.
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("multi.tif"));
    while (dlg.sizeText().isEmpty() && t.elapsed() < 5000) QCoreApplication::processEvents();
    ASSERT_FALSE(dlg.sizeText().isEmpty())
        << "the selection did not reach the preview: "
        << dlg.selectedFiles().join(QLatin1Char(',')).toStdString() << " dir "
        << dlg.directory().path().toStdString();
    EXPECT_TRUE(dlg.sizeText().endsWith(QStringLiteral(" bytes")));
    QImage img = dlg.previewImage();
    ASSERT_EQ(img.size(), QSize(200, 200));
    EXPECT_TRUE(Black(img, 50, 100));
    EXPECT_FALSE(Black(img, 150, 100));
    auto* page = dlg.findChild<QSpinBox*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->maximum(), 2);
    page->setValue(2);
    img = dlg.previewImage();
    EXPECT_FALSE(Black(img, 50, 100));
    EXPECT_TRUE(Black(img, 150, 100));
    if (const char* shots = std::getenv("VQ_DIALOG_SHOTS"))
        dlg.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/open.png"));
    // Switched off: the background alone.
    dlg.setPreviewOn(false);
    img = dlg.previewImage();
    EXPECT_FALSE(Black(img, 150, 100));
}

}  // namespace
}  // namespace apptest
