/*
 * Asks for the resolution, paper and orientation of a new drawing and hands them back as one set
 * of values. Run() builds the dialog from the caller's values, waits for it to close and copies
 * the result back only on acceptance. The constructor turns stored sides into the width and height
 * of the page as it lies, and values() turns them back. accept() passes the same values() through
 * the margin check, so what is checked is what Run() returns.
 */
#include "ui/newdocdlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/appcore.h"
#include "platform/msgbox.h"

namespace {

// The position in this list is the paper number: it serves as the button's id and comes back as
// the paper value, so A5 is 0 and B4 is 7. The order must match the document's numbering.
const char* const kPaperNames[kPaperCustom] = {"A5", "A4", "A3", "A2", "A1", "A0",
                                               "B5", "B4", "B3", "B2", "B1", "B0"};

}  // namespace

CDlgNewDocument::CDlgNewDocument(const CNewDocumentValues& values, QWidget* parent)
    : QDialog(parent), m_values(values) {
    setWindowTitle(QString::fromUtf8("新規作成"));
    m_dpi = new QDoubleSpinBox(this);
    m_dpi->setObjectName(QStringLiteral("dpi"));
    // The spin box clamps what it is given, so a resolution of 2400 would open as 2000 and be
    // returned as such.
    m_dpi->setRange(30, 2000);
    m_dpi->setDecimals(1);
    m_dpi->setValue(values.dpi);
    auto* dpiRow = new QHBoxLayout;
    dpiRow->addWidget(new QLabel(QString::fromUtf8("解像度(DPI) = "), this));
    dpiRow->addWidget(m_dpi, 1);

    auto* paperBox = new QGroupBox(QString::fromUtf8("用紙サイズ"), this);
    auto* grid = new QGridLayout(paperBox);
    m_paper = new QButtonGroup(this);
    for (int i = 0; i < kPaperCustom; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(kPaperNames[i]), paperBox);
        m_paper->addButton(r, i);
        // Six papers to a row put the A sizes above the B sizes; B4, number 7, goes to row 1,
        // column 1.
        grid->addWidget(r, i / 6, i % 6);
    }
    auto* custom = new QRadioButton(QString::fromUtf8("任意(mm)"), paperBox);
    m_paper->addButton(custom, kPaperCustom);
    // The custom sides as the page lies: width x height.
    int w = 0, h = 0;
    // A copy is switched to custom paper so that the fields show the custom sides even when a
    // standard paper is selected. The caller's choice in values stays as it was for the selection
    // below.
    CNewDocumentValues asCustom = values;
    asCustom.paper = kPaperCustom;
    NewDocumentPage(asCustom, &w, &h);
    m_width = new QSpinBox(paperBox);
    m_height = new QSpinBox(paperBox);
    m_width->setObjectName(QStringLiteral("customWidth"));
    m_height->setObjectName(QStringLiteral("customHeight"));
    // The range has to be set before the values, because a new spin box stops at 99 and would cut
    // a side of 210 down to that.
    for (QSpinBox* s : {m_width, m_height}) s->setRange(1, 100000);
    m_width->setValue(w);
    m_height->setValue(h);
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(custom);
    customRow->addWidget(m_width, 1);
    customRow->addWidget(new QLabel(QString::fromUtf8("×"), paperBox));
    customRow->addWidget(m_height, 1);
    grid->addLayout(customRow, 2, 0, 1, 6);
    // A paper number outside the list selects 4, which is A1, so one button is always checked and
    // checkedId() has a valid answer.
    if (QAbstractButton* b =
            m_paper->button(values.paper >= 0 && values.paper <= kPaperCustom ? values.paper : 4))
        b->setChecked(true);
    connect(m_paper, &QButtonGroup::idClicked, this, &CDlgNewDocument::enableCustom);

    auto* orientBox = new QGroupBox(QString::fromUtf8("方向"), this);
    auto* orientRow = new QHBoxLayout(orientBox);
    m_orientation = new QButtonGroup(this);
    auto* portrait = new QRadioButton(QString::fromUtf8("縦"), orientBox);
    auto* landscape = new QRadioButton(QString::fromUtf8("横"), orientBox);
    m_orientation->addButton(portrait, 0);
    m_orientation->addButton(landscape, 1);
    orientRow->addWidget(portrait);
    orientRow->addWidget(landscape);
    (values.orientation == 0 ? portrait : landscape)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("了解(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ(&C)"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgNewDocument::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dpiRow);
    layout->addWidget(paperBox);
    layout->addWidget(orientBox);
    layout->addWidget(buttons);
    // idClicked reports clicks only, not the setChecked() above, so the starting state of the two
    // fields is set by hand.
    enableCustom();
}

void CDlgNewDocument::enableCustom() {
    const bool custom = m_paper->checkedId() == kPaperCustom;
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
}

// Starts from the caller's values, so whatever the dialog does not show, such as the margins,
// passes through unchanged. The custom sides are swapped for portrait: a page 297 wide and 420
// high gives customWidth 420 and customHeight 297, the same pair as a landscape page of 420 x 297.
CNewDocumentValues CDlgNewDocument::values() const {
    CNewDocumentValues v = m_values;
    v.dpi = m_dpi->value();
    v.paper = m_paper->checkedId();
    v.orientation = m_orientation->checkedId();
    // Back from the page as it lies to the sides as the document keeps them.
    v.customWidth = v.orientation == 1 ? m_width->value() : m_height->value();
    v.customHeight = v.orientation == 1 ? m_height->value() : m_width->value();
    return v;
}

void CDlgNewDocument::accept() {
    // Zero means the margins fit; another value is the number of the message to show. Returning
    // without QDialog::accept() keeps the dialog open with its entries.
    if (const UINT message = CheckNewDocumentMargins(values())) {
        MessageBoxId(message, MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

// On cancel the caller's values are left untouched.
BOOL CDlgNewDocument::Run(CNewDocumentValues& values, QWidget* parent) {
    CDlgNewDocument dlg(values, parent);
    if (dlg.exec() != QDialog::Accepted) return FALSE;
    values = dlg.values();
    return TRUE;
}
