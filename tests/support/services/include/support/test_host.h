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

private:
    class Services;

    vyr::intrusive_ptr<Services> services_;
    vyr::CreationContext context_;
};

} // namespace test
