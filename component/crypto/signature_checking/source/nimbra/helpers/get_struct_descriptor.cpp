/*
 * Turns a failed lookup of a type's description into an exception whose text carries the
 * serialization id in hex and the result in words.
 */
#include "get_struct_descriptor.h"

#include "host_result.h"

#include <vyr/text/encoding.h>

namespace nimbra::helpers {

vyr::u16string_t SerializableObjectError::GetMessage() const
{
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the bare message, since the result is worded differently here.
    return vyr::text::ToUtf16(vyr::Format('"', vyr::Exception::GetMessage(),
                                          "\" {serid:", vyr::text::format_hex8(serializationId_),
                                          "}: ", crypto::signature_checking::HostResult{GetResult()}));
}

const vyr::StructDescriptor& GetStructDescriptor(vyr::IMetaInfoProvider& provider, std::uint32_t serializationId)
{
    const vyr::StructDescriptor* descriptor = nullptr;
    const vyr::result_t result = provider.GetStructDescriptor(serializationId, &descriptor);
    // Success with a null descriptor also throws, as errUnspecified, because the provider's own
    // code would then report no failure.
    if (vyr::FAILED(result) || !descriptor)
        throw SerializableObjectError(VYR_HERE, vyr::FAILED(result) ? result : vyr::errUnspecified,
                                      u"Can't get metainfo", serializationId);
    // Refers to the object the provider pointed at; nothing here copies it or prolongs its life.
    return *descriptor;
}

} // namespace nimbra::helpers
