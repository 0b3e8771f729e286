/*
 * Builds and runs the program's open and Save As dialogs on Qt's own file dialog, with Japanese
 * texts, filters taken from "label|pattern" lists and a panel of file properties and a picture.
 * The run functions share one path: the non-native option is set first, setJapaneseLabels then
 * puts in the proxy and the labels, giveRoomToTexts measures the result, and an accepted choice
 * goes to RememberChosen. In the open dialog a selection leads to showFile, which stores the path
 * and page range and then calls repaintPreview. The check box and the page box lead to
 * repaintPreview as well, so the picture follows from the stored path and those two controls
 * alone. Paths cross to the document code in the local 8-bit encoding.
 */
#include "ui/filepreview.h"

#include <QRegularExpression>

#include <algorithm>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLocale>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "dialogs/filedlg.h"
#include "document/docfile.h"

namespace {

// Side in pixels of the square that the preview is asked to fill; the picture's label is sized
// from it too.
constexpr int kPreviewSide = 200;

// "Label(*.ext)|*.ext|..." into Qt's "Label (*.ext)" entries.
QStringList QtFilters(const char* list) {
    // Labels and patterns alternate, so the loop takes two parts at a time. Skipping empty parts
    // lets the list end in one or two bars, and a last label without a pattern is dropped.
    const QStringList parts = QString::fromUtf8(list).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        // The label shows its own pattern; Qt wants the pattern in the last parentheses.
        const int open = label.lastIndexOf(QLatin1Char('('));
        // A parenthesis at position 0 leaves the label whole, since cutting there would leave an
        // empty name.
        if (open > 0) label = label.left(open).trimmed();
        QString pattern = parts[i + 1];
        if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
        // Extensions in either case.
        if (pattern != QStringLiteral("*")) pattern += QLatin1Char(' ') + pattern.toUpper();
        // "TIFF(*.tif)" with "*.tif" becomes "TIFF (*.tif *.TIF)". AllDrawingsFilter and the
        // default suffix both parse this form, so a change here must be made there too.
        out << label + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

// The list's type and date columns as a Japanese desktop writes them; Qt's own are in
// English whatever the translation ("Folder", "12/15/26 7:05 AM").
class CJapaneseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Other roles, such as icons and alignment, pass through untouched, and so does everything
    // when the source is not a file system model. The index belongs to the proxy, so it must be
    // mapped to the source before the file model is asked about it.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // A folder's size cell stays blank.
        if (index.column() == kSizeColumn) {
            const QFileInfo info = files->fileInfo(mapToSource(index));
            return info.isDir() ? QString() : FileSizeText(info.size());
        }
        if (index.column() == kTypeColumn)
            return FileKindText(files->fileInfo(mapToSource(index)));
        if (index.column() == kDateColumn)
            return FileDateText(files->lastModified(mapToSource(index)));
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

// The folder test comes first, so a folder with a dot in its name is still called a folder. Only
// the part after the last dot counts: "a.tar.gz" gives "GZ ファイル".
QString FileKindText(const QFileInfo& info) {
    if (info.isDir()) return QString::fromUtf8("ファイル フォルダー");
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return QString::fromUtf8("ファイル");
    return suffix.toUpper() + QString::fromUtf8(" ファイル");
}

QString FileSizeText(qint64 bytes) {
    // Whole kilobytes, rounded up: a file of a few bytes is not shown as empty.
    const qint64 kb = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    // 1 byte gives 1024 / 1024 = 1, 1024 bytes still give 1, and 1025 bytes give 2048 / 1024 = 2.
    // The locale groups the digits, as in "999,999 KB".
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(kb) + QStringLiteral(" KB");
}

// Without an AM/PM mark in the format "hh" counts 24 hours. An invalid date gives an empty cell.
QString FileDateText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString();
}

// Call this after DontUseNativeDialog is set: the label and combo looked up by name below are
// widgets of Qt's own dialog. A proxy already in place is kept, and a new one is owned by the
// dialog.
void setJapaneseLabels(QFileDialog* dlg, const QString& accept) {
    // Before anything watches the views: a proxy gives them new selection models.
    if (!dlg->proxyModel()) dlg->setProxyModel(new CJapaneseFileList(dlg));
    dlg->setLabelText(QFileDialog::LookIn, QString::fromUtf8("ファイルの場所:"));
    dlg->setLabelText(QFileDialog::FileName, QString::fromUtf8("ファイル名(&N):"));
    dlg->setLabelText(QFileDialog::FileType, QString::fromUtf8("ファイルの種類(&T):"));
    dlg->setLabelText(QFileDialog::Accept, accept);
    dlg->setLabelText(QFileDialog::Reject, QString::fromUtf8("キャンセル"));
    // The type's label has no partner of its own, so its "&T" would show as typed.
    auto* typeLabel = dlg->findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    auto* typeCombo = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // With a buddy the label turns "&T" into an underlined shortcut that moves the focus to the
    // type list.
    if (typeLabel && typeCombo) typeLabel->setBuddy(typeCombo);
}

// Room for the dialog's own texts: Qt's default leaves the side bar's "コンピュータ", the
// list's columns and the type's patterns cut off in the Japanese font.
void giveRoomToTexts(QFileDialog* dlg) {
    // The side bar must fit its longest entry in its own font, plus the icon and 32 pixels for
    // margins.
    if (auto* side = dlg->findChild<QListView*>(QStringLiteral("sidebar"))) {
        int widest = 0;
        for (int row = 0; row < side->model()->rowCount(); ++row)
            widest = std::max(widest, side->fontMetrics().horizontalAdvance(
                                          side->model()->index(row, 0).data().toString()));
        side->setMinimumWidth(widest + side->iconSize().width() + 32);
    }
    // The type and date columns take their longest texts; the list grows with them.
    if (auto* tree = dlg->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QFontMetrics fm = tree->fontMetrics();
        // Three digits' width is added to each measured text, so that it does not touch the next
        // column.
        const int pad = fm.horizontalAdvance(QLatin1Char('0')) * 3;
        QHeaderView* head = tree->header();
        // Columns are only widened, never narrowed. The sample is 999999 whole kilobytes, a size
        // of six digits with its separator.
        head->resizeSection(kSizeColumn,
                            std::max(head->sectionSize(kSizeColumn),
                                     fm.horizontalAdvance(FileSizeText(999999LL * 1024)) + pad));
        head->resizeSection(kTypeColumn,
                            std::max(head->sectionSize(kTypeColumn),
                                     fm.horizontalAdvance(FileKindText(QFileInfo(QDir::rootPath()))) + pad));
        head->resizeSection(kDateColumn,
                            std::max(head->sectionSize(kDateColumn),
                                     fm.horizontalAdvance(QStringLiteral("0000/00/00 00:00")) + pad));
        // Hidden columns take no room, so they are left out of the sum.
        int columns = 0;
        for (int c = 0; c < head->count(); ++c)
            if (!head->isSectionHidden(c)) columns += head->sectionSize(c);
        // The limit of 900 pixels keeps wide fonts from forcing a huge dialog: columns and frame
        // of 700 give 700, while 980 give 900.
        tree->setMinimumWidth(std::min(columns + tree->frameWidth() * 2, 900));
    }
    // Width and height are compared separately: a hint of 700 x 500 becomes 860 x 500. The hint
    // must be taken last, when the widths above and any added panel count in it.
    dlg->resize(dlg->sizeHint().expandedTo(QSize(860, 460)));
}

// The path goes to the local encoding and back, so characters which that encoding lacks do not
// survive.
QString DialogFolder(const QString& given) {
    return QString::fromLocal8Bit(
        FileDialogFolder(CString(given.toLocal8Bit().constData())).c_str());
}

// An empty list or an empty first path leaves the remembered folder as it was. A relative path is
// made absolute first, so it does not depend on the current directory later.
void RememberChosen(const QStringList& paths) {
    if (!paths.isEmpty() && !paths.front().isEmpty())
        RememberFileFolder(CString(QFileInfo(paths.front()).absoluteFilePath().toLocal8Bit().constData()));
}

// The caller sets file mode and filters beforehand. The order of the three steps matters, because
// the labels and widths are applied to widgets that belong to Qt's own dialog. Cancelling returns
// an empty list and remembers nothing.
QStringList RunJapaneseFileDialog(QFileDialog& dlg, const QString& accept) {
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    setJapaneseLabels(&dlg, accept);
    giveRoomToTexts(&dlg);
    if (dlg.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dlg.selectedFiles();
    RememberChosen(chosen);
    return chosen;
}

namespace {

// The properties panel writes the month first and a 12-hour clock, unlike the list's date column:
// 19:05 shows as "07:05 PM". An invalid time gives an empty text.
QString Stamp(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("MM/dd/yyyy hh:mm AP")) : QString();
}

}  // namespace

QStringList OpenFilterList() { return QtFilters(kOpenFilter); }

// Takes each entry apart again: the text after the last parenthesis, without the closing one, is
// split at spaces. "TIFF (*.tif *.TIF)" yields "*.tif" and "*.TIF". The bare "*" is left out,
// since it would make the entry match every file, and a pattern shared by several types is listed
// once.
QString AllDrawingsFilter() {
    QStringList patterns;
    for (const QString& f : OpenFilterList()) {
        const qsizetype open = f.lastIndexOf(QLatin1Char('('));
        for (const QString& p : f.mid(open + 1).chopped(1).split(QLatin1Char(' ')))
            if (p != QStringLiteral("*") && !patterns.contains(p)) patterns << p;
    }
    return QString::fromUtf8("全ての図面ファイル") + QStringLiteral(" (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The steps depend on each other: the dialog must be Qt's own before its layout and views are
// touched, the proxy must be in place before the selection models are connected, and the width is
// measured once the panel is in.
CPreviewFileDialog::CPreviewFileDialog(QWidget* parent, const QString& directory)
    : QFileDialog(parent, QString::fromUtf8("開く"), directory) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    // Every drawing the program reads first, then each type on its own.
    setNameFilters(QStringList{AllDrawingsFilter()} + OpenFilterList());
    setJapaneseLabels(this, QString::fromUtf8("開く(&O)"));
    // A name typed without an extension takes the chosen type's, for the first eight types
    // (the program's own and the plain raster files).
    const auto suffixFor = [this](const QString& filter) {
        // The suffix starts empty and is set in every case, so choosing a type without one clears
        // the last type's. The entry for all drawings is not in OpenFilterList, so its index is -1
        // and it gives none. For "TIFF (*.tif *.TIF)" the text after "(*." is "tif *.TIF)", cut at
        // the first space or parenthesis to "tif".
        QString suffix;
        const qsizetype index = OpenFilterList().indexOf(filter);
        const qsizetype at = filter.indexOf(QStringLiteral("(*."));
        if (index >= 0 && index < 8 && at >= 0) {
            suffix = filter.mid(at + 3);
            suffix = suffix.left(suffix.indexOf(QRegularExpression(QStringLiteral("[ )]"))));
        }
        setDefaultSuffix(suffix);
    };
    connect(this, &QFileDialog::filterSelected, this, suffixFor);
    // The signal comes only when a filter is picked, so the initial one is handled by hand.
    suffixFor(selectedNameFilter());

    auto* panel = new QWidget(this);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* props = new QGroupBox(QString::fromUtf8("プロパティ"), panel);
    auto* form = new QFormLayout(props);
    // The order is the one in which showFile fills m_info: size, creation, last change, last
    // access.
    static const char* const kLabels[4] = {"サイズ", "作成日時", "更新日時", "アクセス日時"};
    for (int i = 0; i < 4; ++i) {
        m_info[i] = new QLabel(props);
        m_info[i]->setObjectName(QStringLiteral("info%1").arg(i));
        // Room for a full time stamp from the start, so the panel does not change its width when
        // the first file is shown.
        m_info[i]->setMinimumWidth(
            m_info[i]->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00 PM  ")));
        form->addRow(QString::fromUtf8(kLabels[i]), m_info[i]);
    }
    lay->addWidget(props);
    auto* row = new QHBoxLayout;
    m_previewOn = new QCheckBox(QString::fromUtf8("プレビュー(&V)"), panel);
    row->addWidget(m_previewOn);
    row->addStretch(1);
    auto* pageLabel = new QLabel(QString::fromUtf8("ページ(&P)"), panel);
    m_page = new QSpinBox(panel);
    // The box counts pages from 1; a single page is the range until a file is shown.
    m_page->setRange(1, 1);
    pageLabel->setBuddy(m_page);
    row->addWidget(pageLabel);
    row->addWidget(m_page);
    lay->addLayout(row);
    m_picture = new QLabel(panel);
    // 200 + 14 = 214 pixels a side, which leaves 7 around the picture for the frame and a margin.
    m_picture->setFixedSize(kPreviewSide + 14, kPreviewSide + 14);
    m_picture->setFrameShape(QFrame::Panel);
    m_picture->setFrameShadow(QFrame::Sunken);
    m_picture->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_picture, 0, Qt::AlignHCenter);
    lay->addStretch(1);
    // The column count is the index of the first free column, so the panel lands to the right of
    // Qt's widgets and spans all their rows.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);

    connect(this, &QFileDialog::currentChanged, this, &CPreviewFileDialog::showFile);
    // A selection made without moving the current item (typed names, selectFile) counts too.
    for (QAbstractItemView* v : findChildren<QAbstractItemView*>()) {
        if (!v->selectionModel()) continue;
        connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            // One click can raise both this signal and currentChanged. Comparing with m_path
            // avoids reading the same file twice.
            const QStringList files = selectedFiles();
            if (!files.isEmpty() && files.front() != m_path) showFile(files.front());
        });
    }
    connect(m_previewOn, &QCheckBox::toggled, this, [this] { repaintPreview(); });
    connect(m_page, &QSpinBox::valueChanged, this, [this] { repaintPreview(); });
    // Nothing is selected yet: this draws the picture for no file and disables the page box.
    repaintPreview();
    giveRoomToTexts(this);
}

