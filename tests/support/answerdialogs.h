/*
 * Stands in for the user at the document's dialogs: a test assigns a callable per dialog, and the
 * matching override runs it on a copy of the values the document passed in. An accepted copy goes
 * back as the result; an empty optional means cancel. Answers stay set until replaced or cleared,
 * so one serves repeated dialogs.
 */
#pragma once
// The dialog service of tests that answer the document's value dialogs: each answer
// edits the values shown and returns TRUE for OK; a dialog without an answer is
// cancelled.
#include <functional>
#include <optional>

#include "document/dlgservice.h"

class CAnswerDialogs : public CDialogService {
public:
    std::function<BOOL(int* lineType, int* widthClass)> lineType;
    std::function<BOOL(CResizeAllValues&)> resizeAll;
    std::function<BOOL(CArrayCopyValues&)> arrayCopy;
    std::function<BOOL(CQvelDoc::CCenterValue&)> centerValue;
    std::function<BOOL(CNewDocumentValues&)> newDocument;
    std::function<BOOL(const CSaveAsDialogRequest&, CString* path, int* filterIndex)> saveAs;
    std::function<bool(const CString& start, CString* chosen)> chooseDirectory;
    std::function<bool(LOGFONT* font)> chooseFont;
    // A page index from 0, -1 for none (the save page: pageCount adds it).
    std::function<int(const char* path, int pageCount)> openPage;
    std::function<int(const char* path, int pageCount)> savePage;

    // `now` is a by-value copy, so edits made before a FALSE answer are dropped with it.
    std::optional<CLineTypeChoice> LineType(CLineTypeChoice now) override {
        if (!lineType || !lineType(&now.lineType, &now.widthClass)) return {};
        return now;
    }
    std::optional<CResizeAllValues> ResizeAll(const CResizeAllValues& v) override {
        return Answer(resizeAll, v);
    }
    std::optional<CArrayCopyValues> ArrayCopy(const CArrayCopyValues& v) override {
        return Answer(arrayCopy, v);
    }
    std::optional<CQvelDoc::CCenterValue> CenterValue(const CQvelDoc::CCenterValue& v) override {
        return Answer(centerValue, v);
    }
    std::optional<CNewDocumentValues> NewDocument(const CNewDocumentValues& v) override {
        return Answer(newDocument, v);
    }
    std::optional<CSaveAsChoice> SaveAs(const CSaveAsDialogRequest& request) override {
        CSaveAsChoice chosen;
        // Starts from the requested filter, so an answer that fills in only the path keeps it.
        chosen.filterIndex = request.filterIndex;
        if (!saveAs || !saveAs(request, &chosen.path, &chosen.filterIndex)) return {};
        return chosen;
    }
    std::optional<CString> ChooseDirectory(const CString& start) override {
        CString chosen;
        if (!chooseDirectory || !chooseDirectory(start, &chosen)) return {};
        return chosen;
    }
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override {
        LOGFONT font = now;
        if (!chooseFont || !chooseFont(&font)) return {};
        return font;
    }
    std::optional<int> ChooseOpenPage(const char* path, int pageCount) override {
        if (!openPage) return {};
        const int page = openPage(path, pageCount);
        // Any negative index cancels, not just -1; there is no upper check against pageCount.
        return page < 0 ? std::nullopt : std::optional<int>(page);
    }
    std::optional<int> ChooseSavePage(const char* path, int pageCount) override {
        // Unlike the other dialogs, an unset answer here defers to the base class instead of
        // cancelling. With pageCount 3, an answer of 3 passes through unchanged and means a new
        // page.
        if (!savePage) return CDialogService::ChooseSavePage(path, pageCount);
        const int page = savePage(path, pageCount);
        return page < 0 ? std::nullopt : std::optional<int>(page);
    }
    // Assigning a fresh object empties every callable at once, including any added later.
    void Clear() { *this = CAnswerDialogs(); }

private:
    // Tests the callable before calling it, since an empty std::function throws when called. T is
    // deduced from both arguments, so the answer and the values must agree on the type.
    template <class T>
    static std::optional<T> Answer(const std::function<BOOL(T&)>& answer, T v) {
        if (!answer || !answer(v)) return {};
        return v;
    }
};
