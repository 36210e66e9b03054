#include "signatures/oval_config/xmlsec_initializer.h"

#include "signatures/oval_config/xml_tracers.h"
#include "signatures/oval_config/xmlsec_io_manager.h"

#include <os/module.h>
#include <vyr/exception.h>

#include <libxml/parser.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

#include <memory>
#include <mutex>

namespace crypto::oval_config_signature {
namespace {

/// The host may use libxml2 too, so it gets its entity loader back and the parser is never cleaned up.
class Libxml
{
public:
    Libxml() noexcept
    {
        xmlInitParser();
        hostLoader_ = xmlGetExternalEntityLoader();
    }
    ~Libxml() { xmlSetExternalEntityLoader(hostLoader_); }
    Libxml(const Libxml&) = delete;
    Libxml& operator=(const Libxml&) = delete;

private:
    xmlExternalEntityLoader hostLoader_;
};

/// A part of xmlsec that has been initialised, with the given result.
template <int (*Shutdown)()>
class Layer
{
public:
    explicit Layer(int initResult) { VYR_CHECK(initResult == 0); }
    ~Layer() { Shutdown(); }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
};

/// xmlsec sets up libxslt, which nothing shuts down: unloaded with the module, it would leak its state each time.
void KeepXmlsecLoaded()
{
    os::ModuleInfo xmlsec;
    os::Library library;
    if (os::FindModule(reinterpret_cast<void*>(&xmlSecInit), xmlsec) == os::Error::None &&
        library.Load(xmlsec.path) == os::Error::None)
        library.Abandon();
}

/// Its members come up in their order, and go down in the opposite one.
struct Environment
{
    Environment()
    {
        KeepXmlsecLoaded();
        // Only now, because xmlSecInit installs a loader of its own.
        xmlSetExternalEntityLoader([](const char*, const char*, xmlParserCtxt*) -> xmlParserInput* { return nullptr; });
    }

    Libxml libxml;
    Layer<xmlSecShutdown> xmlsec{xmlSecInit()};
    Layer<xmlSecOpenSSLAppShutdown> application{xmlSecOpenSSLAppInit(nullptr)};
    Layer<xmlSecOpenSSLShutdown> backEnd{xmlSecOpenSSLInit()};
    XmlsecTracer tracer;
    XmlsecIoManager io;
};

constinit std::mutex environmentMutex;
constinit std::unique_ptr<Environment> environment;
constinit std::uint32_t userCount = 0;

} // namespace

XmlsecInitializer::XmlsecInitializer(vyr::ITracer* tracer)
{
    const std::lock_guard lock(environmentMutex);
    auto created = userCount == 0 ? std::make_unique<Environment>() : nullptr;
    XmlsecTracer::SetTracer(tracer);
    if (userCount++ == 0)
        environment = std::move(created);
}

XmlsecInitializer::~XmlsecInitializer()
{
    const std::lock_guard lock(environmentMutex);
    if (--userCount == 0)
        environment.reset();
}

} // namespace crypto::oval_config_signature