void CPreviewFileDialog::showFile(const QString& path) {
    const QFileInfo info(path);
    // A file that cannot be read clears the picture and keeps the properties shown.
    if (!info.isFile() || !info.isReadable()) {
        // With an empty path repaintPreview asks for the picture of no file.
        m_path.clear();
        repaintPreview();
        return;
    }
    m_path = path;
    m_info[0]->setText(QStringLiteral("%1 bytes").arg(info.size()));
    // Not every file system records a creation time; the time of the last metadata change stands
    // in for it.
    m_info[1]->setText(
        Stamp(info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime()));
    m_info[2]->setText(Stamp(info.lastModified()));
    m_info[3]->setText(Stamp(info.lastRead()));
    const QByteArray local = path.toLocal8Bit();
    // Changing the range or the value would each trigger a repaint, perhaps of a page of the old
    // number in the new file. With the signals blocked, the one call at the end draws page 1.
    const QSignalBlocker block(m_page);
    m_page->setRange(1, PreviewPageCount(local.constData()));
    m_page->setValue(1);
    repaintPreview();
}

void CPreviewFileDialog::setPreviewOn(bool on) { m_previewOn->setChecked(on); }
// Takes a page from 0 where the box counts from 1, so 2 shows as 3. The box clamps a page outside
// its range, and the picture is redrawn only if the value changes.
void CPreviewFileDialog::setPage(int page) { m_page->setValue(page + 1); }
QString CPreviewFileDialog::sizeText() const { return m_info[0]->text(); }

