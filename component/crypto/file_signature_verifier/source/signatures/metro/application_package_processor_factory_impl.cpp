/*
 * Builds a package processor in a fixed order: the expected digest is taken from the signature
 * file, the block map is copied into memory, the copy is hashed and compared, and only then is it
 * parsed as XML. Apart from the two initial seeks, a step that fails ends the call. Two hash types
 * are in play: the signature file names the one for the block map as a whole, and the block map's
 * HashMethod attribute names the one for the blocks of the packaged files.
 */
#include "signatures/metro/application_package_processor_factory_impl.h"

#include "format_processors/p7x_format.h"
#include "internal_factory.h"

#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/framework.h>
#include <vyr/memory_io.h>

namespace filesystem_services::application_package_processor {
namespace {

namespace provider = crypto::crypto_provider;
namespace p7x = authenticode::p7x;

constexpr std::uint32_t kCopyBufferSize = 1 << 15;

struct HashMethod
{
    /// What follows the last '#' of the method's URI.
    std::u16string_view fragment;
    provider::HashType type;
    const char* name;
};

constexpr HashMethod kHashMethods[] = {
    {u"sha256", provider::HashType::Sha256, "SHA-256"},
    {u"sha384", provider::HashType::Sha384, "SHA-384"},
    {u"sha512", provider::HashType::Sha512, "SHA-512"},
};

// Copies from the current position of source until a read gives no bytes. If each read fills the
// buffer, 70000 bytes arrive as 32768, 32768 and 4464, and a fourth read of 0 ends the loop.
vyr::result_t CopyIo(vyr::IIO& source, vyr::IIO& target)
{
    vyr::WindowBytes buffer(kCopyBufferSize);
    for (;;)
    {
        std::uint32_t read = 0;
        VYR_PASS_IF_FAILED(source.Read(buffer.data(), kCopyBufferSize, &read));
        if (read == 0)
            return vyr::sOK;

        std::uint32_t written = 0;
        VYR_PASS_IF_FAILED(target.Write(buffer.data(), read, &written));
        // A short write is not retried, since the copy would lack bytes.
        if (written != read)
            return vyr::errUnspecified;
    }
}

vyr::result_t Rewind(vyr::IIO& io)
{
    return io.Seek(vyr::SeekOrigin::Begin, 0, nullptr);
}

/// An empty stream gives a document that holds only a root of the given name.
vyr::result_t OpenXmlStorage(vyr::IServiceLocator* locator, vyr::IIO& io, const char* rootName, vyr::IXmlStorage** root)
{
    vyr::intrusive_ptr<vyr::IXmlStorageFactory2> factory;
    VYR_PASS_IF_FAILED(vyr::TryGetInterface(locator, factory.put()));
    if (!factory)
        return vyr::errInterfaceNotSupported;

    std::uint64_t size = 0;
    VYR_PASS_IF_FAILED(io.GetSize(&size));
    return size == 0 ? factory->CreateStorage(&io, rootName, root) : factory->LoadStorage(&io, true, root);
}

} // namespace

// The out pointer is written in the last step alone, so a failure leaves it untouched. The
// processor then owns the copy, the document and the calculator.
vyr::result_t ApplicationPackageProcessorFactoryImpl::CreateApplicationPackageProcessor(
    vyr::IIO& applicationIo, vyr::IIO& p7xIo, IApplicationPackageProcessor** processor) const
{
    // A failed seek is only traced, for the stream may already stand at its start. If it does not,
    // the block map's digest comes out different and CheckBlockMap refuses it.
    VYR_TRACE_IF_FAILED(tracer_, Warning, Rewind(applicationIo), "cannot seek AppxBlockMap.xml IO, try to use as is");
    VYR_TRACE_IF_FAILED(tracer_, Warning, Rewind(p7xIo), "Warning: cannot seek .p7x IO, try to use as is");

    crypto::HashValue expected;
    VYR_RETURN_IF_FAILED(tracer_, ProcessP7xFile(p7xIo, expected));

    // The copy makes sure that the bytes which are parsed are the bytes which were hashed.
    BlockMap blockMap;
    VYR_RETURN_IF_FAILED(tracer_, vyr::memory_io::CreateMemoryIo({}, blockMap.io.put()),
                         "cannot create memory IO for application package content");
    VYR_RETURN_IF_FAILED(tracer_, CopyIo(applicationIo, *blockMap.io),
                         "cannot copy application package content to memory IO");
    VYR_PASS_IF_FAILED(CheckBlockMap(*blockMap.io, expected));

    // Hashing has moved the position away from the start, and the parser must begin at the first
    // byte.
    VYR_RETURN_IF_FAILED(tracer_, Rewind(*blockMap.io), "cannot seek memory IO to beginning");
    VYR_RETURN_IF_FAILED(tracer_, OpenXmlStorage(locator_.get(), *blockMap.io, "BlockMap", blockMap.root.put()),
                         "cannot read AppxBlockMap.xml as XML file");

    // This type stands in the document itself, so it is read only after CheckBlockMap has accepted
    // the bytes. It may differ from the type that hashed the block map.
    HashType blockHashType = HashType::None;
    VYR_PASS_IF_FAILED(GetBlockHashType(*blockMap.root, blockHashType));
    VYR_RETURN_IF_FAILED(tracer_, CreateNewHashCalculator(blockHashType, blockMap.blockHashCalculator.put()));

    *processor = MakeApplicationPackageProcessor(tracer_, std::move(blockMap)).detach();
    return vyr::sOK;
}

// Reads the whole file into memory, takes the marker off its front and parses the rest. The digest
// is handed over only on success.
vyr::result_t ApplicationPackageProcessorFactoryImpl::ProcessP7xFile(vyr::IIO& p7xIo,
                                                                     crypto::HashValue& blockMapHash) const
{
    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer_, p7xIo.GetSize(&size), "cannot get size of application signature file");
    // Both bounds are checked before the buffer is allocated. The upper one limits the memory that
    // a file can claim, the lower one makes sure that there is a marker to take.
    if (size > p7x::kMaxFileSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "application signature file is too large");
    if (size < p7x::kMarkerSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "application signature file is too small");

