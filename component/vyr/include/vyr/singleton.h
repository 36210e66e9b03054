// The holder of a component's process-wide object, such as its internal factory.
#pragma once

#include <atomic>
#include <cstdint>

namespace vyr {
namespace detail {

class SingletonBase
{
protected:
    /// Runs `create` under this holder's own spin lock, until it has once returned.
    void* GetOrCreate(void* (*create)());

    std::atomic<void*> instance_{nullptr};

private:
    std::atomic<std::uint32_t> lockWord_{0};
};

} // namespace detail

///     constinit vyr::Singleton<InternalFactory> factory;
///     IInternalFactory* GetInternalFactory() { return &factory.Get(); }
///
/// The object is made on first use and lives until the module is unloaded. It is a plain class: one made by
/// MakeObject would count as alive and keep the module loaded.
template <class T>
class Singleton : private detail::SingletonBase
{
public:
    constexpr Singleton() noexcept = default;
    ~Singleton() { delete static_cast<Instance*>(instance_.load()); }

    /// An exception of the constructor passes through, and the next call tries again.
    T& Get()
    {
        return static_cast<Instance*>(GetOrCreate([]() -> void* { return new Instance; }))->object;
    }

private:
    struct Instance
    {
        T object{};
    };
};

} // namespace vyr
