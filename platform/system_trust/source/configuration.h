// The host's settings in their loaded form. A call takes the current configuration once and works from it to its end.
#pragma once

#include "catalog_index.h"
#include "crl.h"

namespace system_trust {

struct Configuration
{
    Certificates roots;
    Certificates vendorRoots;
    std::vector<std::shared_ptr<const Crl>> crls;
    CatalogIndex catalogs;
    std::string storesFolder;
    FileTime fixedTime = 0;

    /// `*time`, or now for null.
    FileTime TimeOrNow(const FileTime* time) const;
};

std::shared_ptr<const Configuration> CurrentConfiguration();

} // namespace system_trust
