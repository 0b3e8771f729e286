/*
 * Opens, trains, saves and closes the recogniser's pattern sets by sending REDIT_TEXT_ICR commands
 * to the raster editor. Handles, paths and training flags sit in parallel arrays whose first
 * m_count entries are in use, so an index names the same set in each. Methods that send commands
 * first make a Bound, which binds the list's own recogniser and edit context until they return.
 * Text angles are collected separately and sent as one array.
 */
#include "document/icrfilelist.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "document/convdriver.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "raster/redit.h"
#include "settings/settings.h"

namespace {

// Load codes of a set the program refuses.
constexpr int kRefusedLoad = 0x10 | 0x20 | 0x40;

// Adds a half and cuts the fraction, so 44.6 becomes 45 and 44.4 becomes 44.
std::int16_t roundAngle(double degrees) {
    return static_cast<std::int16_t>(static_cast<int>(degrees + 0.5));
}

}  // namespace

CIcrFileList::~CIcrFileList() { Close(-1); }

CIcrFileList& GetIcrFileList() {
    if (CIcrFileList* bound = CommandUi().icrFileList) return *bound;
    static CIcrFileList list;
    return list;
}

// m_list is declared first and so is complete before its address is put into the command services.
CIcrFileListScope::CIcrFileListScope()
    : m_ui(CommandUi()), m_previous(std::exchange(m_ui.icrFileList, &m_list)) {}
CIcrFileListScope::~CIcrFileListScope() { m_ui.icrFileList = m_previous; }

BOOL CIcrFileList::LoadDefault() {
    const std::string target = GetSettingsFolder() + "default.icr";
    std::error_code ec;
    if (!std::filesystem::exists(target, ec)) {
        const std::string source = GetProgramFolder() + "default.icr";
        // With the error code argument a failed copy does not throw; Open then meets the missing
        // file and tells the user.
        std::filesystem::copy_file(source, target,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return Open(target.c_str());
}

BOOL CIcrFileList::Open(const char* path) {
    const Bound bound(*this);
    char buffer[260] = {};
    // At most 259 bytes fit, because the zeroed buffer must keep its last byte as the terminator.
    const std::size_t len = path ? std::strlen(path) : 0;
    // A path the engine's buffer cannot hold, or a list without room, is refused like a
    // file the engine cannot read.
    if (len < sizeof buffer && m_count < kMaxSets) {
        std::memcpy(buffer, path, len);
        reditIcrOpen h{1, buffer, -1, 0, 0};
        if (RasterEdit(REDIT_TEXT_ICR_OPEN, &h) == 0) {
            if ((h.loadCode & kRefusedLoad) == 0) {
                m_handles[m_count] = h.fileID;
                m_paths[m_count] = path;
                m_training[m_count] = 0;
                ++m_count;
                return TRUE;
            }
            // The engine did open this set and gave it a handle, so it has to be closed although
            // the list never takes it.
            reditIcrClose c{h.fileID};
            RasterEditIgnoringStatus(REDIT_TEXT_ICR_CLOSE, &c);  // refused anyway
        }
    }
    AfxMessageBox(kMsgCannotReadIcr, MB_ICONEXCLAMATION);
    return FALSE;
}

// Unlike Open, returns FALSE without a message when the file is missing or unreadable.
BOOL CIcrFileList::OpenIfReadable(const char* path) {
    if (!path || access(path, R_OK) != 0) return FALSE;
    std::ifstream f(path, std::ios::binary);
    if (!f) return FALSE;
    return Open(path);
}

void CIcrFileList::SetTraining(int index, int on) {
    const Bound bound(*this);
    for (int i = 0; i < m_count; ++i) {
        if (index >= 0 && i != index) continue;
        reditIcrTrain h{m_handles[i], on};
        if (RasterEdit(REDIT_TEXT_ICR_TRAIN, &h) == 0) m_training[i] = 1;
    }
}

BOOL CIcrFileList::Save(int index) {
    const Bound bound(*this);
    if (index < 0 || index >= m_count) return FALSE;
    // The command takes a writable pointer, so it gets a copy of the stored path.
    std::string path = m_paths[index];
    reditIcrSave h{path.data(), m_handles[index], 0};
    return RasterEdit(REDIT_TEXT_ICR_SAVE, &h) == 0;
}

void CIcrFileList::Close(int index) {
    const Bound bound(*this);
    if (index < 0) {
        for (int i = 0; i < m_count; ++i) {
            Save(i);
            reditIcrClose h{m_handles[i]};
            RasterEditIgnoringStatus(REDIT_TEXT_ICR_CLOSE, &h);  // the list lets it go either way
            m_paths[i].clear();
        }
        m_count = 0;
        return;
    }
    if (index >= m_count) return;
    reditIcrClose h{m_handles[index]};
    RasterEditIgnoringStatus(REDIT_TEXT_ICR_CLOSE, &h);  // the list lets it go either way
    // Later sets move down one place: closing index 1 of 4 turns 2 and 3 into 1 and 2, so indexes
    // kept by callers shift.
    for (int i = index; i + 1 < m_count; ++i) {
        m_handles[i] = m_handles[i + 1];
        m_paths[i] = std::move(m_paths[i + 1]);
        m_training[i] = m_training[i + 1];
    }
    --m_count;
    m_paths[m_count].clear();
}

BOOL CIcrFileList::SendAngles(const std::int16_t* angles, int n) {
    const Bound bound(*this);
    reditIcrInit h{const_cast<std::int16_t*>(angles), n};
    return RasterEdit(REDIT_TEXT_ICR_INIT, &h) == 0;
}

// Sends this one angle without storing it, so RestoreTextAngles can send the collected ones again
// afterwards.
BOOL CIcrFileList::SetTextAngle(double degrees) {
    const std::int16_t a = roundAngle(degrees);
    return SendAngles(&a, 1);
}

BOOL CIcrFileList::RestoreTextAngles() { return SendAngles(m_angles, m_angleCount); }

BOOL CIcrFileList::AddTextAngle(double degrees) {
    if (m_angleCount >= kMaxAngles) return FALSE;
    const std::int16_t a = roundAngle(degrees);
    // Compared after rounding: 45.2 following 44.6 finds 45 already there and sends nothing.
    for (int i = 0; i < m_angleCount; ++i)
        if (m_angles[i] == a) return TRUE;
    m_angles[m_angleCount++] = a;
    return RestoreTextAngles();
}
