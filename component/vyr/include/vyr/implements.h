// Writing and creating reference-counted objects.
//
//     class ClockImpl : public vyr::Implements<IClock, IClockSettings> { ... };
//     vyr::intrusive_ptr<IClock> clock = vyr::MakeObject<ClockImpl>(tracer);
//
// An implementation class writes only its interfaces' own operations and is not `final`: MakeObject completes it
// with the reference count and the interface map. Neither exists while its constructor or destructor runs, so a
// class that hands out `this` at birth does so in `vyr::result_t FinalConstruct()`, which MakeObject calls.
#pragma once

#include <vyr/allocator.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/object_holders.h>

#include <atomic>

namespace vyr {

/// Counts the live objects of the module, which may be unloaded only when there is none.
class ModuleObjectCounter
{
public:
    ModuleObjectCounter(const ModuleObjectCounter&) = delete;
    ModuleObjectCounter& operator=(const ModuleObjectCounter&) = delete;

    /// Each is one atomic step, and gives the count that it made.
    static std::uint32_t Increment() noexcept;
    static std::uint32_t Decrement() noexcept;
    /// Read with acquire ordering, so it sees every object that was made or ended before.
    static std::uint32_t Count() noexcept;

protected:
    ModuleObjectCounter() noexcept { Increment(); }
    ~ModuleObjectCounter() { Decrement(); }
};

namespace detail {

template <class I>
struct AlreadyInherited
{};

/// An interface that another one of the list extends is answered, but not inherited a second time.
template <class I, class... All>
using InheritedInterface =
    std::conditional_t<((std::is_base_of_v<I, All> && !std::is_same_v<I, All>) || ...), AlreadyInherited<I>, I>;

template <class... First, class... Second>
InterfaceList<First..., Second...> JoinLists(InterfaceList<First...>, InterfaceList<Second...>);

} // namespace detail

/// The base of a class that answers the listed interfaces; the first one also stands for IObject.
template <class... Interfaces>
class Implements : public detail::InheritedInterface<Interfaces, Interfaces...>..., public detail::ObjectBase
{
public:
    using InterfaceMap = InterfaceList<Interfaces...>;

    /// A class sets this when a query for an unknown id shall store null rather than leave the pointer alone.
    static constexpr bool kFailedQueryStoresNull = false;

    // One declaration for all the interfaces, so that an intrusive_ptr can hold the class itself.
    std::uint32_t AddRef() noexcept override = 0;
    std::uint32_t Release() noexcept override = 0;
    result_t QueryInterface(iid_t iid, void** out) noexcept override = 0;

protected:
    Implements() = default;
    /// For an object whose containers take the host's allocator rather than the process heap.
    explicit Implements(allocator_t<std::byte> allocator) noexcept : ObjectBase(std::move(allocator)) {}
    ~Implements() = default;
};

/// The base of a class that adds interfaces to those of the implementation class `Base`.
template <class Base, class... Interfaces>
class Extends : public Base, public detail::InheritedInterface<Interfaces, Interfaces...>...
{
public:
    using InterfaceMap = decltype(detail::JoinLists(typename Base::InterfaceMap{}, InterfaceList<Interfaces...>{}));

    using Base::Base;

    std::uint32_t AddRef() noexcept override = 0;
    std::uint32_t Release() noexcept override = 0;
    result_t QueryInterface(iid_t iid, void** out) noexcept override = 0;

protected:
    ~Extends() = default;
};

namespace detail {

class RefCounter
{
public:
    std::uint32_t AddRef() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    /// The thread that reaches zero sees all that the others wrote before their own release.
    std::uint32_t Release() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<std::uint32_t> count_{1};
};

/// Throws SystemException for a failure.
void CheckFinalConstruct(result_t result);

template <class T, class Primary, class... Others>
IObject* PrimaryInterface(T* object, InterfaceList<Primary, Others...>) noexcept
{
    return static_cast<Primary*>(object);
}

template <class T, class... Interfaces>
void* FindInterface(T* object, iid_t iid, InterfaceList<Interfaces...> map) noexcept
{
    if (iid == IObject::kIid)
        return PrimaryInterface(object, map);
    void* found = nullptr;
    static_cast<void>(((iid == Interfaces::kIid && (found = static_cast<Interfaces*>(object))) || ...));
    return found;
}

/// The counter comes first, so that the object counts as alive for as long as any of its code can run.
template <class T>
class FinalObject final : private ModuleObjectCounter, public T
{
public:
    template <class... Args>
    explicit FinalObject(Args&&... args) : T(std::forward<Args>(args)...)
    {
        if constexpr (requires(FinalObject & object) { object.FinalConstruct(); })
            CheckFinalConstruct(this->FinalConstruct());
    }

    static void* operator new(std::size_t) { return AllocateObjectStorage<FinalObject>(); }
    static void operator delete(void* block) noexcept { FreeObjectStorage(static_cast<FinalObject*>(block)); }

    std::uint32_t AddRef() noexcept override { return references_.AddRef(); }

    std::uint32_t Release() noexcept override
    {
        const std::uint32_t remaining = references_.Release();
        if (remaining == 0)
            Destroy();
        return remaining;
    }

    result_t QueryInterface(iid_t iid, void** out) noexcept override
    {
        void* const found = FindInterface(static_cast<T*>(this), iid, typename T::InterfaceMap{});
        if (found || T::kFailedQueryStoresNull)
            *out = found;
        if (!found)
            return errInterfaceNotSupported;
        AddRef();
        return sOK;
    }

private:
    // Out of line: it keeps the destructor out of every caller, where the compiler would suspect a use after free.
    [[gnu::noinline]] void Destroy() noexcept { delete this; }

    RefCounter references_;
};

} // namespace detail

/// Creates a `T` on the process heap and returns its one reference, as the class itself or as the interface `I`.
/// When construction throws, nothing remains allocated or counted.
template <class T, class I = T, class... Args>
intrusive_ptr<I> MakeObject(Args&&... args)
{
    T* const object = new detail::FinalObject<T>(std::forward<Args>(args)...);
    if constexpr (std::is_same_v<I, IObject>)
        return intrusive_ptr<I>::attach(detail::PrimaryInterface(object, typename T::InterfaceMap{}));
    else
        return intrusive_ptr<I>::attach(object);
}

} // namespace vyr
