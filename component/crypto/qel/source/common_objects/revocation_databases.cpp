/*
 * Turns a container of revocation databases into a map keyed by hierarchy.
 * LoadDatabasesFromContainer() opens the container and passes its blobs one by one to
 * LoadDatabase(), which loads each through the core and adds it together with its bytes. The first
 * failure ends the work, but entries added before it stay, so the map can be partly filled when an
 * error comes back.
 */
#include "revocation_databases.h"

#include "result_codes.h"

#include <crypto/qel/core/revocation_database.h>

namespace crypto::qel::common_objects {
namespace {

using vyr::text::hex_bytes;

vyr::result_t LoadDatabase(vyr::ITracer* tracer, ByteSpan blob, HierarchyMap<UnverifiedDatabase>& databases)
{
    // Filled first from the raw blob, so that a failed load can name the hierarchy in its trace,
    // and again from the loaded database. The second value becomes the key.
    ByteSpan hierarchy;
    QEL_RETURN_IF_CORE_FAILED(tracer, QelRevocationGetHierarchyId(blob, hierarchy), "QelRevocationGetHierarchyId()");

    const auto loaded = std::make_shared<LoadedDatabase>();
    std::uint64_t issued = 0;
    QEL_RETURN_IF_CORE_FAILED(tracer, QelRevocationLoadDb(blob, loaded->database),
                              "QelRevocationLoadDb(hierarchy=" << hex_bytes(hierarchy) << ")");
    QEL_RETURN_IF_CORE_FAILED(tracer, QelRevocationGetDbInfo(loaded->database.get(), hierarchy, issued),
                              "QelRevocationGetDbInfo(hierarchy=" << hex_bytes(hierarchy) << ")");
    // Has to come before the trace below, where IssueDateText() reads this field.
    loaded->issued = vyr::datetime::TimeValue(issued);
    VYR_TRACE_INFO(tracer, "Loaded revocation database with hierarchy=" << hex_bytes(hierarchy)
                                                                        << ", issuedDate=" << IssueDateText(*loaded)
                                                                        << ", size=" << blob.size());

    // emplace() leaves an entry with the same key alone, so the earlier database stays and the
    // repeat is reported as a failure.
    if (!databases.emplace(vyr::ToBytes(hierarchy), UnverifiedDatabase{loaded, vyr::ToBytes(blob)}).second)
        VYR_RETURN(tracer, QelErrorToResultCode(qelErrRdbAlreadyExists),
                   "More than one revocation database with hierarchy=" << hex_bytes(hierarchy));
    return vyr::sOK;
}

} // namespace

vyr::result_t LoadDatabasesFromContainer(vyr::ITracer* tracer, vyr::ByteRange container,
                                         HierarchyMap<UnverifiedDatabase>& databases)
{
    // An empty container is valid input and never reaches the core's parser.
    if (container.empty())
        return vyr::sOK;

    QelHandle<QelRevocationDbContainer> parsed;
    std::uint32_t count = 0;
    QEL_RETURN_IF_CORE_FAILED(tracer, QelRevocationLoadContainer(container, parsed), "QelRevocationLoadContainer()");
    QEL_RETURN_IF_CORE_FAILED(tracer, QelRevocationGetDatabaseCount(parsed.get(), count),
                              "QelRevocationGetDatabaseCount()");
    for (std::uint32_t index = 0; index < count; ++index)
    {
        ByteSpan blob;
        QEL_RETURN_IF_CORE_FAILED(tracer, QelRevocationGetDatabase(parsed.get(), index, blob),
                                  "QelRevocationGetDatabase()");
        VYR_PASS_IF_FAILED(LoadDatabase(tracer, blob, databases));
    }
    return vyr::sOK;
}

vyr::string_t IssueDateText(const LoadedDatabase& database)
{
    vyr::StringStream stream;
    WriteTimeValue(stream, database.issued, vyr::datetime::TimeFormat::Short);
    return stream.Take();
}

} // namespace crypto::qel::common_objects
