#include <support/test_host.h>

#include <vyr/implements.h>

#include <cstdlib>
#include <mutex>

namespace test {

class TestHost::Services : public vyr::Implements<vyr::IServiceLocator, vyr::ITracer>
{
public:
    vyr::result_t GetInterface(vyr::iid_t iid, uint32_t, void** out) override { return QueryInterface(iid, out); }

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
};

TestHost::TestHost() : services_(vyr::MakeObject<Services>()), context_{services_.get()} {}

TestHost::~TestHost() = default;

std::string TestHost::Trace() const
{
    return services_->Trace();
}

} // namespace test
