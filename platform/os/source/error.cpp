#include "failure.h"

#include <cerrno>
#include <sys/stat.h>

namespace os {

namespace {

thread_local uint32_t lastError = 0;

Error Translate(int number) noexcept
{
    switch (number)
    {
    case ENOENT:
        return Error::FileNotFound;
    case ENOTDIR:
    case ELOOP:
        return Error::PathNotFound;
    case EMFILE:
    case ENFILE:
        return Error::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:
        return Error::AccessDenied;
    case EBADF:
        return Error::InvalidHandle;
    case ENOMEM:
        return Error::OutOfMemory;
    case EXDEV:
        return Error::NotSameDevice;
    case EBUSY:
    case ETXTBSY:
        return Error::SharingViolation;
    case ENOSYS:
    case EOPNOTSUPP:
        return Error::NotSupported;
    case EEXIST:
    case ENOTEMPTY:
        return Error::AlreadyExists;
    case EINVAL:
    case EOVERFLOW:
        return Error::InvalidArgument;
    case ENOSPC:
    case EDQUOT:
        return Error::DiskFull;
    case ENAMETOOLONG:
        return Error::InvalidName;
    case EFBIG:
        return Error::FileTooLarge;
    case EAGAIN:
        return Error::NoResources;
    default:
        return Error::GeneralFailure;
    }
}

bool ParentExists(const std::string& path)
{
    const size_t separator = path.rfind('/', path.find_last_not_of('/'));
    if (separator == std::string::npos)
        return !path.empty();

    struct stat status = {};
    return stat(path.substr(0, separator + 1).c_str(), &status) == 0;
}

} // namespace

uint32_t LastError() noexcept
{
    return lastError;
}

void SetLastError(uint32_t number) noexcept
{
    lastError = number;
}

Error Fail(Error error) noexcept
{
    lastError = static_cast<uint32_t>(error);
    return error;
}

Error FailFromErrno() noexcept
{
    return Fail(Translate(errno));
}

Error FailFromErrno(const std::string& path)
{
    const Error error = Translate(errno);
    return Fail(error == Error::FileNotFound && !ParentExists(path) ? Error::PathNotFound : error);
}

} // namespace os
