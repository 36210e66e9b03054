// The entries of the certificate databases in the module's class table.
#pragma once

#include <crypto/cdb2/database_provider.h>
#include <crypto/cdb2/events.h>
#include <vyr/creation_args.h>

namespace crypto::cdb2 {

vyr::intrusive_ptr<vyr::IObject> CreateFilesystemDatabaseProvider(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateStorageDatabaseProvider(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateEventsDispatcher(const vyr::ObjectCreationArgs& args);

} // namespace crypto::cdb2
