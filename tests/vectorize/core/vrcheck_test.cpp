/*
 * Damages small record databases on purpose and compares what the consistency checks print and
 * return with the text expected. A test builds records with the fixture's helpers, breaks one
 * relation and calls Run, which captures standard output and tests the result: 1 when nothing is
 * wrong, 0 after a finding. Messages contain record addresses, so Msg formats the expected lines
 * from the live records. The last tests cover the check through a database handle, the reference
 * lookup and the dump files.
 */
#include <cstdio>
#include <functional>

#include "vectorize/core/vrdebug.h"
#include "vectorize/vrdb_util.h"

namespace {

class Checker : public VrDbTest {
protected:
    // Runs the checks (enabled) and returns what they printed.
    std::string Run(int level, int expected) {
        // Setting an error junction is what turns the checks on; without one they return 1 and
        // print nothing, as the first test relies on.
        DBG_Set_error_junction(obj_);
        testing::internal::CaptureStdout();
        const int result = DBG_Check_database(level);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, expected) << out;
        return out;
    }
    // Covers formats with one address or two: an argument the format does not use is ignored by
    // snprintf.
    static std::string Msg(const char* format, const void* a, const void* b = nullptr) {
        char buf[200];
        std::snprintf(buf, sizeof buf, format, (unsigned long)(std::uintptr_t)a,
                      (unsigned long)(std::uintptr_t)b);
        return buf;
    }
};

