/*
 * Exercises vector_t through the allocation requests, in bytes, that the fixture's memory records,
 * and through an element type that counts its live objects. The first tests pin down growth, size
 * limits, allocator transfer and the state left by a throwing copy. The last ones check the
 * alignment of WindowBytes and replay random edits against std::vector. Tests that look at
 * memory.requests twice empty it in between with std::exchange, so each expectation sees the
 * requests of its own step.
 */
#include "counted_memory.h"

#include <vyr/string.h>
#include <vyr/vector.h>

#include <random>

namespace vyr {
namespace {

using testing::ElementsAre;
using Vector = CountedMemory;

/// Knows its own address, so that a bytewise move shows, and throws from the copy that finds `copiesLeft` at 0.
struct Tracked
{
    Tracked(int number = 0) : value(number) { ++alive; }
    Tracked(Tracked&& other) noexcept : Tracked(other.value) {}
    // The throw happens while the argument is evaluated, before the delegated constructor runs, so
    // a failed copy never raises `alive`. Starting from -1 the counter moves away from 0, and a
    // throw leaves it at -1 again.
    Tracked(const Tracked& other) : Tracked(copiesLeft-- == 0 ? throw std::runtime_error("copy") : other.value) {}

    Tracked& operator=(const Tracked& other) noexcept
    {
        // `self` is left alone, because assignment changes the value and not the address.
        value = other.value;
        return *this;
    }

    ~Tracked()
    {
        EXPECT_EQ(self, this);
        --alive;
    }

    bool operator==(const Tracked& other) const { return value == other.value; }

