// The replaced allocation functions on Windows: aligned blocks go back to the
// heap they came from, and running out of memory ends the process with the
// one line on stderr and abort's exit code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

// More than any heap can give, but a valid size for every form.
constexpr std::size_t kTooLarge = std::size_t{1} << 62;

// Keeps the compiler from proving a block unused and dropping its allocation.
void* volatile sink = nullptr;

std::string failure_line(std::size_t size) {
    return "^memory allocation of " + std::to_string(size) + " bytes failed\n$";
}

TEST(AllocationFailure, AlignedBlocksAreAlignedAndReleasedByTheirOwnFree) {
    for (const std::size_t alignment : {16u, 64u, 4096u, 65536u}) {
        SCOPED_TRACE(alignment);
        for (int round = 0; round < 64; ++round) {
            void* block = ::operator new (alignment * 3 + 1, std::align_val_t{alignment});
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
            std::memset(block, 0xA5, alignment * 3 + 1);
            sink = block;
            ::operator delete (block, std::align_val_t{alignment});
            void* array = ::operator new[](alignment, std::align_val_t{alignment}, std::nothrow);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(array) % alignment, 0u);
            ::operator delete[](array, alignment, std::align_val_t{alignment});
        }
    }
    struct alignas(256) Wide {
        unsigned char bytes[256];
    };
    auto* wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 256, 0u);
    delete[] wide;
}

TEST(AllocationFailure, ZeroBytesGetADistinctBlock) {
    void* first = ::operator new(0);
    void* second = ::operator new(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    ::operator delete(first);
    ::operator delete(second);
}

using AllocationFailureDeathTest = ::testing::Test;

TEST_F(AllocationFailureDeathTest, EveryFormEndsTheProcessWithTheSizeOnStderr) {
    struct Form {
        const char* name;
        void* (*allocate)(std::size_t);
    };
    const Form forms[] = {
        {"new", [](std::size_t size) { return ::operator new(size); }},
        {"new[]", [](std::size_t size) { return ::operator new[](size); }},
        {"nothrow new", [](std::size_t size) { return ::operator new(size, std::nothrow); }},
        {"nothrow new[]", [](std::size_t size) { return ::operator new[](size, std::nothrow); }},
        {"aligned new", [](std::size_t size) { return ::operator new (size, std::align_val_t{64}); }},
        {"aligned new[]", [](std::size_t size) { return ::operator new[](size, std::align_val_t{4096}); }},
        {"aligned nothrow new",
         [](std::size_t size) { return ::operator new (size, std::align_val_t{32}, std::nothrow); }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        EXPECT_EXIT(sink = form.allocate(kTooLarge), ::testing::ExitedWithCode(3), failure_line(kTooLarge));
        EXPECT_EXIT(sink = form.allocate(kTooLarge + 12345), ::testing::ExitedWithCode(3),
                    failure_line(kTooLarge + 12345));
    }
}

}  // namespace
