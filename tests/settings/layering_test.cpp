// The settings sit right above the platform layer: the elements, the exchange formats and
// the dialogs all read them, so a settings file that included one of those would tie the
// libraries into a loop again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include "support/sourcepaths.h"

namespace {

TEST(SettingsLayering, IncludesOnlyThePlatformAndItself) {
    const std::filesystem::path dir = std::filesystem::path(vqtest::SourceDir()) / "src/settings";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            // The folder of a quoted include: #include "folder/file.h"
            const auto hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0) continue;
            const auto open = line.find('"', hash);
            const auto slash = line.find('/', open);
            if (open == std::string::npos || slash == std::string::npos) continue;
            const std::string folder = line.substr(open + 1, slash - open - 1);
            EXPECT_TRUE(folder == "platform" || folder == "settings")
                << entry.path().filename().string() << ": " << line;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
