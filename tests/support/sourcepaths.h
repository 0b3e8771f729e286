#pragma once

namespace vqtest {

// This checkout's source folder, and the data folder beside the running test program's
// sources (tests/<folder>/data).
const char* SourceDir();
const char* TestDataDir();

}  // namespace vqtest
