// Compares one file of an application package with the digests that the block map lists for its blocks.
#pragma once

#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/tracer.h>
#include <vyr/xml_storage.h>

namespace filesystem_services::application_package_processor {

using crypto::crypto_provider::IProviderHashCalculator;

/// sOK when the "Block" children of `file` and the blocks of `content` agree one to one, sFalse when they do not.
vyr::result_t CheckHashOfApplicationFile(vyr::ITracer* tracer, vyr::IIO& content, vyr::IXmlStorage& file,
                                         IProviderHashCalculator& calculator);

/// errInvalidSignature for different digests, errInvalidArgument for digests of different kinds.
vyr::result_t CheckFileHash(vyr::ITracer* tracer, const crypto::HashValue& actual, const crypto::HashValue& expected);

/// A value that is not text counts as missing.
vyr::result_t GetTextAttribute(vyr::IXmlStorage& element, const char* name, vyr::u16string_t& text);

/// Prints as Size:2, Data [01ab].
struct SizedDigest
{
    vyr::ByteRange digest;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const SizedDigest& value);

} // namespace filesystem_services::application_package_processor
