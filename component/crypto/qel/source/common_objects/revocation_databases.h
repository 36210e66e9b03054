// Reading all the databases of a container, before any root has vouched for one.
#pragma once

#include <crypto/qel/core/library.h>
#include <vyr/datetime.h>
#include <vyr/hash.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

#include <map>

namespace crypto::qel::common_objects {

struct LoadedDatabase
{
    QelHandle<QelRevocationDb> database;
    vyr::datetime::TimeValue issued;
};

struct UnverifiedDatabase
{
    std::shared_ptr<const LoadedDatabase> loaded;
    /// As it stands in the container, with its signature.
    vyr::Bytes blob;
};

/// A hierarchy is named by the serial number of its root.
template <class T>
using HierarchyMap = std::map<vyr::Bytes, T, vyr::BytesLess>;

/// Fails at a database that is malformed or repeats a hierarchy. No bytes at all hold no database.
vyr::result_t LoadDatabasesFromContainer(vyr::ITracer* tracer, vyr::ByteRange container,
                                         HierarchyMap<UnverifiedDatabase>& databases);

/// 2024-02-29T12:34:56
vyr::string_t IssueDateText(const LoadedDatabase& database);

} // namespace crypto::qel::common_objects