TEST_F(Checker, DisabledChecksReadNothing) {
    VrRecord* blob = Junction(VR_BLOB, 1, 1);
    blob->junc.refCount = 12;  // would be reported when checked
    testing::internal::CaptureStdout();
    EXPECT_EQ(DBG_Check_database(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    blob->junc.refCount = 0;
}

TEST_F(Checker, ConsistentDatabaseAndEmptyHandleReportNothing) {
    VrRecord* a = Junction(VR_BLOB, 1, 1);
    VrRecord* b = Junction(VR_NODE, 5, 1);
    VrRecord* c = Junction(VR_BLOB, 9, 1);
    Link(VR_LINK, a, b);
    Link(VR_LINK_ARC, b, c);
    Link(VR_LINK, c, c);  // a loop, referenced twice
    EXPECT_EQ(Run(1, 1), "");

    VrDatabaseHandle* empty = vrCreateVrDatabaseHandle();
    EXPECT_EQ(DBG_vr_data_consistent("x.cpp", 1, empty), 1);
    vrFreeVrDatabase(empty);
}

TEST_F(Checker, BlobReferenceBlocksMustMatchTheCount) {
    VrRecord* far = Junction(VR_BLOB, 50, 50);
    VrRecord* blob = Junction(VR_BLOB, 1, 1);
    VrRecord* links[12];
    // Twelve references need a continuation block while eleven do not, so the two halves of the
    // test work on either side of that limit.
    for (auto& l : links) l = Link(VR_LINK, blob, far);
    // Twelve references with the continuation block taken away.
    VrContinueBlock* block = blob->junc.cont;
    blob->junc.cont = nullptr;
    std::string out = Run(1, 0);
    EXPECT_NE(out.find(Msg("DBG: blob 0x%lx has insufficient continue records\n", blob)),
              std::string::npos)
        << out;
    blob->junc.cont = block;

    // A surplus block after removing references down to eleven.
    V_Remove_topo_references(blob, links[11]);
    V_Remove_topo_references(far, links[11]);
    // The link is taken off both junctions before it is deleted, so neither is left pointing at a
    // deleted record.
    V_Delete_record(links[11]);
    V_Expand_blob_record(blob);
    out = Run(1, 0);
    EXPECT_NE(out.find(Msg("DBG: blob 0x%lx has too many continue records 0x%lx\n", blob,
                           blob->junc.cont)),
              std::string::npos)
        << out;
}

TEST_F(Checker, LoopReferencedThreeTimesIsTooManyOnlyAtLowLevels) {
    VrRecord* blob = Junction(VR_BLOB, 1, 1);
    VrRecord* loop = Link(VR_LINK, blob, blob);
    // Linking a junction to itself already stored two references; this adds the third.
    V_Add_topo_ref(blob, loop);
    EXPECT_EQ(Run(1, 0),
              Msg("DBG: junction 0x%lx points to link 0x%lx too many times\n", blob, loop));
    EXPECT_EQ(Run(350, 1), "");
    // Referenced once only is never enough for a loop.
    V_Remove_topo_references(blob, loop);
    // The removal above took out all the references to the loop, so this leaves exactly one, where
    // a loop needs two.
    V_Add_topo_ref(blob, loop);
    EXPECT_EQ(Run(350, 0),
              Msg("DBG: junction 0x%lx does not point to link 0x%lx enough times\n", blob, loop));
}

// Junction processing merges the two junctions a link of no length would join; one left
// behind is reported once junctions are processed, not before.
TEST_F(Checker, LinkOfNoLengthBetweenTwoJunctionsAfterJunctionProcessing) {
    VrRecord* a = Junction(VR_BLOB, 5, 5);
    VrRecord* b = Junction(VR_BLOB, 5, 5);
    VrRecord* far = Junction(VR_BLOB, 40, 5);
    // The three links form a triangle. Only this one has no length, since a and b share (5, 5);
    // level 350 still accepts it and 351 does not.
    VrRecord* l = Link(VR_LINK, a, b);
    Link(VR_LINK, b, far);
    Link(VR_LINK, far, a);
    EXPECT_EQ(Run(350, 1), "");
    EXPECT_EQ(Run(351, 0), "DBG: link " + Msg("0x%lx", l) + " of no length joins junctions " +
                               Msg("0x%lx and 0x%lx\n", a, b));
}

TEST_F(Checker, NarrowLinkIsReportedByTheLinkAndTheLineChecks) {
    VrRecord* a = Junction(VR_BLOB, 1, 1);
    VrRecord* b = Junction(VR_BLOB, 5, 1);
    VrRecord* l = Link(VR_LINK, a, b);
    l->link.width = 8;
    // Msg prints its arguments as addresses, so the width is passed as a pointer and comes out as
    // 0x8.
    const std::string once = Msg("DBG: record 0x%lx has invalid width 0x%lx\n", l, (void*)8);
    // Each junction's reference check reports it twice (link checks, then line checks);
    // the junction group reports, so the later groups do not run.
    const std::string out = Run(1, 0);
    EXPECT_EQ(out, once + once + once + once);
}

TEST_F(Checker, FindingsNameTheRecordsInvolved) {
    struct Case {
        const char* what;
        std::function<std::string(Checker&)> build;
    };
    const Case cases[] = {
        {"null reference",
         [](Checker& t) {
             VrRecord* n = t.Junction(VR_NODE, 1, 1);
             VrRecord* b = t.Junction(VR_BLOB, 3, 1);
             VrRecord* l = t.Link(VR_LINK, n, b);
             // The number in the message is the zero-based index into refs, so refs[1] is reported
             // as #1.
             n->junc.refs[1] = nullptr;
             (void)l;
             char buf[120];
             std::snprintf(buf, sizeof buf, "DBG: junction 0x%lx points to null link #%d\n",
                           (unsigned long)(std::uintptr_t)n, 1);
             return std::string(buf);
         }},
        {"link not pointing back",
         [](Checker& t) {
             VrRecord* a = t.Junction(VR_BLOB, 1, 1);
             VrRecord* b = t.Junction(VR_BLOB, 3, 1);
             VrRecord* c = t.Junction(VR_BLOB, 5, 1);
             VrRecord* l = t.Link(VR_LINK, a, b);
             // The link's ends are a and b, so c now refers to a link that does not name it. The
             // next case is the reverse: the link names b, which has lost its reference.
             V_Add_topo_ref(c, l);
             return Msg("DBG: link 0x%lx does not point back to junction 0x%lx\n", l, c);
         }},
        {"junction not pointing back",
         [](Checker& t) {
             VrRecord* a = t.Junction(VR_BLOB, 1, 1);
             VrRecord* b = t.Junction(VR_BLOB, 3, 1);
             VrRecord* l = t.Link(VR_LINK, a, b);
             V_Remove_topo_references(b, l);
             return Msg("DBG: junction 0x%lx does not point back to link 0x%lx\n", b, l);
         }},
        {"owner of wrong type",
         [](Checker& t) {
             VrRecord* a = t.Junction(VR_BLOB, 1, 1);
             VrRecord* b = t.Junction(VR_BLOB, 3, 1);
             VrRecord* l = t.Link(VR_LINK, a, b);
             VrRecord* other = t.Link(VR_LINK, a, b);
             Own(l, other);
             return Msg("DBG: line 0x%lx has owner 0x%lx of wrong type\n", l, other);
         }},
        {"broken list",
         [](Checker& t) {
             VrRecord* a = t.Junction(VR_BLOB, 1, 1);
             VrRecord* b = t.Junction(VR_BLOB, 3, 1);
             b->prev = nullptr;  // b is the head, a follows it
             // The finding expected is for a, which follows b and so should have b as prev.
             a->prev = nullptr;
             return Msg("DBG: element 0x%lx does not point to previous element 0x%lx\n", a, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = c.build(*this);
        const std::string out = Run(1, 0);
        // One fault can cause further findings, so the expected line is searched for within the
        // output.
        EXPECT_NE(out.find(expected), std::string::npos) << out;
        // Start the next case from an empty object.
        for (VrRecord*& head : obj_->obj.heads) {
            // Walks by next alone, since the last case damages prev, and reads it before the
            // record is freed. head is a reference, so clearing it empties the object's own list.
            for (VrRecord* r = head; r;) {
                VrRecord* next = r->next;
                V_Free_record(r);
                r = next;
            }
            head = nullptr;
        }
    }
}

TEST_F(Checker, DataConsistentRestoresTheContextAndLogsAWarning) {
    VrRecord* a = Junction(VR_BLOB, 1, 1);
    a->junc.width = 2;
    // With no chain and no current object set, the call has to find its data through the handle,
    // then leave both as they were.
    V_Set_object_chain(nullptr);
    V_Set_current_object(nullptr);
    DBG_Set_error_junction(a);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DBG_vr_data_consistent("caller.cpp", 77, db_), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(V_Get_current_object(), nullptr);
    EXPECT_EQ(V_Get_root_object()->next, nullptr);
    const std::string log = LogText();
    EXPECT_NE(log.find("Error found in call to DBG_vr_data_consistent"), std::string::npos) << log;
    EXPECT_NE(log.find("caller.cpp"), std::string::npos) << log;
    EXPECT_NE(log.find("77"), std::string::npos) << log;
}

TEST_F(Checker, GetTopoRefRefusesOtherTypes) {
    VrRecord* a = Junction(VR_BLOB, 1, 1);
    VrRecord* b = Junction(VR_BLOB, 3, 1);
    VrRecord* l = Link(VR_LINK, a, b);
    EXPECT_EQ(DBG_Get_topo_ref(a, 0), l);
    EXPECT_THROW(DBG_Get_topo_ref(l, 0), VrAbort);
    EXPECT_NE(LogText().find("Error: DBG_Get_topo_ref(): default case : Internal Error 57"),
              std::string::npos);
}

TEST_F(Checker, DumpWritesBothFilesWithTheAreaHeader) {
    Junction(VR_BLOB, 1, 1);
    // The dump files go to the current directory, so the test switches to its own. It switches
    // back before the assertion, which could otherwise return early and leave later tests in the
    // wrong place.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    DBG_Set_dump_area(0x123, 0x45);
    const int written = DBG_Dump_records();
    std::filesystem::current_path(cwd);
    ASSERT_EQ(written, 1);
    std::ifstream two(dir_ / "dump2.va");
    std::stringstream ss;
    ss << two.rdbuf();
    // The area values are printed as six hex digits: 0x123 becomes 0x000123.
    EXPECT_EQ(ss.str(), "0x00000000:  0x000123 0x000045\n\n\n");
    std::ifstream one(dir_ / "dump.va");
    std::stringstream s1;
    s1 << one.rdbuf();
    EXPECT_NE(s1.str().find("0x00000000 "), std::string::npos);
}

}  // namespace
