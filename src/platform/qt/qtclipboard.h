#pragma once
// The system clipboard through Qt's application clipboard.
#include "platform/clipboard.h"

class CQtClipboard : public CSystemClipboard {
public:
    BOOL SetData(const char* format, const std::vector<unsigned char>& bytes) override;
    BOOL GetData(const char* format, std::vector<unsigned char>* bytes) const override;
    BOOL HasFormat(const char* format) const override;
};
