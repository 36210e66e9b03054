#include <support/test_host.h>

#include <vyr/implements.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace test {

class TestHost::Services : public vyr::Implements<vyr::IServiceLocator, vyr::ITracer>
{
public:
    vyr::result_t GetInterface(vyr::iid_t iid, uint32_t, void** out) override
    {
        const std::lock_guard guard(lock_);
        const auto found = registered_.find(iid);
        return found != registered_.end() ? found->second->QueryInterface(iid, out) : QueryInterface(iid, out);
    }

    void Register(vyr::iid_t iid, vyr::IObject* service)
    {
        const std::lock_guard guard(lock_);
        registered_[iid] = service;
    }

    vyr::result_t BeginRecord(vyr::TraceLevel, char** record, uint32_t size) override
    {
        if (!record)
            return vyr::errTraceLevelOk;
        *record = static_cast<char*>(std::realloc(*record, size));
        return vyr::sOK;
    }

    vyr::result_t CommitRecord(char* buffer, uint32_t length) override
    {
        const std::lock_guard guard(lock_);
        trace_.append(buffer, length).push_back('\n');
        std::free(buffer);
        return vyr::sOK;
    }

    std::string Trace() const
    {
        const std::lock_guard guard(lock_);
        return trace_;
    }

private:
    mutable std::mutex lock_;
    std::string trace_;
    std::map<vyr::iid_t, vyr::intrusive_ptr<vyr::IObject>> registered_;
};

TestHost::TestHost() : services_(vyr::MakeObject<Services>()), context_{services_.get()} {}

TestHost::~TestHost() = default;

void TestHost::Register(vyr::iid_t iid, vyr::IObject* service)
{
    services_->Register(iid, service);
}

std::string TestHost::Trace() const
{
    return services_->Trace();
}

} // namespace test
