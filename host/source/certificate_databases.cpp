#include <crypto/cdb2/database_provider.h>
#include <crypto/cdb2/events.h>
#include <host/certificate_databases.h>
#include <host/file_problem.h>
#include <os/filesystem.h>
#include <updater/update_delegate.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

namespace host {
namespace {

namespace cdb2 = crypto::cdb2;

template <class... Interfaces>
void RegisterAs(const Host& host, const vyr::intrusive_ptr<vyr::IObject>& object)
{
    (host.GetLocator().Register<Interfaces>(vyr::QueryInterfaceOrThrow<Interfaces>(object)), ...);
}

vyr::intrusive_ptr<vyr::IObject> CreateProvider(const Host& host, const CertificateDatabases& databases)
try
{
    using vyr::text::ToUtf16;
    cdb2::DatabaseProviderSettings settings{ToUtf16(databases.reputationDatabase), ToUtf16(databases.rootDatabase),
                                            ToUtf16(databases.indexFolder)};
    return host.Create<vyr::IObject>(cdb2::kFilesystemDatabaseProviderClassId, &settings);
}
catch (const Error& error)
{
    for (const std::string& path : {databases.rootDatabase, databases.reputationDatabase})
    {
        if (const std::string problem = path.empty() ? "" : FindPathProblem(path); !problem.empty())
            throw Error(error.Code(), std::string(path).append(": ").append(problem), Error::kWhole);
    }
    const bool both = !databases.rootDatabase.empty() && !databases.reputationDatabase.empty();
    throw Error(error.Code(),
                "cannot open " + databases.rootDatabase + (both ? " or " : "") + databases.reputationDatabase);
}

} // namespace

void RegisterCertificateDatabases(const Host& host, const CertificateDatabases& databases)
{
    RegisterAs<cdb2::IEvents, cdb2::IEventsSubscription>(host,
                                                         host.Create<vyr::IObject>(cdb2::kEventsDispatcherClassId));
    if (databases.rootDatabase.empty() && databases.reputationDatabase.empty())
        return;

    if (!databases.indexFolder.empty())
        CheckPath(vyr::ResultFromOsError(os::MakeDirectories(databases.indexFolder)), databases.indexFolder,
                  PathKind::Folder);
    RegisterAs<cdb2::ILocalStoresProvider, cdb2::ITrustedCertificateProvider, updater::IUpdateDelegate>(
        host, CreateProvider(host, databases));
}

} // namespace host
