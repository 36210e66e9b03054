// Which of the configured catalogues list which hashes.
#pragma once

#include "openssl_support.h"

#include <map>
#include <mutex>
#include <set>

namespace system_trust {

class CatalogIndex
{
public:
    /// Only before the index is shared.
    void AddFiles(const std::vector<std::string>& files);

    /// The paths of the catalogues that list the hash. The first call reads them all; a file that is no catalogue
    /// lists nothing.
    std::vector<std::string> Find(ByteView hash) const;
    /// Whether a catalogue lists a file by a digest of this size, so that a digest of another size would find nothing.
    bool ListsDigestsOfSize(size_t size) const;

private:
    void ReadFiles() const;

    std::vector<std::string> files_;
    mutable std::mutex mutex_;
    mutable bool read_ = false;
    mutable std::multimap<Bytes, size_t> fileByHash_;
    mutable std::set<size_t> digestSizes_;
};

} // namespace system_trust
