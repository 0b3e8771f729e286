// The open dialog's preview offscreen: a file selected in the dialog shows its size and,
// with the preview on, its reduced picture; the page box picks a page of a multi-page TIFF.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include "support/tiffpages.h"

#include "app/application.h"
#include "app_fixture.h"
#include "dialogs/cnvdlg.h"
#include "ui/dxffiledlg.h"
#include "ui/filepreview.h"
#include "ui/outputhooks.h"
#include "ui/tooldialogs.h"

namespace apptest {
namespace {

class FilePreviewTest : public AppTest {};

bool Black(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; }

TEST_F(FilePreviewTest, SelectedFileAndPageArePreviewed) {
    const std::string multi = Path("multi.tif");
    // Page 1: the left half inked; page 2: the right half.
    ASSERT_TRUE(tiffpages::WritePages(multi, 400, 400, {{0, 0, 199, 399}, {200, 0, 399, 399}}));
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

TEST_F(FilePreviewTest, TheFrameworksOwnTextsAreJapanese) {
    const QLocale before;
    QTranslator* translator = InstallFrameworkTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's Japanese translations are not installed";
    QString header, details;
    {
        CPreviewFileDialog dlg(nullptr, QString::fromStdString(Path("")));
        auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (tree) header = tree->model()->headerData(0, Qt::Horizontal).toString();
        auto* button = dlg.findChild<QToolButton*>(QStringLiteral("detailModeButton"));
        if (button) details = button->toolTip();
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
    EXPECT_EQ(header, QString::fromUtf8("名前"));
    EXPECT_FALSE(details.isEmpty());
    EXPECT_NE(details, QStringLiteral("Detail View"));
}

// Qt's own layout cuts the Japanese side-bar entries and the list's columns off: the open
// dialog gives them room.
TEST_F(FilePreviewTest, TheSideBarAndTheListShowTheirTexts) {
    CPreviewFileDialog dlg(nullptr, QString::fromStdString(Path("")));
    dlg.show();
    QCoreApplication::processEvents();
    auto* side = dlg.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(side, nullptr);
    ASSERT_GT(side->model()->rowCount(), 0);
    for (int row = 0; row < side->model()->rowCount(); ++row) {
        const QString text = side->model()->index(row, 0).data().toString();
        EXPECT_GE(side->viewport()->width(),
                  side->fontMetrics().horizontalAdvance(text) + side->iconSize().width())
            << text.toStdString();
    }
    auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_GE(tree->viewport()->width(), 360);
}

// The list names each entry's kind and date as a Japanese desktop does, and the date
// column shows its whole text in every file dialog, the DXF chooser's too.
TEST_F(FilePreviewTest, TheListShowsJapaneseKindsAndWholeDates) {
    // Sizes in whole kilobytes, rounded up.
    for (const auto& [bytes, text] : {std::pair<qint64, const char*>{0, "0 KB"}, {1, "1 KB"},
                                      {1024, "1 KB"}, {1025, "2 KB"}, {2LL << 20, "2,048 KB"}})
        EXPECT_EQ(FileSizeText(bytes), QString::fromUtf8(text)) << bytes;
    const QString dir = QString::fromStdString(Path("kinds"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    const QString file = dir + QStringLiteral("/plan.tif");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("II*", 3);
    }
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    CDlgSelectDxf model;
    CPreviewFileDialog open(nullptr, dir);
    CDxfFileDialog dxf(model, nullptr);
    dxf.setDirectory(dir);
    dxf.selectNameFilter(dxf.nameFilters().last());
    for (QFileDialog* dlg : {static_cast<QFileDialog*>(&open), static_cast<QFileDialog*>(&dxf)}) {
        SCOPED_TRACE(dlg->windowTitle().toStdString());
        dlg->show();
        auto* tree = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        // The details, as a user switches to them.
        if (auto* details = dlg->findChild<QToolButton*>(QStringLiteral("detailModeButton")))
            details->click();
        QAbstractItemModel* list = tree->model();
        const QModelIndex root = tree->rootIndex();
        QElapsedTimer t;
        t.start();
        while (list->rowCount(root) < 2 && t.elapsed() < 5000) QCoreApplication::processEvents();
        ASSERT_EQ(list->rowCount(root), 2);
        QMap<QString, int> row;
        for (int r = 0; r < 2; ++r) row[list->index(r, 0, root).data().toString()] = r;
        ASSERT_TRUE(row.contains(QStringLiteral("sub")) && row.contains(QStringLiteral("plan.tif")));
        const QModelIndex folder = list->index(row[QStringLiteral("sub")], kTypeColumn, root);
        const QModelIndex tif = list->index(row[QStringLiteral("plan.tif")], kTypeColumn, root);
        EXPECT_EQ(folder.data().toString(), QString::fromUtf8("ファイル フォルダー"));
        EXPECT_EQ(tif.data().toString(), QString::fromUtf8("TIF ファイル"));
        const QModelIndex date = tif.siblingAtColumn(kDateColumn);
        EXPECT_EQ(date.data().toString(), QStringLiteral("2024/03/05 14:07"));
        const QModelIndex size = tif.siblingAtColumn(kSizeColumn);
        EXPECT_EQ(size.data().toString(), QStringLiteral("1 KB"));
        EXPECT_EQ(folder.siblingAtColumn(kSizeColumn).data().toString(), QString());
        // Each cell of the three columns lies whole inside the list and holds its text.
        for (const QModelIndex& cell : {folder, date, size}) {
            const QRect r = tree->visualRect(cell);
            EXPECT_GE(r.left(), 0);
            EXPECT_LE(r.right(), tree->viewport()->width());
            EXPECT_GE(r.width(), tree->fontMetrics().horizontalAdvance(cell.data().toString()))
                << cell.data().toString().toStdString();
        }
        if (const char* shots = std::getenv("VQ_DIALOG_SHOTS"))
            dlg->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/list_%1.png")
                                                                 .arg(dlg == &open ? "open" : "dxf"));
    }
}

// The output's target and input choosers and the work-folder chooser are the program's
// own dialogs as the open dialog is: Japanese buttons and kinds in the list, and room for
// them. Each is run as its caller runs it and looked at while it shows.
TEST_F(FilePreviewTest, ThePlainChoosersShowTheJapaneseList) {
    const QString dir = QString::fromStdString(Path("plain"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    QWidget owner;
    InstallOutputHooks(&owner);
    CQtToolDialogs dialogs(&owner);
    const CString start(dir.toLocal8Bit().constData());
    const std::vector<std::pair<const char*, std::function<void()>>> choosers = {
        {"単一ファイル出力",
         [&] {
             CString chosen;
             EXPECT_FALSE(CnvOutputHooks().chooseTarget(start + "/drawing", &chosen));
         }},
        {"ﾌｧｲﾙを開く",
         [&] {
             std::vector<CString> chosen;
             EXPECT_FALSE(CnvOutputHooks().chooseInputs(start, &chosen));
         }},
        {"作業ﾃﾞｨﾚｸﾄﾘ", [&] { EXPECT_FALSE(dialogs.ChooseDirectory(start)); }},
    };
    for (const auto& chooser : choosers) {
        // Named copies: a lambda may not capture a structured binding in every compiler.
        const auto& title = chooser.first;
        const auto& run = chooser.second;
        SCOPED_TRACE(title);
        QString shown, kind, cancel;
        QSize size;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            shown = dlg->windowTitle();
            size = dlg->size();
            cancel = dlg->labelText(QFileDialog::Reject);
            auto* tree = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (tree) {
                QAbstractItemModel* list = tree->model();
                QElapsedTimer t;
                t.start();
                while (list->rowCount(tree->rootIndex()) < 1 && t.elapsed() < 5000)
                    QCoreApplication::processEvents();
                kind = list->index(0, kTypeColumn, tree->rootIndex()).data().toString();
            }
            if (const char* shots = std::getenv("VQ_DIALOG_SHOTS"))
                dlg->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/plain_") +
                                 QString::fromUtf8(title) + QStringLiteral(".png"));
            dlg->reject();
        });
        run();
        EXPECT_EQ(shown, QString::fromUtf8(title));
        EXPECT_EQ(kind, QString::fromUtf8("ファイル フォルダー"));
        EXPECT_EQ(cancel, QString::fromUtf8("キャンセル"));
        EXPECT_GE(size.width(), 860);
    }
    CnvOutputHooks() = {};
}

}  // namespace
}  // namespace apptest
