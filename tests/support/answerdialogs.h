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
    void Clear() { *this = CAnswerDialogs(); }

private:
    template <class T>
    static std::optional<T> Answer(const std::function<BOOL(T&)>& answer, T v) {
        if (!answer || !answer(v)) return {};
        return v;
    }
};
