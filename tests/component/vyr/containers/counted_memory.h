// A fixture whose allocator records every block, and which fails the test when one is not returned.
#pragma once

#include <vyr/allocator.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace vyr {

struct RecordingAllocator final : IAllocator
{
    uint32_t AddRef() noexcept override { return ++references; }
    uint32_t Release() noexcept override { return --references; }
    result_t QueryInterface(iid_t, void**) noexcept override { return errInterfaceNotSupported; }
    void* Realloc(void*, size_t) noexcept override { return nullptr; }

    void* Alloc(size_t size) noexcept override
    {
        requests.push_back(size);
        return refuse ? nullptr : *live.insert(std::malloc(size)).first;
    }

    void Free(void* block) noexcept override
    {
        EXPECT_EQ(live.erase(block), 1U) << "a block of another allocator";
        std::free(block);
    }

    uint32_t references = 0;
    bool refuse = false;
    std::vector<size_t> requests;
    std::set<void*> live;
};

struct CountedMemory : testing::Test
{
    ~CountedMemory() override
    {
        EXPECT_THAT(memory.live, testing::IsEmpty());
        EXPECT_EQ(memory.references, 0U);
    }

    RecordingAllocator memory;
};

} // namespace vyr

#define EXPECT_THROW_TEXT(statement, Exception, text)                                                                  \
    EXPECT_THAT([&] { statement; }, testing::ThrowsMessage<Exception>(testing::StrEq(text)))
