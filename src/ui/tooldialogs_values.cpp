// The dialog models, shown by the one dialog form or the layer list.
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

#include "dialogs/tooldlgs.h"
#include "platform/msgbox.h"
#include "ui/dialogform.h"
#include "ui/dxffiledlg.h"
#include "ui/filepreview.h"
#include "ui/fontform.h"
#include "ui/layerform.h"
#include "ui/textform.h"
#include "ui/tooldialogs.h"

// Narrows the form's ending code to those the model declares, so that a caller need not expect
// others. kDlgSave counts just when the model has a save.
int CQtToolDialogs::RunForm(CDialogModel& model) {
    // OK, Save and a button's own ending code go through; a closed window is a cancel.
    const int code = RunDialogForm(model, m_parent);
    if (code == IDOK || (code == kDlgSave && model.HasSave())) return code;
    for (const CDlgField& f : model.Fields())
        if (f.kind == CDlgField::Button && f.closeCode == code) return code;
    return IDCANCEL;
}

int CQtToolDialogs::RunLayerSettings(CLayerSettingsModel& model) {
    return RunLayerSettingsForm(model, m_parent);
}

std::optional<CSaveAsChoice> CQtToolDialogs::SaveAs(const CSaveAsDialogRequest& request) {
    return RunSaveAsDialog(m_parent, request);
}

// The path goes to Qt and comes back in the local 8-bit encoding. A cancelled dialog leaves the
// list empty, and the caller gets no value.
std::optional<CString> CQtToolDialogs::ChooseDirectory(const CString& start) {
    QFileDialog dlg(m_parent, QString::fromUtf8("作業ﾃﾞｨﾚｸﾄﾘ"),
                    DialogFolder(QString::fromLocal8Bit(start.c_str())));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    const QStringList dirs = RunJapaneseFileDialog(dlg, QString::fromUtf8("OK"));
    if (dirs.isEmpty() || dirs.front().isEmpty()) return {};
    return CString(dirs.front().toLocal8Bit().constData());
}

std::optional<tagVqDxf> CQtToolDialogs::ChooseDxfFile() { return RunDxfFileDialog(m_parent); }

std::optional<LOGFONT> CQtToolDialogs::ChooseFont(const LOGFONT& now) {
    // The form works on a copy, so the caller's font stays as it was and a cancel returns none.
    LOGFONT font = now;
    if (!RunFontForm(&font, m_parent)) return {};
    return font;
}

int CQtToolDialogs::RunMarkupEditor(CTextMarkupEditor& editor) {
    return RunTextMarkupForm(editor, m_parent);
}

namespace {

// A page number from 1 to `last`, the first page offered; none when cancelled.
std::optional<int> AskPage(QWidget* parent, const char* path, const QString& label, int offered,
                           int last) {
    QInputDialog dlg(parent);
    dlg.setWindowTitle(QString::fromUtf8("ページ指定 - ") +
                       QFileInfo(QString::fromLocal8Bit(path)).fileName());
    dlg.setLabelText(label);
    dlg.setInputMode(QInputDialog::IntInput);
    // The range is set before the value, because the value has to lie within the range in force.
    dlg.setIntRange(1, last);
    dlg.setIntValue(offered);
    dlg.setOkButtonText(QString::fromUtf8("OK"));
    dlg.setCancelButtonText(QString::fromUtf8("キャンセル"));
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.intValue();
}

}  // namespace

// The user counts pages from 1 and the caller from 0: entering 3 returns 2. A cancel returns none,
// which differs from page 0.
std::optional<int> CQtToolDialogs::ChooseOpenPage(const char* path, int pageCount) {
    const std::optional<int> page = AskPage(
        m_parent, path,
        QString::fromUtf8("読み込むページ (1～%1):").arg(pageCount), 1, pageCount);
    if (!page) return {};
    return *page - 1;
}

// Offers the added page first. With 5 pages the box offers 6 and returns 5, one past the last
// existing index; entering 2 returns 1 and means replacing that page.
std::optional<int> CQtToolDialogs::ChooseSavePage(const char* path, int pageCount) {
    // The number after the last page adds the page; any other replaces that page.
    const std::optional<int> page = AskPage(
        m_parent, path,
        QString::fromUtf8("保存するページ (1～%1 は置換、%2 は追加):").arg(pageCount).arg(pageCount + 1),
        pageCount + 1, pageCount + 1);
    if (!page) return {};
    return *page - 1;
}