    static inline int alive = 0;
    static inline int copiesLeft = -1;
    int value;
    const Tracked* self = this;
};

TEST_F(Vector, GrowsFromItsSizeButConstructsAndReservesExactly)
{
    Bytes pushed(&memory);
    for (uint8_t i = 0; i < 9; ++i)
        pushed.push_back(i);
    // The first push asks for 4, the fifth for 8 and the ninth for 16.
    EXPECT_THAT(std::exchange(memory.requests, {}), ElementsAre(4, 8, 16));

    vector_t<uint32_t> words(&memory);
    words.resize(10);
    words.push_back(1);
    words.reserve(100);
    words.reserve(50);
    words.resize(101);
    // The push onto 10 full elements doubles to 20, or 80 bytes, and reserve(50) asks for nothing.
    // The last resize starts from the size 11, whose double is below 101, so it takes exactly 101
    // elements and not twice the capacity of 100.
    EXPECT_THAT(std::exchange(memory.requests, {}), ElementsAre(40, 80, 400, 404));
    EXPECT_EQ(std::count(words.begin(), words.end(), 0U), 100);

    const Bytes listed({1, 2, 3}, &memory);
    const Bytes ranged(listed.begin(), listed.end(), &memory);
    const Bytes copied = pushed;
    const Bytes empty(0, &memory);
    // A range of three grows as an append does and gets 4, while the copy takes the nine elements
    // in use and not the capacity of 16. The zero count asks for nothing.
    EXPECT_THAT(memory.requests, ElementsAre(3, 4, 9));
    EXPECT_EQ(empty.data(), nullptr);
}

TEST_F(Vector, RefusesHugeCountsAndFailedAllocationsUnchanged)
{
    // Cut to 32 bits this would be 1, a count that would succeed unnoticed.
    constexpr size_t kWrapsIn32Bits = (size_t{1} << 32) + 1;
    Bytes bytes({1, 2}, &memory);
    EXPECT_THROW_TEXT(Bytes(kWrapsIn32Bits, &memory), std::length_error, "construct");
    EXPECT_THROW_TEXT(vector_t<uint32_t>().reserve(0x40000000), std::length_error, "vector::reserve");
    EXPECT_THROW_TEXT(bytes.resize(kWrapsIn32Bits), std::length_error, "vector::append");
    // Two elements are present, so this many more would pass the maximum by one.
    EXPECT_THROW_TEXT(bytes.insert(bytes.begin(), Bytes::max_size() - 1, 0), std::length_error, "vector::insert");
    EXPECT_THAT(memory.requests, ElementsAre(2));

    memory.refuse = true;
    // The block holds exactly its two elements, so the push must ask for a new one.
    EXPECT_THROW(bytes.push_back(3), std::bad_alloc);
    EXPECT_THAT(bytes, ElementsAre(1, 2));
}

TEST_F(Vector, BlocksTravelWithTheirAllocator)
{
    const Bytes hosted({1, 2, 3}, &memory);
    Bytes copy{9};
    copy = hosted;
    EXPECT_EQ(copy.get_allocator().get(), &memory);

    Bytes moved{7, 8};
    moved = std::move(copy);
    EXPECT_EQ(moved, hosted);
    EXPECT_EQ(moved.get_allocator().get(), &memory);
    EXPECT_TRUE(copy.empty());
    // The target's former block of {7, 8} has gone to the source, together with its default
    // allocator.
    EXPECT_EQ(copy.capacity(), 2U);
    EXPECT_FALSE(copy.get_allocator().has_allocator());

    vector_t<Bytes> nested(&memory);
    for (int i = 0; i < 5; ++i)
        nested.push_back(hosted);
    EXPECT_THAT(nested, testing::Each(hosted));
}

TEST_F(Vector, AThrowingElementLeavesItAsItWas)
{
    // With capacity 2 the five elements need a new block; with 10 they are shifted in place. The
    // third copy throws in both cases.
    for (const size_t capacity : {2, 10})
    {
        vector_t<Tracked> elements(&memory, capacity);
        elements.append({1, 2});
        Tracked::copiesLeft = 2;
        EXPECT_THROW(elements.insert(elements.begin() + 1, 3, Tracked(7)), std::runtime_error);
        EXPECT_THAT(elements, ElementsAre(1, 2));
        EXPECT_EQ(elements.capacity(), capacity);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

/// The values that are inserted are the vector's own elements, with and without reallocation.
template <class T>
void CompareWithStandardVector(IAllocator* allocator)
{
    std::minstd_rand random;
    for (int round = 0; round < 200; ++round)
    {
        vector_t<T> ours({1, 2, 3}, allocator);
        std::vector<T> model{1, 2, 3};
        for (int edit = 0; edit < 12; ++edit)
        {
            const size_t from = random() % model.size();
            // The count stays below size - from, so an erase leaves at least one element and the
            // next `% model.size()` never divides by zero.
            const size_t count = random() % (model.size() - from);
            const size_t at = random() % (model.size() + 1);
            // std::vector does not allow a range of its own elements as the source of an insert,
            // so the model gets a copy.
            const std::vector<T> piece(model.begin() + from, model.begin() + from + count);
            switch (random() % 4)
            {
            case 0:
                ours.push_back(ours[from]);
                model.push_back(model[from]);
                break;
            case 1:
                ASSERT_EQ(*ours.insert(ours.begin() + at, ours[from]), model[from]);
                model.insert(model.begin() + at, model[from]);
                break;
            case 2:
                ours.insert(ours.begin() + at, ours.begin() + from, ours.begin() + from + count);
                model.insert(model.begin() + at, piece.begin(), piece.end());
                break;
            default:
                ours.erase(ours.begin() + from, ours.begin() + from + count);
                model.erase(model.begin() + from, model.begin() + from + count);
            }
            ASSERT_TRUE(make_range(ours) == model);
        }
    }
}

TEST(WindowBytes, StartOnACacheLineAtAnySize)
{
    // The heap puts small blocks on any multiple of 16, and large ones 16 bytes past the start of a page.
    for (const size_t size : {size_t{1}, size_t{100}, size_t{64} << 10, size_t{1} << 20})
    {
        WindowBytes window(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(window.data()) % kWindowAlignment, 0U) << size;
        // A larger block may lie at another offset, so the aligned start has to be found afresh.
        window.resize(3 * size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(window.data()) % kWindowAlignment, 0U) << 3 * size;
    }
}

TEST_F(Vector, EditsAgreeWithTheStandardVector)
{
    CompareWithStandardVector<int>(&memory);
    CompareWithStandardVector<Tracked>(&memory);
    EXPECT_EQ(Tracked::alive, 0);
}

} // namespace
} // namespace vyr
