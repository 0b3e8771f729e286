#pragma once
// Splitting a path into its folder, file name and extension. The folder separator is '/';
// names that may come from files written on the other platform (parameter files, DXF image
// references) pass kAnySeparator so that '\' separates too.
#include <string>
#include <string_view>

inline constexpr const char* kSlashSeparator = "/";
inline constexpr const char* kAnySeparator = "/\\";

// Where the file name starts: after the last separator, or 0.
std::size_t PathNameStart(std::string_view path, const char* separators = kSlashSeparator);
// Where the file name's extension starts (its last '.'), or npos when the name has none.
// Dots in folder names do not count.
std::size_t PathExtensionStart(std::string_view path, const char* separators = kSlashSeparator);

// The folder part without its last separator: empty when the path has none, "/" for a file
// at the root.
std::string PathFolder(std::string_view path, const char* separators = kSlashSeparator);
// The file name and extension after the last separator.
std::string PathFileName(std::string_view path, const char* separators = kSlashSeparator);
// The extension with its dot, empty when the name has none.
std::string PathExtension(std::string_view path, const char* separators = kSlashSeparator);
// The path without the file name's extension.
std::string PathWithoutExtension(std::string_view path, const char* separators = kSlashSeparator);
