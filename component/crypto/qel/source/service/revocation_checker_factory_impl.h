// Turns one container of revocation databases into revocation checkers.
//
// A database enters a checker only after its signature was verified with the root that its hierarchy names.
#pragma once

#include "utils.h"

#include <crypto/qel/core/revocation_checker.h>

namespace crypto::qel {

/// May be called from several threads at once.
struct IQelRevocationCheckerFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xD90C1A9C;

    /// Unless the container was empty, each required root must be the one that verified a database. The checker never
    /// changes, and outlives the factory.
    virtual vyr::result_t CreateRevocationChecker(const service::SelectedRoots& roots,
                                                  QelRevocationCheckerPtr& checker) = 0;
};

namespace service {

using CheckerFactoryPtr = vyr::intrusive_ptr<IQelRevocationCheckerFactory>;

/// Loads every database and verifies those for which the providers have a root. Throws the failure.
CheckerFactoryPtr MakeRevocationCheckerFactory(vyr::ITracer* tracer, const common_objects::RootsProviders& providers,
                                               vyr::ByteRange container);

} // namespace service
} // namespace crypto::qel
