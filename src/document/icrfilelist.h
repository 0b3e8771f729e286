#pragma once
// The pattern sets of the trainable recogniser that the program has opened: their engine
// handles, the files they came from, whether training was switched on, and the text
// angles handed to the recogniser. The list owns the recogniser its sets live in: every
// call binds it, and so must every run that recognises with the sets (Engine()). The
// application has one list, which every document's recognitions share; at its end every
// set is saved back to its file and closed, so that what was learnt reaches the pattern
// files.
#include <cstdint>
#include <string>

#include "platform/types.h"
#include "raster/reditctx.h"
#include "recognition/icr/icr.h"

class CIcrFileList {
public:
    static constexpr int kMaxSets = 360;
    static constexpr int kMaxAngles = 359;

    CIcrFileList() = default;
    ~CIcrFileList();
    CIcrFileList(const CIcrFileList&) = delete;
    CIcrFileList& operator=(const CIcrFileList&) = delete;

    // Opens "default.icr" of the settings folder, copied there from the program folder
    // when it is missing.
    BOOL LoadDefault();
    // Opens one pattern file; refused files show message kMsgCannotReadIcr.
    BOOL Open(const char* path);
    BOOL OpenIfReadable(const char* path);
    // index < 0: every set.
    void SetTraining(int index, int on);
    BOOL Save(int index);
    // index < 0: saves and closes every set; otherwise closes that set without saving.
    void Close(int index);
    BOOL SetTextAngle(double degrees);
    BOOL RestoreTextAngles();
    BOOL AddTextAngle(double degrees);

    int Count() const { return m_count; }
    int Handle(int index) const { return m_handles[index]; }
    const std::string& Path(int index) const { return m_paths[index]; }
    int Training(int index) const { return m_training[index]; }
    int AngleCount() const { return m_angleCount; }
    std::int16_t Angle(int index) const { return m_angles[index]; }
    IcrEngine& Engine() { return m_engine; }

private:
    BOOL SendAngles(const std::int16_t* angles, int n);

    // The recogniser and the raster edit context its commands go through, bound for the
    // length of each call of the list's.
    struct Bound {
        explicit Bound(CIcrFileList& list) : sets(list.m_engine), commands(list.m_commands) {}
        IcrEngineScope sets;
        RasterEditScope commands;
    };

    // Destroyed last: the destructor still saves and closes the sets in it.
    IcrEngine m_engine;
    // The recogniser's commands touch no image: the list runs them on a context of its
    // own, whichever document is at work.
    RasterEditEngine m_commands;

    int m_count = 0;
    int m_handles[kMaxSets] = {};
    std::string m_paths[kMaxSets];
    int m_training[kMaxSets] = {};
    int m_angleCount = 0;
    std::int16_t m_angles[kMaxAngles] = {};
};

// The application's list, or the one the bound command services hold in its place
// (CCommandUi::icrFileList, set by a CIcrFileListScope).
CIcrFileList& GetIcrFileList();

// A fresh list (with a recogniser of its own) in place of the application's in the
// command services bound when the scope is made, while it lives; the list before comes
// back at its end (tests). Scopes nest.
struct CCommandUi;
class CIcrFileListScope {
public:
    CIcrFileListScope();
    ~CIcrFileListScope();
    CIcrFileListScope(const CIcrFileListScope&) = delete;
    CIcrFileListScope& operator=(const CIcrFileListScope&) = delete;
    CIcrFileList& List() { return m_list; }

private:
    CIcrFileList m_list;
    CCommandUi& m_ui;
    CIcrFileList* m_previous;
};
