#pragma once
// Where a test finds the files kept beside it in the source tree (fixtures, peer configurations):
// VX_SOURCE_DIR when it is set (a tree moved since the build), else the tree the test was built
// from. Every test's code is built with VX_SOURCE_TREE (CMakeLists.txt, vx_test_tree); one built
// without it would give this inline function another body, so it is refused.

#include <cstdlib>
#include <filesystem>

#ifndef VX_SOURCE_TREE
#error "test code that includes SourceTree.h links vx_test_tree"
#endif

inline std::filesystem::path SourceTree() {
    if (const char* dir = std::getenv("VX_SOURCE_DIR"); dir && *dir)
        return dir;
    return VX_SOURCE_TREE;
}