    vyr::Bytes file(size);
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer_, p7xIo.Read(file.data(), static_cast<std::uint32_t>(size), &count),
                         "cannot read application signature file");
    if (count != size)
        VYR_RETURN(tracer_, vyr::errUnexpected, "wrong read of application signature file");

    // TakeLe moves the range past the marker, so that ParseSignedData gets only the signed data
    // behind it.
    vyr::ByteRange signature = file;
    if (vyr::TakeLe<std::uint32_t>(signature) != p7x::kMarker)
        VYR_RETURN(tracer_, vyr::errInvalidSignature, "application signature file has wrong marker");

    provider::SignedDataInfo info;
    info.flags = provider::SignedDataFlag::SpcContent;
    VYR_RETURN_IF_FAILED(tracer_, provider::PkcsProcessor(tracer_).ParseSignedData(signature, info));
    // An id of 0 counts as no digest. Without one there is nothing to hold the block map against,
    // so the call fails here.
    if (!info.packedDigests || info.packedDigests->blockMapHash.id == 0)
        VYR_RETURN(tracer_, vyr::errUnspecified);

    blockMapHash = std::move(info.packedDigests->blockMapHash);
    return vyr::sOK;
}

vyr::result_t ApplicationPackageProcessorFactoryImpl::CheckBlockMap(vyr::IIO& io,
                                                                    const crypto::HashValue& expected) const
{
    VYR_RETURN_IF_FAILED(tracer_, Rewind(io), "cannot seek memory IO to beginning");

    vyr::intrusive_ptr<IProviderHashCalculator> calculator;
    VYR_RETURN_IF_FAILED(tracer_, CreateNewHashCalculator(HashType{expected.id}, calculator.put()),
                         "cannot create hash calculator");

    // The id is copied from the expected value, so CheckFileHash can only find a difference in the
    // digest.
    crypto::HashValue actual{expected.id, {}};
    VYR_RETURN_IF_FAILED(tracer_, CalculateFileHash(io, *calculator, actual.digest));
    VYR_RETURN_IF_FAILED(tracer_, CheckFileHash(tracer_, actual, expected),
                         "application package content file has wrong hash");
    return vyr::sOK;
}

// Hashes from wherever the stream stands, which is why CheckBlockMap rewinds first. The caller's
// digest is replaced only when all three calculator calls have succeeded.
vyr::result_t ApplicationPackageProcessorFactoryImpl::CalculateFileHash(vyr::IIO& io,
                                                                        IProviderHashCalculator& calculator,
                                                                        vyr::Bytes& digest) const
{
    VYR_TRACE_BEGIN(tracer_, Info);
    crypto::HashValue hash;
    VYR_RETURN_IF_FAILED(tracer_, calculator.Init());
    VYR_RETURN_IF_FAILED(tracer_, calculator.UpdateFromStream(&io));
    VYR_RETURN_IF_FAILED(tracer_, calculator.Finalize(&hash));
    // An empty digest would equal an empty expected one, so it is a failure even when Finalize
    // succeeds.
    if (hash.digest.empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Error: cannot copy file hash");

    digest = std::move(hash.digest);
    VYR_RETURN_AT(tracer_, Info, vyr::sOK,
                  "Hash of " << vyr::text::format_hex(reinterpret_cast<std::uintptr_t>(&io)) << " is "
                             << SizedDigest{digest});
}

// Only the fragment decides: a URI that ends in #sha384 gives Sha384, whatever stands before the
// mark. The comparison is exact, so #SHA384 and a bare # at the end are both unsupported.
vyr::result_t ApplicationPackageProcessorFactoryImpl::GetBlockHashType(vyr::IXmlStorage& root, HashType& type) const
{
    vyr::u16string_t uri;
    VYR_RETURN_IF_FAILED(tracer_, GetTextAttribute(root, "HashMethod", uri), "There is no hash method definition");
    const std::size_t mark = uri.view().rfind(u'#');
    if (mark == std::u16string_view::npos)
        VYR_RETURN(tracer_, vyr::errUnspecified, "cannot determine hash method");

    for (const HashMethod& method : kHashMethods)
    {
        if (uri.view().substr(mark + 1) == method.fragment)
        {
            VYR_TRACE_INFO(tracer_, "AppxBlockMap.xml uses " << method.name);
            type = method.type;
            return vyr::sOK;
        }
    }
    VYR_RETURN(tracer_, vyr::errNotSupported, "Error: unsupported hash type - " << uri);
}

// Serves both the block map's own digest and those of the blocks. A type without an algorithm id
// ends in errNotSupported.
vyr::result_t
ApplicationPackageProcessorFactoryImpl::CreateNewHashCalculator(HashType type,
                                                                IProviderHashCalculator** calculator) const
{
    const auto id = provider::FindAlgorithmIdByHashType(type);
    if (id == crypto::hash::HashClassId::None)
        VYR_RETURN(tracer_, vyr::errNotSupported);
    return file_signature_verifier::detail::CreateInternalObject(id, calculator);
}

} // namespace filesystem_services::application_package_processor
