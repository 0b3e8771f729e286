/*
 * Builds the dialog for customising the tool bars and works directly on the live bars through
 * CMainFrameBars. The tree picks a category, showCategory fills the preview with its buttons, and
 * the bars report back through the onSelected and askBarName hooks. Changes show on the bars at
 * once; apply stores them, and cancel loads the stored layout again. The bars are in customising
 * mode from the constructor to the destructor, so they must outlive the page.
 */
#include "app/toolbarpage.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/toolbars.h"
#include "dialogs/dlgmodel.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "ui/dialogform.h"
#include "view/frame.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
// Buttons in one row of the preview: what its frame holds at the page's size.
constexpr int kPreviewRow = 10;
QString U(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// ﾂｰﾙﾊﾞｰ名を入力してください: the name of a new bar.
class CDlgToolbarName : public CDialogModel {
public:
    // The text field is bound to m_name by address, so the model has to live until its form has
    // closed and the name has been read.
    explicit CDlgToolbarName(const std::string& proposed) : m_name(vq::FromUtf8(proposed)) {
        AddText(3556, "ﾂｰﾙﾊﾞｰ名(&T)：", &m_name);
    }
    std::string Title() const override { return "ﾂｰﾙﾊﾞｰ名を入力してください"; }
    bool HasSave() const override { return false; }
    // Nothing to do on closing: the caller checks the result code and reads m_name itself.
    void Finish(int /*code*/) override {}
    CString m_name;
};

}  // namespace

CToolbarPage::CToolbarPage(CMainFrameBars* bars, QWidget* parent) : QDialog(parent), m_bars(bars) {
    setWindowTitle(U("ｶｽﾀﾏｲｽﾞ"));
    setObjectName(QStringLiteral("toolbarPage"));
    auto* page = new QWidget(this);
    m_tree = new QTreeWidget(page);
    m_tree->setHeaderHidden(true);
    m_tree->setObjectName(QStringLiteral("categories"));
    auto* treeLabel = new QLabel(U("分類(&C)："), page);
    treeLabel->setBuddy(m_tree);

    auto* buttonsBox = new QGroupBox(U("ﾎﾞﾀﾝ"), page);
    auto* buttonsLayout = new QVBoxLayout(buttonsBox);
    m_preview = new QWidget(buttonsBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    auto* rows = new QVBoxLayout(m_preview);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    buttonsLayout->addWidget(m_preview);
    buttonsLayout->addStretch(1);
    auto* hint = new QLabel(U("分類を選択し、ﾎﾞﾀﾝをｸﾘｯｸすると、ﾎﾞﾀﾝの説明が表示されます。"
                              "ﾎﾞﾀﾝをﾄﾞﾗｯｸﾞして、ﾂｰﾙﾊﾞｰに追加できます。"),
                            page);
    hint->setWordWrap(true);
    auto* descBox = new QGroupBox(U("説明"), page);
    auto* descLayout = new QVBoxLayout(descBox);
    m_description = new QLabel(descBox);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(fontMetrics().height() * 2);
    descLayout->addWidget(m_description);
    m_large = new QCheckBox(U("大きいボタン(&B)"), page);
    // Starts from the layout in use, so the box agrees with the bars when the page opens.
    m_large->setChecked(bars->Layout().m_bLarge);
    auto* resetButton = new QPushButton(U("ﾘｾｯﾄ(&R)"), page);
    // Otherwise the button would become the dialog's default while it has the focus, and Enter
    // would reset the bars instead of accepting.
    resetButton->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(treeLabel);
    left->addWidget(m_tree, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(buttonsBox, 1);
    right->addWidget(hint);
    right->addWidget(descBox);
    auto* row = new QHBoxLayout;
    row->addWidget(m_large);
    row->addStretch(1);
    row->addWidget(resetButton);
    right->addLayout(row);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->addLayout(left, 2);
    pageLayout->addLayout(right, 3);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, U("ﾂｰﾙﾊﾞｰ"));
    auto* box = new QDialogButtonBox(this);
    box->addButton(U("了解(&O)"), QDialogButtonBox::AcceptRole)->setDefault(true);
    box->addButton(U("ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    QPushButton* applyButton = box->addButton(U("適用(&A)"), QDialogButtonBox::ApplyRole);
    auto* top = new QVBoxLayout(this);
    top->addWidget(tabs, 1);
    top->addWidget(box);

    connect(box, &QDialogButtonBox::accepted, this, &CToolbarPage::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CToolbarPage::reject);
    connect(applyButton, &QPushButton::clicked, this, &CToolbarPage::apply);
    connect(resetButton, &QPushButton::clicked, this, &CToolbarPage::reset);
    // Listens to clicks, not to every change of state, so setting the box from code would not lay
    // the bars out again. The new size shows immediately but is stored only by apply.
    connect(m_large, &QCheckBox::clicked, this, [this](bool on) {
        m_bars->Layout().m_bLarge = on;
        m_bars->ApplyLayout();
    });
    // Connected before fillTree runs, because its selection of the first item is what fills the
    // preview for the first time. The item is null when the tree has no current one, as after a
    // clear.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) showCategory(item->data(0, Qt::UserRole).toInt());
    });

    m_bars->onSelected = [this](const CzqButton& b) {
        m_description->setText(U(ButtonDescription(b)));
    };
    m_bars->askBarName = [this](const std::string& proposed) -> std::string {
        CDlgToolbarName dlg(proposed);
        // An empty name is the answer for anything but OK, so the asking side cannot tell a
        // cancelled form from a name left empty.
        if (RunDialogForm(dlg, this) != IDOK) return {};
        return vq::ToUtf8(dlg.m_name.str());
    };
    // The bars get the preview widget first; fillTree then leads through showCategory to
    // SetPreviewButtons.
    m_bars->SetCustomizing(true, m_preview);
    fillTree();
    resize(640, 420);
}

CToolbarPage::~CToolbarPage() {
    // Runs while m_preview still exists, since child widgets are destroyed after this body. Both
    // hooks capture this page and would dangle if they stayed set.
    m_bars->SetCustomizing(false);
    m_bars->onSelected = nullptr;
    m_bars->askBarName = nullptr;
}

void CToolbarPage::fillTree() {
    m_tree->clear();
    // Replaced before an item is selected, because showCategory looks its index up in this list.
    m_categories = ToolbarCategories();
    std::vector<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        const CToolbarCategory& c = m_categories[i];
        // A negative parent makes a top-level item. Otherwise the parent is an index into the
        // items made so far, so a category has to come after its parent in the list.
        QTreeWidgetItem* item =
            c.parent < 0 ? new QTreeWidgetItem(m_tree)
                         : new QTreeWidgetItem(items[static_cast<std::size_t>(c.parent)]);
        item->setText(0, U(c.name));
        // The tree item carries the category's index, which the selection handler hands to
        // showCategory.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items.push_back(item);
    }
    m_tree->expandAll();
    // Selecting the first item fires currentItemChanged, which shows its buttons.
    if (!items.empty()) m_tree->setCurrentItem(items.front());
}

