// The least host that a public class needs: a locator with a tracer that keeps every line of every level.
#pragma once

#include <vyr/module.h>
#include <vyr/service_locator.h>

#include <string>

namespace test {

class TestHost
{
public:
    TestHost();
    ~TestHost();

    vyr::IServiceLocator* Locator() const { return context_.locator; }
    const vyr::CreationContext& Context() const { return context_; }

    /// All the lines so far, each ended by a line feed.
    std::string Trace() const;
    bool Traced(std::string_view text) const { return Trace().find(text) != std::string::npos; }

    /// The locator answers with `service` from now on.
    template <class I>
    void Register(const vyr::intrusive_ptr<I>& service)
    {
        Register(I::kIid, service.get());
    }

private:
    void Register(vyr::iid_t iid, vyr::IObject* service);

    class Services;

    vyr::intrusive_ptr<Services> services_;
    vyr::CreationContext context_;
};

} // namespace test
