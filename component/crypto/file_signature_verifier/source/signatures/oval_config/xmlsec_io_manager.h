// Keeps xmlsec from opening anything but what the verifying thread hands it.
#pragma once

#include <vyr/io.h>

namespace crypto::oval_config_signature {

struct IIoOpener : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x1EB14CE7;

    virtual vyr::result_t Open(const char* uri, vyr::IIO** io) = 0;
};

/// While one exists, its callbacks are the only ones that xmlsec has.
class XmlsecIoManager
{
public:
    XmlsecIoManager();
    ~XmlsecIoManager();
    XmlsecIoManager(const XmlsecIoManager&) = delete;
    XmlsecIoManager& operator=(const XmlsecIoManager&) = delete;

    /// Takes no reference, and returns the opener that the thread had. Without one, nothing can be opened.
    static IIoOpener* SetThreadIoOpener(IIoOpener* opener) noexcept;
    static IIoOpener* GetThreadIoOpener() noexcept;
};

} // namespace crypto::oval_config_signature
