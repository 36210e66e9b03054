// The classes that open the certificate databases and keep them current.
//
// Both take DatabaseProviderSettings at creation, and need vyr::IEnvironment and IEvents from the locator.
#pragma once

#include <crypto/cdb2/local_stores.h>
#include <vyr/object.h>

#include <memory>

namespace crypto::cdb2 {

/// Reads files. Also answers updater::IUpdateDelegate.
inline constexpr vyr::clsid_t kFilesystemDatabaseProviderClassId = 0xF9B683EF;
/// Reads items of the creation context's data storage. Also answers updater::IStorageUpdateDelegate.
inline constexpr vyr::clsid_t kStorageDatabaseProviderClassId = 0x5F99FEDA;

/// The names by which an update announces the databases, wherever they are kept.
inline constexpr vyr::u16string_view kUpdateCategoryName = u"CDB2";
inline constexpr vyr::u16string_view kCertDbFileName = u"certdb_v2.dat";
inline constexpr vyr::u16string_view kRootCertDbFileName = u"rootcertdb.dat";

/// Each field may hold environment variables. One of the two databases may be left out by an empty path.
struct DatabaseProviderSettings
{
    /// The reputation database: a file, or an item of the data storage.
    vyr::u16string_t certDbPath;
    vyr::u16string_t rootCertDbPath;
    /// An existing directory for the index files; when empty, that of each database.
    vyr::u16string_t dbIndexDir;
};

struct ILocalStoresProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xA0FD77BA;

    /// The current stores; null for a database that is not configured. Release them before unloading the module.
    virtual vyr::result_t GetLocalStores(std::shared_ptr<ILocalCertificatesStore>& certStore,
                                         std::shared_ptr<ILocalRootCertificatesStore>& rootStore) = 0;
};

struct ITrustedCertificateProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x745DDD9F;

    /// Copies of what the root store finds; none without a root database.
    virtual vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::Bytes>& parents) = 0;
};

} // namespace crypto::cdb2
