#pragma once
// The system clipboard as the document sees it: byte blocks under a format name (a MIME
// type), shared with other programs and other instances. The Qt application lends the real
// one to the document commands (CCommandUi); without it only the program's internal
// clipboard exists.
#include <vector>

#include "platform/types.h"

class CSystemClipboard {
public:
    virtual ~CSystemClipboard() = default;
    // Replaces the clipboard's contents with one block of the format.
    virtual BOOL SetData(const char* format, const std::vector<unsigned char>& bytes) = 0;
    // The block of the format; FALSE when the clipboard holds none.
    virtual BOOL GetData(const char* format, std::vector<unsigned char>* bytes) const = 0;
    virtual BOOL HasFormat(const char* format) const = 0;
};
