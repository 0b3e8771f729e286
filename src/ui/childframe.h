#pragma once
// CChildFrame: the MDI child window around one view of one document. It owns the
// document (one view per document) and shows its title with the modified mark.
#include <memory>

#include <QMdiSubWindow>

#include "document/document.h"

class CViewWidget;
class CQvelView;

// The document as the windows see it: its view updates reach the views' windows.
class CViewedDoc : public CQvelDoc {
public:
    void UpdateAllViews() override;
    void SendViewsReset() override;
    void SetModifiedFlag(int state = 1) override;
    // Called when the modified state or the title may have changed.
    std::function<void()> onStateChanged;
};

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // Takes the opened document.
    explicit CChildFrame(std::unique_ptr<CViewedDoc> doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CViewedDoc* document() const { return m_doc.get(); }
    CViewWidget* viewWidget() const { return m_widget; }
    CQvelView* view() const;
    // The title: the document's file name, with "*" while it is modified.
    QString documentTitle() const;
    void refreshTitle();

signals:
    void stateChanged();
    // Sent as the window goes away, while it is still whole.
    void closing(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<CViewedDoc> m_doc;
    CViewWidget* m_widget;
};

class CDialogService;

// Opens a file into a new document; null (after the reader's message) when it cannot.
std::unique_ptr<CViewedDoc> OpenDocumentFile(const QString& path, CDialogService* dialogs);