// Finds a row by the name showCategory gave it, counted from 0; null when the category has fewer
// rows.
QToolBar* CToolbarPage::previewRow(int n) const {
    return m_preview->findChild<QToolBar*>(QStringLiteral("previewRow%1").arg(n));
}

void CToolbarPage::showCategory(int category) {
    for (QToolBar* row : m_preview->findChildren<QToolBar*>()) {
        // deleteLater keeps the old row alive until control returns to the event loop. Without its
        // name previewRow cannot find it in place of the new row, and hiding it frees its space in
        // the layout now.
        row->setObjectName(QString());
        row->hide();
        row->deleteLater();
    }
    if (category < 0 || category >= static_cast<int>(m_categories.size())) return;
    const CToolbarCategory& c = m_categories[static_cast<std::size_t>(category)];
    // Holds just the buttons that pass the filter below, in the order they appear, so positions in
    // the preview match this list and not c.buttons.
    std::vector<CzqButton> shown;
    QToolBar* row = nullptr;
    for (const CzqButton& b : c.buttons) {
        // The boxes stay on their bars; the preview shows commands and groups.
        if (ButtonControlKind(b.data) != 0 || b.command == 0) continue;
        // A new row before a button that would pass the right edge.
        if (!row || static_cast<int>(row->actions().size()) == kPreviewRow) {
            row = new QToolBar(m_preview);
            // Rows start when shown holds 0, 10, 20 and so on. With 23 buttons this gives
            // previewRow0 to previewRow2, the last holding three.
            row->setObjectName(QStringLiteral("previewRow%1").arg(shown.size() / kPreviewRow));
            row->setMovable(false);
            row->setIconSize(QSize(16, 16));
            // The index in shown of the row's first button: the fourth button of the second row is
            // 10 + 3 = 13.
            row->setProperty("vqPreviewStart", static_cast<int>(shown.size()));
            m_preview->layout()->addWidget(row);
        }
        QString text = FindCommand(b.command) ? U(CommandShortName(b.command)) : QString();
        // A command that is not in the table, or has no short name, is shown by its number so that
        // its button is never without text.
        if (text.isEmpty()) text = QString::number(b.command);
        QAction* a = row->addAction(ToolbarCommandIcon(b.command, text), text);
        a->setToolTip(U(ButtonDescription(b)));
        shown.push_back(b);
    }
    // Handed over after the loop, when the list is complete and lines up with the rows just built.
    m_bars->SetPreviewButtons(shown);
    // The text described a button of the category shown before.
    m_description->clear();
}

// Stores what the bars already show, both the layout and the bar state. The page stays open, and a
// later cancel goes back to the layout stored here.
void CToolbarPage::apply() {
    m_bars->Layout().Save();
    m_bars->SaveBarState();
}

void CToolbarPage::cancel() {
    // Back to what was kept: the layout of the last Apply (or of the start).
    m_bars->Layout().Load();
    m_bars->ApplyLayout();
}

void CToolbarPage::reset() {
    // The button size is carried over the reset, so the check box, which is not touched here,
    // still matches the bars.
    const bool large = m_bars->Layout().m_bLarge;
    m_bars->Layout().Reset();
    m_bars->Layout().m_bLarge = large;
    m_bars->ApplyLayout();
    // Asks for the categories again after the reset and returns the selection to the first one.
    fillTree();
}

void CToolbarPage::accept() {
    // Stored before the dialog closes, so whoever is told of the result finds the settings
    // written.
    apply();
    QDialog::accept();
}

// Escape and closing the window also end up here through QDialog, so they restore the bars just as
// the cancel button does.
void CToolbarPage::reject() {
    cancel();
    QDialog::reject();
}
