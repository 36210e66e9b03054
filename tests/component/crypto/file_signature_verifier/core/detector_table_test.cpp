// The pass that finds every carrier's signatures at once in covered bytes hands a refusal of the memory for the places
// it finds on to the search, which fails, rather than ending the host.
#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/detector_table.h"

#include <gtest/gtest.h>
#include <vyr/allocator.h>

#include <new>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

struct RefusingAllocator final : vyr::IAllocator
{
    std::uint32_t AddRef() noexcept override { return ++references; }
    std::uint32_t Release() noexcept override { return --references; }
    vyr::result_t QueryInterface(vyr::iid_t, void**) noexcept override { return vyr::errInterfaceNotSupported; }
    void* Alloc(std::size_t) noexcept override { return nullptr; }
    void* Realloc(void*, std::size_t) noexcept override { return nullptr; }
    void Free(void*) noexcept override {}

    std::uint32_t references = 0;
};

TEST(DetectorTable, HandsARefusalOfTheCandidatesMemoryOnToTheSearch)
{
    const DetectorTable& table = DetectorTable::Carriers();
    ASSERT_GT(table.Count(), 0U);
    const vyr::ByteRange magic = table.At(0).magic;
    vyr::Bytes bytes;
    for (int copy = 0; copy < 64; ++copy)
        bytes.insert(bytes.end(), magic.begin(), magic.end());
    vyr::vector_t<SearchRange> ranges(table.Count());
    ranges[0] = {0, bytes.size()};
    RefusingAllocator refusing;
    {
        vyr::vector_t<vyr::vector_t<std::size_t>> candidates;
        for (std::size_t index = 0; index < table.Count(); ++index)
            candidates.emplace_back(vyr::allocator_t<std::size_t>(&refusing));
        EXPECT_THROW(FindCandidates(bytes, table, ranges, 1, candidates), std::bad_alloc);
    }
    EXPECT_EQ(refusing.references, 0U);
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
