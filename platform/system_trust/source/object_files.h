// Certificates and CRLs as they lie in files and folders.
#pragma once

#include "openssl_support.h"

namespace system_trust {

bool IsFolder(const std::string& path);

/// The regular files of a folder in the order of their names, links followed; or the one file that `path` is.
std::vector<std::string> ListFiles(const std::string& path);

/// The content of each PEM block of the file or, when it has none, the whole file.
std::vector<Bytes> ReadEncodedObjects(const std::string& file);

/// Those of the objects that make a `T`.
template <class T>
std::vector<std::shared_ptr<const T>> DecodeObjects(std::vector<Bytes> encoded)
{
    std::vector<std::shared_ptr<const T>> objects;
    for (Bytes& der : encoded)
    {
        try
        {
            // Moved, since a revocation list keeps its encoding and may be long.
            objects.push_back(std::make_shared<T>(std::move(der)));
        }
        catch (const Failure&)
        {
            // One file may hold objects of several kinds.
        }
    }
    return objects;
}

} // namespace system_trust
