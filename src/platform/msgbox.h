#pragma once
// Message boxes: the system asks through one replaceable service, so the Qt application
// shows real boxes and tests install a recorder that answers from a script.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// Buttons, icons and default button of the flags, and the answers, with their Windows values.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_TYPEMASK = 0x00F;
inline constexpr UINT MB_ICONMASK = 0x0F0;
inline constexpr UINT MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    UINT id = 0;          // string-table id, 0 for a literal text
    std::string text;     // UTF-8
    std::string caption;  // UTF-8; empty: the application's title
    UINT flags = MB_OK;
};

class CMessageBoxService {
public:
    virtual ~CMessageBoxService() = default;
    // Shows the box and returns the button pressed (IDOK, IDYES, ...).
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// The answer of the default button of flags (MB_DEFBUTTONn of the flags' button set).
int DefaultAnswer(UINT flags);
// The buttons of a flags' button set, in order (e.g. IDYES, IDNO, IDCANCEL).
std::vector<int> ButtonsOf(UINT flags);

// Installs a service (not owned) and returns the previous one; nullptr puts back the
// built-in service, which writes the text to stderr and answers with the default button.
CMessageBoxService* SetMessageBoxService(CMessageBoxService* service);
CMessageBoxService& GetMessageBoxService();

// The message of a string-table id. An id the table does not hold shows its number.
int MessageBoxId(UINT id, UINT flags = MB_OK);
// A literal text, in UTF-8 (a literal in our sources) or CP932 (a CString).
int MessageBoxUtf8(std::string_view text, UINT flags = MB_OK, std::string_view caption = {});
int MessageBoxCp932(const CString& text, UINT flags = MB_OK);
// The framework's shapes.
inline int AfxMessageBox(UINT id, UINT flags = MB_OK) { return MessageBoxId(id, flags); }
inline int AfxMessageBox(const CString& text, UINT flags = MB_OK) {
    return MessageBoxCp932(text, flags);
}

// Records every request and answers from a script; an empty script answers with the
// default button (or with fallback when that is not 0).
class CMessageBoxRecorder : public CMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override;
    std::vector<MessageBoxRequest> calls;
    std::deque<int> answers;
    int fallback = 0;
};

// Installs a service for the life of the object and restores the previous one.
class CScopedMessageBoxService {
public:
    explicit CScopedMessageBoxService(CMessageBoxService* service)
        : m_prev(SetMessageBoxService(service)) {}
    ~CScopedMessageBoxService() { SetMessageBoxService(m_prev); }
    CScopedMessageBoxService(const CScopedMessageBoxService&) = delete;
    CScopedMessageBoxService& operator=(const CScopedMessageBoxService&) = delete;

private:
    CMessageBoxService* m_prev;
};
