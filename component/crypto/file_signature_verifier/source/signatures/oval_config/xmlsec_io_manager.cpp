/*
 * Replaces xmlsec's input callbacks with a set that sends each URI to the opener of the calling
 * thread. An opened stream travels through xmlsec as a plain pointer that owns one reference, from
 * Open through Read to Close. The opener is thread-local, so it must be set on the thread that
 * runs xmlsec.
 */
#include "signatures/oval_config/xmlsec_io_manager.h"

#include <vyr/exception.h>

#include <xmlsec/io.h>

namespace crypto::oval_config_signature {
namespace {

constexpr int kIoFailure = -1;

thread_local IIoOpener* threadOpener = nullptr;

int Match(const char*) noexcept
{
    return 1;
}

void* Open(const char* uri) noexcept
try
{
    IIoOpener* const opener = XmlsecIoManager::GetThreadIoOpener();
    vyr::intrusive_ptr<vyr::IIO> io;
    // The detached reference belongs to xmlsec until Close releases it.
    return opener && vyr::SUCCEEDED(opener->Open(uri, io.put())) ? io.detach() : nullptr;
}
catch (...)
{
    return nullptr;
}

int Read(void* io, char* buffer, int size) noexcept
try
{
    std::uint32_t count = 0;
    if (!io || vyr::FAILED(static_cast<vyr::IIO*>(io)->Read(buffer, static_cast<std::uint32_t>(size), &count)))
        return kIoFailure;
    return static_cast<int>(count);
}
catch (...)
{
    return kIoFailure;
}

int Close(void* io) noexcept
{
    if (io)
        static_cast<vyr::IIO*>(io)->Release();
    return 0;
}

} // namespace

XmlsecIoManager::XmlsecIoManager()
{
    // Callbacks registered earlier could still claim a URI, so they are removed first.
    xmlSecIOCleanupCallbacks();
    VYR_CHECK(xmlSecIORegisterCallbacks(Match, Open, Read, Close) == 0);
}

XmlsecIoManager::~XmlsecIoManager()
{
    xmlSecIOCleanupCallbacks();
    xmlSecIORegisterDefaultCallbacks();
}

IIoOpener* XmlsecIoManager::SetThreadIoOpener(IIoOpener* opener) noexcept
{
    return std::exchange(threadOpener, opener);
}

IIoOpener* XmlsecIoManager::GetThreadIoOpener() noexcept
{
    return threadOpener;
}

} // namespace crypto::oval_config_signature
