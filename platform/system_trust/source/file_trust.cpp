// The verdict on a whole file. It is asked for only when no processor of the module knows the file's format, and a 0
// would be believed, so every file is refused.
#include "openssl_support.h"

#include <os/file.h>
#include <system_trust/file_trust.h>

namespace system_trust {

namespace {

bool IsReadable(const char16_t* path, FileHandle file)
{
    return Call([&] {
        if (file)
            return file->IsOpen();
        return path && os::File().Open(ToUtf8(path)) == os::Error::None;
    });
}

uint32_t Answer(TrustRequest& request)
{
    if (request.stateAction == kStateClose)
        return request.state ? kErrorInvalidArgument : 0;

    request.state = nullptr;
    bool readable = false;
    if (request.subjectKind == kSubjectFile && request.file)
        readable = IsReadable(request.file->path, request.file->file);
    else if (request.subjectKind == kSubjectCatalogMember && request.catalogMember)
        readable = IsReadable(request.catalogMember->memberPath, request.catalogMember->memberFile);
    else
        return kErrorInvalidArgument;
    return readable ? kErrorSubjectFormUnknown : kErrorFileUnreadable;
}

} // namespace

uint32_t WinVerifyTrust(void*, const Guid*, TrustRequest* request)
{
    const uint32_t answer = request ? Answer(*request) : kErrorInvalidArgument;
    os::SetLastError(answer);
    return answer;
}

// No verification leaves a state, so no argument of these two can be one.

ProviderData* WTHelperProvDataFromStateData(TrustState*)
{
    return Fail<ProviderData*>(kErrorInvalidArgument);
}

const ProviderSigner* WTHelperGetProvSignerFromChain(ProviderData*, uint32_t, bool, uint32_t)
{
    return Fail<const ProviderSigner*>(kErrorInvalidArgument);
}

} // namespace system_trust
