// Which of the configured catalogues list which hashes.
#pragma once

#include "openssl_support.h"

#include <map>
#include <mutex>

namespace system_trust {

class CatalogIndex
{
public:
    /// Only before the index is shared.
    void AddFiles(const std::vector<std::string>& files);

    /// The paths of the catalogues that list the hash. The first call reads them all; a file that is no catalogue
    /// lists nothing.
    std::vector<std::string> Find(ByteView hash) const;

private:
    void ReadFiles() const;

    std::vector<std::string> files_;
    mutable std::mutex mutex_;
    mutable bool read_ = false;
    mutable std::multimap<Bytes, size_t> fileByHash_;
};

} // namespace system_trust
