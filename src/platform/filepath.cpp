/*
 * Cuts a path by offsets: the last separator bounds the folder and name, and the last dot after it
 * bounds the extension.
 */
#include "platform/filepath.h"

std::size_t PathNameStart(std::string_view path, const char* separators) {
    const auto slash = path.find_last_of(separators);
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t PathExtensionStart(std::string_view path, const char* separators) {
    const std::size_t start = PathNameStart(path, separators);
    const auto dot = path.rfind('.');
    // In "a.b/c" the dot is at 1 but the name starts at 4, so there is no extension; ".rc" is all
    // extension.
    return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

std::string PathFolder(std::string_view path, const char* separators) {
    const auto slash = path.find_last_of(separators);
    if (slash == std::string_view::npos) return std::string();
    // The root keeps its separator.
    return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

std::string PathFileName(std::string_view path, const char* separators) {
    // A path ending in a separator makes the start equal the size, which substr accepts, giving an
    // empty name.
    return std::string(path.substr(PathNameStart(path, separators)));
}

std::string PathExtension(std::string_view path, const char* separators) {
    const auto dot = PathExtensionStart(path, separators);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string PathWithoutExtension(std::string_view path, const char* separators) {
    const auto dot = PathExtensionStart(path, separators);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}
