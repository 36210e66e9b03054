// Fetches the host's description of a record type.
#pragma once

#include <vyr/exception.h>
#include <vyr/service_settings.h>

namespace nimbra::helpers {

class SerializableObjectError : public vyr::ExceptionBase<SerializableObjectError, vyr::ResultCodeException>
{
public:
    SerializableObjectError(vyr::SourceLocation location, vyr::result_t result, std::u16string_view message,
                            std::uint32_t serializationId)
        : ExceptionBase(location, result, message), serializationId_(serializationId)
    {}

    /// "message" {serid:0x479fee0c}: failed, Settings not found (0xa6430001)
    vyr::u16string_t GetMessage() const override;

private:
    std::uint32_t serializationId_;
};

/// Throws SerializableObjectError with the provider's code.
const vyr::StructDescriptor& GetStructDescriptor(vyr::IMetaInfoProvider& provider, std::uint32_t serializationId);

} // namespace nimbra::helpers
