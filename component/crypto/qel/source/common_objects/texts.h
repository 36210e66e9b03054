// How the service's enumerations, flags and results look in a trace.
#pragma once

#include <crypto/qel/roots_providers.h>
#include <crypto/qel/service.h>
#include <vyr/format.h>

namespace crypto::qel {

vyr::TextStream& operator<<(vyr::TextStream& stream, QelFileFormat format);
vyr::TextStream& operator<<(vyr::TextStream& stream, QelHashAlgorithm algorithm);

// 0x00000041 {Signed|UNKNOWN=0x40}
vyr::TextStream& operator<<(vyr::TextStream& stream, const QelVerificationFlags& flags);
vyr::TextStream& operator<<(vyr::TextStream& stream, const CreateVerifierOptions& options);
vyr::TextStream& operator<<(vyr::TextStream& stream, const TestRootHandlingPolicyFlags& flags);

vyr::TextStream& operator<<(vyr::TextStream& stream, IQelVerificationResult& result);

/// The shorter forms of the result handler's lines: "Signed|0x40" or "None", and "PortableExecutable32".
template <class T>
struct Brief
{
    T value;
};

template <class T>
Brief(T) -> Brief<T>;

vyr::TextStream& operator<<(vyr::TextStream& stream, Brief<QelVerificationFlags> flags);
vyr::TextStream& operator<<(vyr::TextStream& stream, Brief<QelFileFormat> format);

/// Prints as "[size: 2, data: 01ab]", and leaves out the middle of long data.
struct BytesText
{
    vyr::ByteRange bytes;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, BytesText text);

/// Prints as "Unknown QEL kind: 50x00000005".
struct UnknownValueText
{
    const char* kind;
    std::int32_t value;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, UnknownValueText text);

} // namespace crypto::qel
