#pragma once
// Building blocks of the record-operation tests: a one-object database made current,
// and junctions and links wired to each other.
#include <vector>

#include "vectorize/vrtest.h"

class VrDbTest : public VrTest {
protected:
    void SetUp() override {
        VrTest::SetUp();
        db_ = vrCreateVrDatabaseHandle();
        obj_ = V_Create_record(VR_OBJECT);
        vrDbAddObject(obj_, db_);
        V_Set_object_chain(obj_);
        V_Set_current_object(obj_);
    }
    void TearDown() override {
        V_End_scan();
        vrFreeVrDatabase(db_);
        VrTest::TearDown();
    }

public:
    VrRecord* Junction(unsigned type, int x, int y, int width = 10) {
        VrRecord* j = V_Create_record(static_cast<std::uint16_t>(type));
        j->junc.cx = x;
        j->junc.cy = y;
        j->junc.width = static_cast<std::uint16_t>(width);
        V_Link_record(j);
        return j;
    }
    static void AddRef(VrRecord* j, VrRecord* r) {
        if (vrType(j) == VR_NODE) {
            j->junc.refs[j->junc.refs[0] ? 1 : 0] = r;
        } else {
            V_Add_topo_ref(j, r);
        }
    }
    // A link or line from junction a to b, referenced by both unless `line` (lines are
    // not referenced by junctions).
    VrRecord* Link(unsigned type, VrRecord* a, VrRecord* b, bool reference = true) {
        VrRecord* l = V_Create_record(static_cast<std::uint16_t>(type));
        l->link.width = 10;
        l->link.start = a;
        l->link.end = b;
        l->link.x1 = a->junc.cx, l->link.y1 = a->junc.cy;
        l->link.x2 = b->junc.cx, l->link.y2 = b->junc.cy;
        V_Link_record(l);
        if (reference) {
            AddRef(a, l);
            AddRef(b, l);
        }
        return l;
    }
    // A junction's references in order, up to the first empty slot.
    static std::vector<VrRecord*> Refs(VrRecord* j) {
        std::vector<VrRecord*> v;
        for (std::int16_t i = 0; VrRecord* r = V_Get_topo_ref(j, i); ++i) v.push_back(r);
        return v;
    }
    // A link's owners, packed from the first slot.
    static std::vector<VrRecord*> Owners(const VrRecord* l) {
        std::vector<VrRecord*> v;
        for (VrRecord* o : l->link.owners)
            if (o) v.push_back(o);
        return v;
    }
    static void Own(VrRecord* link, VrRecord* line) {
        int i = 0;
        while (link->link.owners[i]) ++i;
        link->link.owners[i] = line;
        link->type |= VR_MARK_OWNED;
    }

protected:
    int Count(unsigned type) const {
        int n = 0;
        for (VrRecord* r = obj_->obj.heads[type]; r; r = r->next) ++n;
        return n;
    }
    VrDatabaseHandle* db_ = nullptr;
    VrObject* obj_ = nullptr;
};
