/*
 * Edits paper size, orientation and margins in millimetres or inches while the values stay whole
 * numbers in the dialog's fine units. toShown() and fromShown() convert between the two on the way
 * in and out. The size list and the two side fields follow each other: onPaperChosen() fills the
 * sides from the list, and syncPaper() selects the entry that fits the sides. Both rely on the
 * list order being the paper number.
 */
#include "ui/pagesetupdlg.h"

#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "document/document.h"

namespace {

// The position is the number passed to GetStandardPaperSides(), and the user-defined entry added
// after these must land on kPaperCustom.
const char* const kPaperNames[] = {"A5", "A4", "A3", "A2", "A1", "A0",
                                   "B5", "B4", "B3", "B2", "B1", "B0"};

}  // namespace

CDlgPageNew::CDlgPageNew(const CPageSetupValues& values, QWidget* parent)
    : QDialog(parent), m_values(values) {
    setWindowTitle(QString::fromUtf8("ページレイアウト"));
    const QString unit = values.inch ? QStringLiteral(" inch") : QStringLiteral(" mm");
    const auto spin = [this, &unit](double max) {
        auto* s = new QDoubleSpinBox(this);
        // The decimals match the stored units, thousandths of an inch or hundredths of a
        // millimetre, so one step of the last digit is one unit and nothing is lost in display.
        s->setDecimals(m_values.inch ? 3 : 2);
        s->setRange(0, max);
        s->setSuffix(unit);
        return s;
    };
    // The limits are written in millimetres and scaled for inches, so 5000 becomes about 196.85.
    const double scale = values.inch ? 1.0 / 25.4 : 1.0;

    m_paper = new QComboBox(this);
    for (const char* name : kPaperNames) m_paper->addItem(QString::fromLatin1(name));
    m_paper->addItem(QString::fromUtf8("ユーザー定義"));
    m_width = spin(5000 * scale);
    m_height = spin(5000 * scale);
    m_width->setValue(toShown(values.paperWidth));
    m_height->setValue(toShown(values.paperHeight));
    // Connected only after the list and sides are filled. The first addItem() already changes the
    // current index, which would overwrite the caller's sides, and syncPaper() reads radio buttons
    // and margin fields that do not exist yet.
    connect(m_paper, &QComboBox::currentIndexChanged, this, &CDlgPageNew::onPaperChosen);
    connect(m_width, &QDoubleSpinBox::valueChanged, this, &CDlgPageNew::syncPaper);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, &CDlgPageNew::syncPaper);

    auto* paperBox = new QGroupBox(QString::fromUtf8("用紙サイズ"), this);
    auto* paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QString::fromUtf8("サイズ(&Z):"), m_paper);
    paperForm->addRow(QString::fromUtf8("幅(&W):"), m_width);
    paperForm->addRow(QString::fromUtf8("高さ(&E):"), m_height);

    auto* orientBox = new QGroupBox(QString::fromUtf8("方向"), this);
    auto* orientLayout = new QHBoxLayout(orientBox);
    m_portrait = new QRadioButton(QString::fromUtf8("縦(&O)"), orientBox);
    m_landscape = new QRadioButton(QString::fromUtf8("横(&A)"), orientBox);
    orientLayout->addWidget(m_portrait);
    orientLayout->addWidget(m_landscape);
    (values.orientation == 1 ? m_landscape : m_portrait)->setChecked(true);

    auto* marginBox = new QGroupBox(QString::fromUtf8("マージン"), this);
    auto* marginForm = new QFormLayout(marginBox);
    static const char* const kMarginLabels[4] = {"左(&L):", "上(&T):", "右(&R):", "下(&B):"};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = spin(1000 * scale);
        m_margins[i]->setObjectName(QStringLiteral("margin%1").arg(i));
        m_margins[i]->setValue(toShown(values.margins[i]));
        marginForm->addRow(QString::fromUtf8(kMarginLabels[i]), m_margins[i]);
    }
    m_width->setObjectName(QStringLiteral("paperWidth"));
    m_height->setObjectName(QStringLiteral("paperHeight"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("了解(&O)"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ(&C)"));
    QPushButton* save =
        buttons->addButton(QString::fromUtf8("保存(&S)"), QDialogButtonBox::ApplyRole);
    save->setObjectName(QStringLiteral("save"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with the apply role triggers neither accepted nor rejected, so it closes the dialog
    // itself and exec() returns Save.
    connect(save, &QPushButton::clicked, this, [this] { done(Save); });

    // Selects the starting entry, now that every field values() reads has been made.
    syncPaper();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paperBox);
    layout->addWidget(orientBox);
    layout->addWidget(marginBox);
    layout->addWidget(buttons);
}

// 21000 units show as 210 mm, and 8268 units as 8.268 inch.
double CDlgPageNew::toShown(int units) const {
    return m_values.inch ? units / 1000.0 : units / 100.0;
}

// Rounds instead of cutting off, because decimal fractions are rarely exact in binary: 0.29 * 100
// comes out just below 29 and would otherwise become 28.
int CDlgPageNew::fromShown(double shown) const {
    return static_cast<int>(std::lround(m_values.inch ? shown * 1000.0 : shown * 100.0));
}

// Compares the sides in millimetres, width with the first standard side and height with the
// second, and stops at the first match.
void CDlgPageNew::syncPaper() {
    // The size list names the standard paper the sides match, else the custom entry.
    const CPageSetupMm mm = PageSetupFromDialog(values());
    int paper = kPaperCustom;
    for (int i = 0; i < kPaperCustom && paper == kPaperCustom; ++i) {
        int l = 0, s = 0;
        GetStandardPaperSides(i, &l, &s);
        if (mm.width == l && mm.height == s) paper = i;
    }
    // Without the blocker, selecting the entry would call onPaperChosen(), which would write over
    // the sides the user is typing.
    const QSignalBlocker block(m_paper);
    m_paper->setCurrentIndex(paper);
}

void CDlgPageNew::onPaperChosen(int index) {
    int l = 0, s = 0;
    // An index without standard sides leaves both fields as they are.
    if (!GetStandardPaperSides(index, &l, &s)) return;
    const double scale = m_values.inch ? 1.0 / 25.4 : 1.0;
    // Each setValue() that changes a field runs syncPaper(), so after the width the list may
    // briefly show the user-defined entry. Setting the height brings it to the chosen paper; l and
    // s are already read, so the detour does not affect them.
    m_width->setValue(l * scale);
    m_height->setValue(s * scale);
}

CPageSetupValues CDlgPageNew::values() const {
    // Begins with the values passed in, so fields the dialog does not edit, such as the inch flag,
    // come back unchanged.
    CPageSetupValues v = m_values;
    v.paperWidth = fromShown(m_width->value());
    v.paperHeight = fromShown(m_height->value());
    v.orientation = m_landscape->isChecked() ? 1 : 0;
    for (int i = 0; i < 4; ++i) v.margins[i] = fromShown(m_margins[i]->value());
    return v;
}
