#include "signatures/raw_external/raw_external_signature.h"

#include <vyr/framework.h>
#include <vyr/native_file.h>

namespace crypto::raw_external_signature {
namespace {

constexpr std::u16string_view kSuffix = u".sign";
/// The file is read whole, and anyone who can write beside the verified file chooses its size. A signature with its
/// chain takes a few kB.
constexpr std::uint64_t kMaxSize = 4 << 20;
constexpr vyr::AccessMode kAccess = vyr::FileAccess::Read | vyr::FileAccess::ShareRead | vyr::FileAccess::ShareDelete;

} // namespace

vyr::result_t LoadRawExternalSignature(vyr::ITracer* tracer, const vyr::u16string_t& fileName, vyr::Bytes& signature)
{
    vyr::u16string_t path = fileName;
    path.append(kSuffix);
    vyr::NativeFile file;
    VYR_RETURN_IF_FAILED(tracer, file.Open(path, kAccess, vyr::CreateDisposition::OpenExisting),
                         "Failed to open raw external signature file: '" << path << "'.");

    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer, file.GetSize(&size));
    if (size > kMaxSize)
        VYR_RETURN(tracer, vyr::errFileTooBig, "Too large external signature file: " << size);

    vyr::Bytes content(size);
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, file.Read(content.data(), static_cast<std::uint32_t>(size), &count));
    if (count < size)
        VYR_RETURN(tracer, vyr::errLessThan);

    VYR_TRACE_DEBUG(tracer, "Loaded raw external signature file: '" << path << "', size: " << count);
    signature = std::move(content);
    return vyr::sOK;
}

} // namespace crypto::raw_external_signature
