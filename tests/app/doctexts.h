#pragma once
// The texts of a drawing listed for the scripts that check a saved drawing: UTF-8, one
// line each, in the order of the element list.
#include <fstream>
#include <string>

#include "document/document.h"
#include "elements/text.h"
#include "platform/cp932.h"

inline void WriteTextList(const CQvelDoc& doc, const std::string& path) {
    std::ofstream list(path, std::ios::binary);
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        const CVecElement* e = doc.m_elements.GetAt(i);
        if (e->GetType() == kVecText)
            list << vq::ToUtf8(static_cast<const CVecText*>(e)->m_strText.str()) << "\n";
    }
}
