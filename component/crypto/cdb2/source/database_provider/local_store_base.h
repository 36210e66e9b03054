// What the two local stores share: their creation, their version and their retirement.
#pragma once

#include "database/database_provider.h"

#include <vyr/implements.h>
#include <vyr/manage_exception.h>

namespace crypto::cdb2::internal {

/// A store counts as a live object of the module, because a host may hold it longer than its provider.
template <class Interface, class Database, class Provider>
class LocalStoreBase : private vyr::ModuleObjectCounter, public Interface
{
public:
    explicit LocalStoreBase(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}

    /// `Store` is the derived class.
    template <class Store>
    static vyr::result_t Create(vyr::ITracer* tracer, const DatabaseLocation& location,
                                std::shared_ptr<Interface>& store)
    {
        VYR_TRACE_BEGIN(tracer, Debug);
        VYR_TRACE_INFO(tracer, "Will use database from: " << (location.storage ? "storage" : "filesystem"));
        VYR_RETURN_IF_FAILED(tracer, Construct<Store>(tracer, location, store), "Failed to create database object");
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }

    vyr::result_t GetBaseVersion(std::uint64_t& version) override
    {
        version = database_->GetVersion();
        return vyr::sOK;
    }

    // Only forwards to the database. The store keeps `database_` afterwards, so the object behind
    // it lives as long as the store does.
    void Retire() override
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        database_->Retire();
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

protected:
    vyr::TracerHolder tracer_;
    // Filled by Initialize, not by the constructor, and dereferenced unchecked by the methods
    // above. A store must therefore not be handed out before Initialize has succeeded.
    std::unique_ptr<Database> database_;

private:
    // The function try block also covers make_shared, so an exception such as std::bad_alloc ends
    // as a result code instead of leaving Create.
    template <class Store>
    static vyr::result_t Construct(vyr::ITracer* tracer, const DatabaseLocation& location,
                                   std::shared_ptr<Interface>& store)
    try
    {
        VYR_TRACE_BEGIN(tracer, Debug);
        auto created = std::make_shared<Store>(tracer);
        VYR_RETURN_IF_FAILED(tracer, created->Initialize(location, Store::kOpeningText), "Failed to initialize");
        // Until here `created` is the only owner, so a failed Initialize destroys the new store
        // and leaves the caller's pointer as it was.
        store = std::move(created);
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer)

    vyr::result_t Initialize(const DatabaseLocation& location, const char* openingText)
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        // Refused for a storage location too, and before a Provider exists, so `database_` stays
        // null.
        if (location.path.empty())
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Empty database path");

        VYR_TRACE_DEBUG(tracer_, openingText << "'" << location.path << "'");
        // The Provider is a temporary that ends with this statement, while the database it opened
        // stays in `database_`. For path "a.db" the failure reads "Failed to open database from
        // storage: a.db" with a storage and "Failed to open database: a.db" without.
        VYR_RETURN_IF_FAILED(tracer_, Provider(tracer_).Open(location, database_),
                             "Failed to open database" << (location.storage ? " from storage: " : ": ")
                                                       << location.path);
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }
};

} // namespace crypto::cdb2::internal
