/*
 * Shows a font record as lists of faces, styles and sizes, with a sample that follows the
 * selection. The constructor selects the rows that match the model's record, and each later row
 * change calls updateSample. Nothing is written while the user chooses: accept puts the selected
 * rows into the model's record, and RunFontForm hands that record to its caller only after the
 * dialog was accepted. The row number of the style list is itself a code, read the same way in all
 * three places.
 */
#include "ui/fontform.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "platform/cp932.h"

namespace {

// The order carries meaning: row = 2 for bold + 1 for italic. Reordering these breaks the
// constructor, updateSample and accept.
const char* const kStyles[4] = {"標準", "斜体", "太字", "太字 斜体"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The form keeps a reference to the model, so the model must outlive it.
CFontForm::CFontForm(CDlgFont& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(U("フォント"));
    const LOGFONT& lf = model.m_font;
    m_faces = new QListWidget(this);
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isSmoothlyScalable(family)) m_faces->addItem(family);
    // The vertical form of each Japanese face: "@" before the face, as texts name it.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese))
        if (QFontDatabase::isSmoothlyScalable(family)) m_faces->addItem(QLatin1Char('@') + family);
    // The record's face name is converted to UTF-8 before it is compared with Qt's family names;
    // accept converts the other way.
    const QString face = QString::fromUtf8(vq::ToUtf8(lf.lfFaceName).c_str());
    const auto found = m_faces->findItems(face, Qt::MatchExactly);
    // A face that is not in the list selects the first row instead.
    m_faces->setCurrentItem(found.isEmpty() ? m_faces->item(0) : found.first());
    m_styles = new QListWidget(this);
    for (const char* s : kStyles) m_styles->addItem(U(s));
    // Weight 700 with italic gives 2 + 1 = 3, the last row; weight 400 upright gives 0. Any weight
    // below 700 counts as normal.
    m_styles->setCurrentRow((lf.lfWeight >= 700 ? 2 : 0) + (lf.lfItalic ? 1 : 0));
    m_sizes = new QListWidget(this);
    // A negative height counts by its amount, so -12 selects 12, and 0 stands for 10.
    const int height = lf.lfHeight ? static_cast<int>(std::labs(lf.lfHeight)) : 10;
    for (int size : kSizes) {
        m_sizes->addItem(QString::number(size));
        if (size == height) m_sizes->setCurrentRow(m_sizes->count() - 1);
    }
    // No row was selected, so the height is not among the fixed sizes. It is added at the end, so
    // 13 comes after 72, and accepting without a change keeps it.
    if (!m_sizes->currentItem()) {
        m_sizes->addItem(QString::number(height));
        m_sizes->setCurrentRow(m_sizes->count() - 1);
    }
    // A disabled list keeps its selection, and accept still reads it.
    m_faces->setEnabled(model.FaceEnabled());
    m_styles->setEnabled(model.StyleEnabled());
    m_sizes->setEnabled(model.SizeEnabled());

    auto* grid = new QGridLayout;
    auto* faceLabel = new QLabel(U("フォント名(&F):"), this);
    faceLabel->setBuddy(m_faces);
    auto* styleLabel = new QLabel(U("スタイル(&Y):"), this);
    styleLabel->setBuddy(m_styles);
    m_sizeLabel = new QLabel(U("サイズ(&S):"), this);
    m_sizeLabel->setBuddy(m_sizes);
    grid->addWidget(faceLabel, 0, 0);
    grid->addWidget(m_faces, 1, 0);
    grid->addWidget(styleLabel, 0, 1);
    grid->addWidget(m_styles, 1, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // Without a size the two other lists take the whole width.
    if (CDlgFont::SizeShown()) {
        grid->addWidget(m_sizeLabel, 0, 2);
        grid->addWidget(m_sizes, 1, 2);
        grid->setColumnStretch(2, 1);
    } else {
        // Both exist even when not shown, as the accessors hand them out. Outside the grid they
        // would appear in the dialog's top left corner unless hidden.
        m_sizeLabel->hide();
        m_sizes->hide();
    }
    auto* sampleBox = new QGroupBox(U("サンプル"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    m_sample = new QLabel(U("AaBbYyZz あぁアァ亜宇"), sampleBox);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumHeight(fontMetrics().height() * 3);
    sampleLayout->addWidget(m_sample);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(U("了解(&O)"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(U("ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    // The connection goes to this class's accept, so the record is filled before the dialog
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFontForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid, 1);
    top->addWidget(sampleBox);
    top->addWidget(buttons);
    // Connected only now: the selections above were made before m_sample existed, and updateSample
    // needs it. The direct call then draws the first sample.
    for (QListWidget* list : {m_faces, m_styles, m_sizes})
        connect(list, &QListWidget::currentRowChanged, this, [this] { updateSample(); });
    updateSample();
}

void CFontForm::updateSample() {
    QFont f(m_faces->currentItem() ? m_faces->currentItem()->text() : QString());
    const int style = m_styles->currentRow();
    // Rows 2 and 3 are bold, 1 and 3 italic. No selection is row -1, which gives the plain style.
    f.setBold(style >= 2);
    f.setItalic(style == 1 || style == 3);
    if (CDlgFont::SizeShown() && m_sizes->currentItem())
        f.setPointSize(m_sizes->currentItem()->text().toInt());
    m_sample->setFont(f);
}

void CFontForm::accept() {
    LOGFONT& lf = m_model.m_font;
    if (m_faces->currentItem()) {
        const std::string face = vq::FromUtf8(m_faces->currentItem()->text().toStdString()).str();
        // The copy is cut to the size of the record's field and is always terminated.
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
    }
    const int style = m_styles->currentRow();
    // Only 400 and 700 are written, so a weight of 600 comes back as 400.
    lf.lfWeight = style >= 2 ? 700 : 400;
    lf.lfItalic = style == 1 || style == 3 ? 1 : 0;
    // With the fixed height the font keeps its size.
    if (CDlgFont::SizeShown() && m_sizes->currentItem())
        lf.lfHeight = m_sizes->currentItem()->text().toInt();
    // Comes last, because it ends exec, after which RunFontForm reads the record.
    QDialog::accept();
}

// On cancel the caller's record stays as it was. The model is declared before the form, so it is
// destroyed after the form that refers to it.
bool RunFontForm(LOGFONT* font, QWidget* parent) {
    CDlgFont model(*font);
    CFontForm form(model, parent);
    if (form.exec() != QDialog::Accepted) return false;
    *font = model.m_font;
    return true;
}
