/*
 * Provides the services of the host in one object, which is locator, tracer and allocator at once.
 * A lookup prefers what a test registered and falls back to the object itself. Trace lines pass
 * from BeginRecord, which supplies the buffer, to CommitRecord, which stores the text and frees
 * the buffer.
 */
#include <support/test_host.h>

#include <vyr/allocator.h>
#include <vyr/implements.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace test {

class TestHost::Services : public vyr::Implements<vyr::IServiceLocator, vyr::ITracer, vyr::IAllocator>
{
public:
    vyr::result_t GetInterface(vyr::iid_t iid, uint32_t, void** out) override
    {
        const std::lock_guard guard(lock_);
        const auto found = registered_.find(iid);
        // A registered service thus also takes the place of the built-in one with the same
        // identifier.
        return found != registered_.end() ? found->second->QueryInterface(iid, out) : QueryInterface(iid, out);
    }

    void Register(vyr::iid_t iid, vyr::IObject* service)
    {
        // The service that is replaced may trace as it goes, so it is released after the lock.
        vyr::intrusive_ptr<vyr::IObject> other(service);
        const std::lock_guard guard(lock_);
        // For a new identifier the map makes an empty pointer, so nothing is released.
        std::swap(registered_[iid], other);
    }

    // A null `record` only asks whether the level is traced, and the answer is yes for every
    // level. Otherwise realloc starts a record when `*record` is null, or resizes it and keeps its
    // content.
    vyr::result_t BeginRecord(vyr::TraceLevel, char** record, uint32_t size) override
    {
        if (!record)
            return vyr::errTraceLevelOk;
        *record = static_cast<char*>(std::realloc(*record, size));
        return vyr::sOK;
    }

    // Takes over the buffer, which must come from BeginRecord. The text needs no terminator, as
    // its length is given.
    vyr::result_t CommitRecord(char* buffer, uint32_t length) override
    {
        const std::lock_guard guard(lock_);
        trace_.append(buffer, length).push_back('\n');
        std::free(buffer);
        return vyr::sOK;
    }

    void* Alloc(size_t size) noexcept override { return std::malloc(size); }
    void* Realloc(void* block, size_t size) noexcept override { return std::realloc(block, size); }
    void Free(void* block) noexcept override { std::free(block); }

    // Takes no lock, because a service that traces while it is released needs the lock itself. No
    // other thread may use the locator by then.
    void Clear() { registered_.clear(); }

    std::string Trace() const
    {
        const std::lock_guard guard(lock_);
        return trace_;
    }

private:
    // Guards the trace and the map. It is not recursive, so nothing called under it may trace or
    // look up a service.
    mutable std::mutex lock_;
    std::string trace_;
    std::map<vyr::iid_t, vyr::intrusive_ptr<vyr::IObject>> registered_;
};

// services_ is declared before context_, so it exists when the context takes its pointer.
TestHost::TestHost() : services_(vyr::MakeObject<Services>()), context_{services_.get()} {}

// A registered service may hold the locator in its turn.
TestHost::~TestHost()
{
    // Otherwise the two would keep each other alive.
    services_->Clear();
}

void TestHost::Register(vyr::iid_t iid, vyr::IObject* service)
{
    services_->Register(iid, service);
}

std::string TestHost::Trace() const
{
    return services_->Trace();
}

} // namespace test
