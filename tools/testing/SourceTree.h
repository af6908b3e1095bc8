#pragma once
// Where a test finds the files kept beside it in the source tree (fixtures, peer configurations):
// VX_SOURCE_DIR when it is set (a tree moved since the build), else the tree the test was built
// from, else, for a program built without it, the tree above the folder it runs in.

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path SourceTree() {
    if (const char* dir = std::getenv("VX_SOURCE_DIR"); dir && *dir)
        return dir;
#ifdef VX_SOURCE_TREE
    return VX_SOURCE_TREE;
#else
    return std::filesystem::current_path().parent_path().parent_path();
#endif
}
