/*
 * Turns a message, given by string id or as text, into the number of the button that answers it.
 * The free functions fill a MessageBoxRequest and pass it to the service in g_boxes, which the
 * whole process shares; with none installed, the text goes to standard error and the default
 * button is the answer. The recorder is a service that keeps the requests and plays back prepared
 * answers.
 */
#include "platform/msgbox.h"

#include <cstdio>

#include "platform/cp932.h"
#include "platform/strings.h"

namespace {

class CStderrMessageBox : public CMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "[message %u] %s\n", request.id, request.text.c_str());
        return DefaultAnswer(request.flags);
    }
};

// Where the process's message boxes go: the one service the application (or a test)
// installed, else the standard error. Boxes are the process's own, as its one screen is;
// a document's work that must catch its boxes installs a service for the length of it.
struct MessageBoxRoute {
    CStderrMessageBox standardError;
    // Not owned: whoever installs a service must keep it alive until another one, or null, takes
    // its place.
    CMessageBoxService* service = nullptr;
};
MessageBoxRoute g_boxes;

int Ask(MessageBoxRequest request) { return GetMessageBoxService().Show(request); }

}  // namespace

// The list is never empty, since unlisted types give a lone OK; DefaultAnswer needs this for
// front().
std::vector<int> ButtonsOf(UINT flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

int DefaultAnswer(UINT flags) {
    std::vector<int> buttons = ButtonsOf(flags);
    // The default button is stored as a number from bit 8 up: MB_YESNO with MB_DEFBUTTON2 (0x100)
    // gives index 1, IDNO. An index beyond the list falls back to the first button.
    size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

// Returns the previous service so that the caller can put it back; null restores standard error.
CMessageBoxService* SetMessageBoxService(CMessageBoxService* service) {
    CMessageBoxService* prev = g_boxes.service;
    g_boxes.service = service;
    return prev;
}

CMessageBoxService& GetMessageBoxService() {
    return g_boxes.service ? *g_boxes.service : g_boxes.standardError;
}

int MessageBoxId(UINT id, UINT flags) {
    MessageBoxRequest r;
    r.id = id;
    r.flags = flags;
    std::string_view text = LoadStringId(id);
    // An id without text shows its number instead of an empty box.
    r.text = text.empty() ? std::to_string(id) : std::string(text);
    return Ask(std::move(r));
}

int MessageBoxUtf8(std::string_view text, UINT flags, std::string_view caption) {
    MessageBoxRequest r;
    r.text = std::string(text);
    r.caption = std::string(caption);
    r.flags = flags;
    return Ask(std::move(r));
}

int MessageBoxCp932(const CString& text, UINT flags) {
    return MessageBoxUtf8(vq::ToUtf8(text.str()), flags);
}

int CMessageBoxRecorder::Show(const MessageBoxRequest& request) {
    calls.push_back(request);
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // A fallback of 0 means the request's own default button.
    return fallback ? fallback : DefaultAnswer(request.flags);
}
