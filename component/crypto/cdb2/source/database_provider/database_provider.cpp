// The two public database providers, which differ in where databases come from and how an update names them.
#include "database_provider_base.h"

#include <internal/cdb2/class_factories.h>
#include <vyr/framework.h>

namespace crypto::cdb2 {
namespace {

// Takes updates as categories of files. VerifyUpdate only prepares the new databases: readers get
// them after HandleUpdate, and RollbackUpdate drops them.
class FilesystemDatabaseProvider : public vyr::Extends<DatabaseProviderBase, updater::IUpdateDelegate>
{
public:
    // The null storage makes the base class open its databases as files.
    explicit FilesystemDatabaseProvider(const vyr::ObjectCreationArgs& args) : Extends(args, nullptr) {}

    vyr::result_t VerifyUpdate(const vyr::vector_t<updater::UpdateCategory>& categories) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        VYR_RETURN_IF_FAILED(tracer_,
                             VerifyUpdateImpl(internal::DetectUpdatedComponents(tracer_, categories), nullptr));
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }
    // VerifyUpdateImpl has no try block of its own, so whatever it or the detection throws is
    // handled here.
    VYR_CATCH_ALL(tracer_)

    vyr::result_t HandleUpdate() override { return HandleUpdateImpl(); }
    vyr::result_t RollbackUpdate() override { return RollbackUpdateImpl(); }
};

// Takes updates as items of a storage, which may be a different storage for each update.
class StorageDatabaseProvider : public vyr::Extends<DatabaseProviderBase, updater::IStorageUpdateDelegate>
{
public:
    explicit StorageDatabaseProvider(const vyr::ObjectCreationArgs& args) : Extends(args, args.GetDataStorage()) {}

    vyr::result_t VerifyUpdate(storage::IDataStorage* storage, const updater::StorageUpdateInfo& info) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        // To the base class a null storage means files, so it must not get that far.
        if (!storage)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid argument, expected storage");
        // The new storage serves just the databases that `info` names. A store that the update
        // doesn't touch is shared with the current generation and goes on using the storage it was
        // opened from.
        VYR_RETURN_IF_FAILED(tracer_, VerifyUpdateImpl(internal::DetectUpdatedComponents(tracer_, info), storage));
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t HandleUpdate() override { return HandleUpdateImpl(); }
    vyr::result_t RollbackUpdate() override { return RollbackUpdateImpl(); }
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateFilesystemDatabaseProvider(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<FilesystemDatabaseProvider, vyr::IObject>(args);
}

vyr::intrusive_ptr<vyr::IObject> CreateStorageDatabaseProvider(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<StorageDatabaseProvider, vyr::IObject>(args);
}

} // namespace crypto::cdb2
