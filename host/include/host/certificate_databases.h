// Wiring the module's certificate databases into the host.
#pragma once

#include <host/host.h>

namespace host {

/// An empty path leaves that database out.
struct CertificateDatabases
{
    std::string rootDatabase = {};
    std::string reputationDatabase = {};
    /// Must exist. When empty, each index lies beside its database.
    std::string indexFolder = {};
};

/// Registers the events dispatcher as cdb2::IEvents and cdb2::IEventsSubscription. When there is a database, also
/// registers its provider as cdb2::ILocalStoresProvider, cdb2::ITrustedCertificateProvider and
/// updater::IUpdateDelegate. Throws Error, also for an index folder that is missing or no folder.
void RegisterCertificateDatabases(const Host& host, const CertificateDatabases& databases);

/// The database of which `path` may be an index file, which the provider replaces, or removes when stale: a name
/// `NAME.*.idx*` in the index folder or below it. Empty when there is none.
std::string FindIndexOwner(const CertificateDatabases& databases, const std::string& path);

} // namespace host