// Reads its whole input from m_path and the two controls, so it can be called after any change to
// them. It also keeps m_image equal to the picture on show, which previewImage hands out.
void CPreviewFileDialog::repaintPreview() {
    // The page can be chosen only while the preview is on and the file has at least two pages.
    m_page->setEnabled(m_previewOn->isChecked() && m_page->maximum() > 1);
    CPreviewImage p;
    const QByteArray local = m_path.toLocal8Bit();
    if (m_previewOn->isChecked() && !m_path.isEmpty())
        MakeFilePreview(local.constData(), m_page->value() - 1, kPreviewSide, kPreviewSide, &p);
    else
        MakeFilePreview(nullptr, 0, kPreviewSide, kPreviewSide, &p);
    // The size comes from the result, not from kPreviewSide. Each pixel gets a full top byte, as
    // Format_RGB32 expects 0xFF there.
    QImage img(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) img.setPixel(x, y, 0xFF000000u | p.At(x, y));
    m_image = img;
    m_picture->setPixmap(QPixmap::fromImage(img));
}

// The constructor has already set labels and widths, so only running the dialog and remembering
// the choice are left.
QStringList RunOpenDialog(QWidget* parent, const QString& directory) {
    CPreviewFileDialog dlg(parent, directory);
    if (dlg.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dlg.selectedFiles();
    RememberChosen(chosen);
    return chosen;
}

std::optional<CSaveAsChoice> RunSaveAsDialog(QWidget* parent, const CSaveAsDialogRequest& request) {
    QFileDialog dlg(parent, QString::fromUtf8("名前を付けて保存"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // The document asks about replacing, once it knows the completed name.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The file mode stays at its default, which accepts a name that does not exist yet.
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    setJapaneseLabels(&dlg, QString::fromUtf8("保存(&S)"));
    const QStringList filters = QtFilters(request.filter ? request.filter : kSaveAsFilter);
    dlg.setNameFilters(filters);
    // The request counts filters from 1: 3 selects filters[2]. 0 or a number past the end leaves
    // the first filter selected.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dlg.selectNameFilter(filters[request.filterIndex - 1]);
    const QString proposed = QString::fromLocal8Bit(request.proposed.c_str());
    const QFileInfo info(proposed);
    // The proposed file's folder; a new drawing's proposal in an unset work folder ("/*.tif")
    // starts where the user last worked instead.
    dlg.setDirectory(DialogFolder(info.absolutePath()));
    // A name such as "*.tif" is a pattern, not a name to offer, so the name field is left alone.
    if (!info.fileName().startsWith(QLatin1Char('*'))) dlg.selectFile(info.fileName());
    giveRoomToTexts(&dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    RememberChosen(dlg.selectedFiles());
    CSaveAsChoice chosen;
    chosen.path = dlg.selectedFiles().front().toLocal8Bit().constData();
    // Back to counting from 1: the third filter has index 2 and gives 3. A filter not found has
    // index -1 and gives 0.
    chosen.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    return chosen;
}
