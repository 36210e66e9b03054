#include <crypto/cdb2/database_provider.h>
#include <crypto/cdb2/events.h>
#include <host/certificate_databases.h>
#include <host/file_problem.h>
#include <host/signature_state_file.h>
#include <os/file.h>
#include <os/filesystem.h>
#include <updater/update_delegate.h>
#include <vyr/guid.h>
#include <vyr/native_file.h>
#include <vyr/text/ascii.h>
#include <vyr/text/encoding.h>

#include <algorithm>
#include <filesystem>

namespace host {
namespace {

namespace cdb2 = crypto::cdb2;

/// The extension of index files, which the provider names `NAME.DIGITS.idx` after the database `NAME.EXTENSION`.
constexpr std::string_view kIndexExtension = ".idx";

std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), vyr::text::to_lower_ascii<char>);
    return text;
}

std::string IndexFolderOf(const CertificateDatabases& databases, const std::string& database)
{
    if (!databases.indexFolder.empty())
        return databases.indexFolder;
    const std::string parent = std::filesystem::path(database).parent_path().string();
    return parent.empty() ? "." : parent;
}

/// "g.*.idx" for "folder/g.dat".
std::string DescribeIndexName(const std::string& database)
{
    const std::string name = std::filesystem::path(database).filename().string();
    return name.substr(0, name.rfind('.')) + ".*" + std::string(kIndexExtension);
}

/// Why the provider cannot make the index of `database` in the folder, where it found none that it could read; empty
/// when a file can be made there.
std::string FindIndexCreateProblem(const std::string& folder, const std::string& database)
{
    vyr::Guid guid;
    if (vyr::FAILED(vyr::GenerateGuid(guid)))
        return {};
    os::File probe;
    const os::Error error =
        probe.Open(folder + "/.probe~" + vyr::text::ToUtf8(vyr::GuidToString(guid)).c_str(),
                   {.access = os::Access::Write, .creation = os::Creation::CreateNew, .removeOnClose = true});
    const std::string none = " in this folder, which holds none that can be read";
    if (error == os::Error::None)
        return {};
    if (error == os::Error::AccessDenied && !os::IsOnReadOnlyFileSystem(folder))
        return "permission denied: this user may not create the index of " + database + none;
    // /proc and /sys make no files of their own: they answer that the name does not exist.
    return (error == os::Error::AccessDenied ? "a read-only file system"
                                             : "no file can be made here, as under /proc and /sys") +
           std::string(": the index of ") + database + " cannot be created" + none;
}

/// The provider reports an index that it can neither open nor create only as an exception without a code, and
/// names the file in its trace alone; the index folder that cannot be written is what the user can mend.
void DescribeIndexFailure(const CertificateDatabases& databases, const Error& error)
{
    if (error.Code() != vyr::errExceptionHasNoResultCode && error.Code() != vyr::errAccessDenied)
        return;
    for (const std::string& database : {databases.rootDatabase, databases.reputationDatabase})
    {
        if (database.empty())
            continue;
        const std::string folder = IndexFolderOf(databases, database);
        if (const std::string problem = FindIndexCreateProblem(folder, database); !problem.empty())
            throw Error(
                vyr::errAccessDenied,
                std::string(folder).append("/").append(DescribeIndexName(database)).append(": ").append(problem),
                Error::kWhole);
    }
}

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
    DescribeIndexFailure(databases, error);
    // The provider opens both at once, so each is tried alone to name the one that it cannot open.
    if (!databases.rootDatabase.empty() && !databases.reputationDatabase.empty())
    {
        CreateProvider(host, {.rootDatabase = databases.rootDatabase, .indexFolder = databases.indexFolder});
        CreateProvider(host,
                       {.reputationDatabase = databases.reputationDatabase, .indexFolder = databases.indexFolder});
        throw Error(error.Code(), "cannot open " + databases.rootDatabase + " and " + databases.reputationDatabase +
                                      " together, though each opens alone");
    }
    throw Error(error.Code(), "cannot open " + databases.rootDatabase + databases.reputationDatabase);
}

} // namespace

void RegisterCertificateDatabases(const Host& host, const CertificateDatabases& databases)
{
    // A missing folder is refused, not made, where a mistyped name would pile up indexes that nobody looks at.
    if (const std::string& folder = databases.indexFolder; !folder.empty())
    {
        if (const std::string problem = FindPathProblem(folder, PathKind::Folder); !problem.empty())
            throw Error(vyr::errPathNotFound, folder + ": " + problem, Error::kWhole);
    }
    RegisterAs<cdb2::IEvents, cdb2::IEventsSubscription>(host,
                                                         host.Create<vyr::IObject>(cdb2::kEventsDispatcherClassId));
    if (databases.rootDatabase.empty() && databases.reputationDatabase.empty())
        return;
    const std::string& roots = databases.rootDatabase;
    const std::string& reputation = databases.reputationDatabase;
    // A name that leads to no file is reported as such below, whichever option gave it.
    if (!roots.empty() && !reputation.empty() && FindPathProblem(roots).empty() && IsSameFile(roots, reputation))
        throw Error(vyr::errInvalidArgument,
                    roots + (roots == reputation ? "" : " and " + reputation) +
                        ": one file given as both the root database and the reputation database, which are of two "
                        "kinds",
                    Error::kWhole);

    RegisterAs<cdb2::ILocalStoresProvider, cdb2::ITrustedCertificateProvider, updater::IUpdateDelegate>(
        host, CreateProvider(host, databases));
}

std::string FindIndexOwner(const CertificateDatabases& databases, const std::string& path)
{
    std::string absolute;
    if (os::MakeAbsolute(path, absolute) != os::Error::None)
        return {};
    const std::filesystem::path normal = std::filesystem::path(absolute).lexically_normal();
    const std::string name = ToLower(normal.filename().string());
    for (const std::string& database : {databases.rootDatabase, databases.reputationDatabase})
    {
        const std::string databaseName = ToLower(std::filesystem::path(database).filename().string());
        // The provider removes "NAME.*.idx*" up to the first dot; a name without one is followed by the digits.
        const std::size_t dot = databaseName.find('.');
        const std::string family = dot == std::string::npos ? databaseName : databaseName.substr(0, dot + 1);
        if (database.empty() || !name.starts_with(family) || name.find(kIndexExtension, family.size()) == name.npos)
            continue;

        // Stale indexes are removed from every folder below the index folder too.
        os::FileInfo indexFolder;
        if (os::Inspect(IndexFolderOf(databases, database), indexFolder) != os::Error::None)
            continue;
        for (std::filesystem::path folder = normal.parent_path();; folder = folder.parent_path())
        {
            if (os::FileInfo info;
                os::Inspect(folder.string(), info) == os::Error::None && info.identity == indexFolder.identity)
                return database;
            if (folder == folder.parent_path())
                break;
        }
    }
    return {};
}

} // namespace host
