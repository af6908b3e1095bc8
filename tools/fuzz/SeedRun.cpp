// A fuzz target's entry point built with the normal compiler and fed each seed of its corpus, the
// way the fuzzer starts: its start-up once, then the empty input, then every seed in one process.
// So a target that dies at start or on a seed fails in every test run, not only when someone fuzzes.
// Each seed's name goes to the error output before it runs, so a crash names the seed that caused it.

#include "tools/testing/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if !defined(VX_FUZZ_CORPUS) || !defined(VX_FUZZ_TARGET)
#error "built by vx_add_fuzz_targets, which names the target and its corpus"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Only the targets that have start-up define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<char> ReadSeed(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs one input from a buffer of exactly its size (as the fuzzer does, so that the address
// sanitizer sees a read past its end) and answers why it failed, or nothing.
std::string RunInput(const std::string& name, const std::vector<char>& bytes) {
    std::fprintf(stderr, "seed %s\n", name.c_str());
    std::fflush(stderr);
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    try {
        const int result = LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        if (result != 0 && result != -1) return "returned " + std::to_string(result);
    } catch (const std::exception& e) {
        return std::string("let an exception out: ") + e.what();
    } catch (...) {
        return "let an exception out";
    }
    return {};
}

// Named after the fuzz program: FuzzSeeds.<library>_<name>_fuzz.
TEST(FuzzSeeds, VX_FUZZ_TARGET) {
    if (LLVMFuzzerInitialize) {
        std::string program = "fuzz";
        char* args[] = {program.data(), nullptr};
        int argc = 1;
        char** argv = args;
        ASSERT_EQ(LLVMFuzzerInitialize(&argc, &argv), 0);
    }
    const std::filesystem::path corpus = SourceTree() / VX_FUZZ_CORPUS;
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << corpus;

    const std::string empty = RunInput("(empty input)", {});
    EXPECT_EQ(empty, "") << "the empty input";
    for (const auto& seed : seeds) {
        const std::string failure = RunInput(seed.filename().string(), ReadSeed(seed));
        EXPECT_EQ(failure, "") << "seed " << seed;
    }
}

} // namespace
