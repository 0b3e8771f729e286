// The settings files: the first byte picks the file (0 the values INI with every group of
// keys, the colours and the recent-file list; 1 the paper settings; 2 the font face file);
// the rest is the file. Every loader runs over it, and a saver writes back into it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/appcore.h"
#include "fuzz_common.h"
#include "platform/arrays.h"
#include "platform/msgbox.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static CMessageBoxRecorder boxes;
    static const bool once = [] {
        SetMessageBoxService(&boxes);
        setenv("XDG_CONFIG_HOME", fuzz::ScratchFolder().c_str(), 1);
        InitSettingsPaths(AppSettings());
        // The install's files beside the user's, so that one folder holds every input.
        SetProgramFolder(GetSettingsFolder().c_str());
        return true;
    }();
    (void)once;
    boxes.calls.clear();
    // Each input loads into settings of its own, so that nothing carries over to the next.
    CAppSettings settings = DefaultAppSettings();
    const int which = data[0] % 3;
    const std::string folder = GetSettingsFolder();
    const std::string file = which == 0   ? GetSettingsIniPath()
                             : which == 1 ? folder + "paper.ini"
                                          : GetProgramFolder() + "vdxffnt.ini";
    fuzz::PutFileAt(file, data + 1, size - 1);
    switch (which) {
        case 0: {
            CWindowPlacement wp;
            LoadWindowPos(&wp);
            char font[64];
            LoadFontSetting(settings, font, sizeof font);
            LoadLineWidthSettings(settings);
            LoadDimensionStyle(settings);
            LoadHatchStyle(settings);
            LoadTextConvertSettings(settings);
            LoadColors(settings);
            LoadDefaultSettings(settings);
            LoadConvertSettings(settings);
            LoadParamFileName(settings);
            CString work;
            LoadWorkDirectory(settings, &work);
            LoadPointMode(settings);
            CStringArray stack;
            LoadTextStack(stack);
            POINT pos;
            LoadDialogPos(&pos);
            CRecentFileList recent;
            recent.Load();
            for (int i = 0; i < recent.GetSize(); ++i) (void)recent.MenuText(i);
            // One saver writes what the loaders made of the file (each key written is a
            // whole replacement of the file, flushed to the disk: one group is enough).
            SaveDimensionStyle(settings);
            break;
        }
        case 1:
            LoadPaperSettings(settings);
            SavePaperSettings(settings);
            break;
        default:
            LoadFontFaceFile(settings);
            break;
    }
    return 0;
}
