/*
 * Keeps a text block as a reference corner, a baseline direction, a width and a line height, and
 * derives its box from them. The line count comes from the stored bytes, so the box grows with the
 * breaks in the string. Transformations change only the stored values, and corners and bounds are
 * worked out anew on request.
 */
#include "elements/text.h"

#include <new>

int CVecText::GetLineCount() const {
    const int n = m_strText.GetLength();
    if (n == 0) return 0;
    const char* s = m_strText.c_str();
    int lines = 1;
    for (int i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (IsCp932LeadByte(b) && i + 1 < n) {
            // A trail byte never starts a code, so walk whole characters.
            if (b == 0xF0 && static_cast<unsigned char>(s[i + 1]) == 0xC5) ++lines;
            i += 2;
            continue;
        }
        if (b == 0x0A) ++lines;
        ++i;
    }
    return lines;
}

// The corners run round the box. At (10, 50) with direction (1, 0), width 30, height 5 and two
// lines they are (10, 50), (40, 50), (40, 40) and (10, 40).
void CVecText::GetCorners(CDPoint out[4]) const {
    const double n = GetLineCount();
    const CDPoint d = m_ptDir;
    const CDPoint q(d.y, -d.x);
    const CDPoint along = d * m_dWidth;
    const CDPoint up = q * (n * m_dHeight);
    out[0] = m_ptPos;
    out[1] = m_ptPos + along;
    out[2] = m_ptPos + along + up;
    out[3] = m_ptPos + up;
}

BOOL CVecText::GetBounds(CDRect* box) const {
    if (!box) return FALSE;
    CDPoint c[4];
    GetCorners(c);
    GetPointsBounds(4, c, box);
    return TRUE;
}

void CVecText::Move(double dx, double dy) { m_ptPos += CDPoint(dx, dy); }

void CVecText::Scale(const CDPoint* centre, double k) {
    // The copy keeps the centre fixed even if the caller passes this text's own position.
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptPos, &m_ptPos);
    m_dWidth *= k;
    m_dHeight *= k;
}

void CVecText::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptPos, &m_ptPos);
    RotateDirection(c, s, &m_ptDir);
}

void CVecText::Mirror(int mode, int w, int h, double x, double y) {
    switch (mode) {
        case kMirrorPageV:
        case kMirrorAtX:
            // The far end of the baseline becomes the new reference corner, and the direction is
            // mirrored and reversed, so the box covers exactly the mirrored area with width and
            // height unchanged.
            m_ptPos += m_ptDir * m_dWidth;
            MirrorPointMode(mode, w, h, x, y, &m_ptPos);
            m_ptDir.y = -m_ptDir.y;
            break;
        case kMirrorPageH:
        case kMirrorAtY:
            m_ptPos += m_ptDir * m_dWidth;
            MirrorPointMode(mode, w, h, x, y, &m_ptPos);
            m_ptDir.x = -m_ptDir.x;
            break;
        default:
            break;
    }
}

void CVecText::FlipY(double y) { Mirror(kMirrorAtY, 0, 0, 0.0, y); }

CVecElement* CVecText::Clone() const {
    try {
        return new CVecText(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
