// The reference host: it loads the module by its two exports and offers it the services that every class needs.
#pragma once

#include <host/clock.h>
#include <host/error.h>
#include <host/service_locator.h>
#include <host/tracer.h>
#include <os/module.h>
#include <vyr/module.h>
#include <vyr/query_interface.h>
#include <vyr/vector.h>

namespace host {

/// libvyr_crypto.so in the lib folder beside this program's own.
std::string DefaultModulePath();

/// Starts with an allocator, a tracer, the environment and a clock in its locator. Failures throw Error.
class Host
{
public:
    explicit Host(const std::string& modulePath = DefaultModulePath());
    /// Unloads the module, unless one of its objects is still alive.
    ~Host();

    ServiceLocator& GetLocator() const noexcept { return *locator_; }
    Tracer& GetTracer() const noexcept { return *tracer_; }
    Clock& GetClock() const noexcept { return *clock_; }

    /// `settings` is a record of the class's own type, or null.
    template <class I>
    vyr::intrusive_ptr<I> Create(vyr::clsid_t classId, void* settings = nullptr,
                                 storage::IDataStorage* dataStorage = nullptr) const
    {
        vyr::intrusive_ptr<I> object;
        Check(vyr::QueryInterface(CreateObject(classId, settings, dataStorage), object.put()), "cannot use an object");
        return object;
    }

    /// Whether none of the module's objects is alive.
    bool CanUnloadModule() const { return canUnload_() == vyr::sOK; }

    /// Tells the builds of the loaded module and of this program from all others: their build identities, as the
    /// linker wrote them, or a digest of the file of one linked without. A verdict that one build saved is not
    /// another's.
    vyr::Bytes GetBuild() const;

private:
    vyr::intrusive_ptr<vyr::IObject> CreateObject(vyr::clsid_t classId, void* settings,
                                                  storage::IDataStorage* dataStorage) const;

    os::Library library_;
    vyr::CreateObjectFunction* create_ = nullptr;
    vyr::CanUnloadModuleFunction* canUnload_ = nullptr;
    vyr::intrusive_ptr<ServiceLocator> locator_ = vyr::MakeObject<ServiceLocator>();
    vyr::intrusive_ptr<Tracer> tracer_ = vyr::MakeObject<Tracer>();
    vyr::intrusive_ptr<Clock> clock_ = vyr::MakeObject<Clock>();
};

} // namespace host
