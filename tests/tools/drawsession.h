#pragma once
// Scripted sessions of the drawing tools: a tool started by its command, and inputs at
// exact document points delivered as a click there delivers them (no snapping).
#include "harness.h"

namespace toolharness {

class DrawToolSession : public ToolSession {
protected:
    // The running tool of the command. Scripted inputs draw in the view; a mouse session
    // (scripted false) lets the events give the tool its view.
    VCKOperate* StartTool(int id, bool scripted = true) {
        doc.OnCmdMsg(id, 0);
        Pump();
        VCKOperate* t = mgr->GetCurrentOperation();
        EXPECT_NE(t, nullptr);
        if (t && scripted) t->m_pView = view.get();
        return t;
    }
    void Feed(const CDPoint& p, UINT flags = 0) {
        VCKOperate* t = mgr->GetCurrentOperation();
        t->UpdatePickTolerance(view.get());  // as a tracked click sets it
        t->ToggleRubberBand();
        CDPoint c = p;
        t->OnPoint(flags, 0, 0, &c, &c);
        t->ToggleRubberBand();
        Pump();
    }
    CVecElement* At(int i) { return doc.m_elements.GetAt(i); }
    CVecElement* Last() { return At(doc.m_elements.GetCount() - 1); }
};

}  // namespace toolharness
