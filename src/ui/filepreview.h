#pragma once
// The file dialogs of the program: the open dialog with the file's properties and a
// reduced picture of the selected drawing (any page of a multi-page TIFF), and the
// Save As dialog, whose replacement questions the document asks itself.
#include <QFileDialog>
#include <QImage>
#include <optional>

#include "document/dlgservice.h"

class QCheckBox;
class QDateTime;
class QFileInfo;
class QLabel;
class QSpinBox;

class CPreviewFileDialog : public QFileDialog {
    Q_OBJECT
public:
    CPreviewFileDialog(QWidget* parent, const QString& directory);
    // Shows the properties and, with the preview on, the picture of a file.
    void showFile(const QString& path);
    void setPreviewOn(bool on);
    void setPage(int page);  // from 0
    QImage previewImage() const { return m_image; }
    QString sizeText() const;

private:
    void repaintPreview();

    QString m_path;
    QImage m_image;
    QCheckBox* m_previewOn;
    QSpinBox* m_page;
    QLabel* m_info[4];
    QLabel* m_picture;
};

// The common dialog's own texts, in the program's language, with the accepting button's;
// the file list's type and date columns too.
void setJapaneseLabels(QFileDialog* dlg, const QString& accept);
// The list's columns of the file's size, its type and its last change.
inline constexpr int kSizeColumn = 1;
inline constexpr int kTypeColumn = 2;
inline constexpr int kDateColumn = 3;
// What the type column says of a file ("TIF ファイル", "ファイル フォルダー").
QString FileKindText(const QFileInfo& info);
// A file's size as the size column shows it ("6 KB").
QString FileSizeText(qint64 bytes);
// A date as the date column shows it ("2026/12/15 07:05").
QString FileDateText(const QDateTime& t);
// Widens the side bar and the dialog so their Japanese texts are not cut off.
void giveRoomToTexts(QFileDialog* dlg);
// Runs a plain chooser of the program (no panel of its own) as the open and Save As
// dialogs run: Qt's own dialog rather than the desktop's, with the Japanese texts and
// list and room for them. The chosen paths; none when cancelled.
// Every accepted dialog's choice is remembered as the folder last used (RememberFileFolder).
QStringList RunJapaneseFileDialog(QFileDialog& dlg, const QString& accept);
// Where a file dialog asked to start at `given` (a folder or a file, possibly empty) starts:
// FileDialogFolder in Qt's terms.
QString DialogFolder(const QString& given);
// The first of the chosen paths remembered as the folder last used.
void RememberChosen(const QStringList& paths);
// The open dialog's filter list in Qt's form (17 raster types and all files), in order.
QStringList OpenFilterList();
// One entry for every type of that list, the open dialog's first choice.
QString AllDrawingsFilter();
// Runs the open dialog; the chosen files.
QStringList RunOpenDialog(QWidget* parent, const QString& directory);
// The Save As dialog of the documents: the chosen file and filter.
std::optional<CSaveAsChoice> RunSaveAsDialog(QWidget* parent, const CSaveAsDialogRequest& request);
