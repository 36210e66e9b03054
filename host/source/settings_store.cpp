/*
 * Keeps settings by service name under a lock and, separately, describes the settings records so
 * that code which knows only a serialization number can create, clone and destroy them. A
 * descriptor pairs that number with the operations object of one record type, and the provider
 * looks it up in a fixed table.
 */
#include <crypto/signature_checking/settings.h>
#include <host/settings_store.h>
#include <vyr/manage_exception.h>

namespace host {
namespace {

// Works on a Record through untyped pointers. The casts are unchecked, so a pointer passed in must
// be to this very Record type.
template <class Record>
struct StructOperations final : vyr::IStructOperations
{
    void* Create(vyr::IAllocator& allocator) const override
    {
        // A new record is a clone of a default one, so both ways of making a record handle a
        // failed allocation alike, by returning null.
        const Record defaults;
        return Clone(&defaults, allocator);
    }

    void* Clone(const void* source, vyr::IAllocator& allocator) const override
    {
        // Copying is what can throw, so it is done before there is a block to lose.
        Record copy = *static_cast<const Record*>(source);
        void* const block = allocator.Alloc(sizeof(Record));
        return block ? new (block) Record(std::move(copy)) : nullptr;
    }

    // This ends the life of the record but does not free its block, which belongs to the allocator
    // that was given to Create or Clone.
    void Destroy(void* record) const noexcept override { static_cast<Record*>(record)->~Record(); }
};

template <class Record>
constexpr StructOperations<Record> kOperations;

template <class Record>
constexpr vyr::StructDescriptor Describe()
{
    return {Record::kSerializationId, &kOperations<Record>};
}

// Each type listed here needs its own serialization number, because the search stops at the first
// match.
constexpr vyr::StructDescriptor kDescriptors[] = {
    Describe<crypto::signature_checking::SignatureCheckingSettings>(),
    Describe<crypto::signature_checking::LegacyApplicationManagerSettings>(),
};

class MetaInfoProvider : public vyr::Implements<vyr::IMetaInfoProvider>
{
public:
    vyr::result_t GetStructDescriptor(std::uint32_t serializationId, const vyr::StructDescriptor** descriptor) override
    {
        for (const vyr::StructDescriptor& candidate : kDescriptors)
        {
            // On success the caller gets a pointer into the static table, which it must not free;
            // on failure *descriptor is left as it was.
            if (candidate.serializationId != serializationId)
                continue;
            *descriptor = &candidate;
            return vyr::sOK;
        }
        return vyr::errMetaInformationNotFound;
    }
};

} // namespace

vyr::result_t SettingsStore::GetServiceSettings(const vyr::u16string_t& serviceName, vyr::anyptr_t& settings)
try
{
    const std::lock_guard guard(mutex_);
    const auto found = records_.find(serviceName);
    if (found == records_.end())
        return vyr::errNotFound;
    settings = found->second;
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

vyr::result_t SettingsStore::SetServiceSettings(const vyr::u16string_t& serviceName, const vyr::anyptr_t& settings)
try
{
    const std::lock_guard guard(mutex_);
    // A second call with the same name replaces the earlier settings.
    records_.insert_or_assign(serviceName, settings);
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

vyr::intrusive_ptr<vyr::IMetaInfoProvider> CreateMetaInfoProvider()
{
    return vyr::MakeObject<MetaInfoProvider>();
}

} // namespace host
