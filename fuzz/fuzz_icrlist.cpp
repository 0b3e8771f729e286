// The recognition pattern-file list: the input is opened as a pattern set through the list
// (the raster engine's recognition calls), trained, given text angles, saved and closed.
#include <cstdint>
#include <string>

#include "document/icrfilelist.h"
#include "fuzz_common.h"
#include "platform/msgbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CMessageBoxRecorder boxes;
    static const bool once = [] {
        SetMessageBoxService(&boxes);
        return true;
    }();
    (void)once;
    boxes.calls.clear();
    const std::string path = fuzz::PutFile("list.icr", data, size);
    {
        CIcrFileList list;
        if (list.OpenIfReadable(path.c_str())) {
            list.SetTraining(0, 1);
            list.AddTextAngle(90.0);
            list.SetTextAngle(-45.5);
            list.RestoreTextAngles();
            list.Save(0);
            list.Close(0);
        }
    }  // the list's recogniser goes with it
    return 0;
}
