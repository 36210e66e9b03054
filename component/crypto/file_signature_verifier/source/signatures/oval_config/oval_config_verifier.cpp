// The OVAL configuration verifier: xmlsec checks the signature, with the key of the one certificate that is pinned.

// These lines are named by their component tracers.
#undef VYR_TRACE_LABEL
#define VYR_TRACE_LABEL ""

#include "signatures/oval_config/xml_tracers.h"
#include "signatures/oval_config/xmlsec_initializer.h"
#include "signatures/oval_config/xmlsec_io_manager.h"
#include "stream_readers.h"
#include "uncovered_room/uncovered_room.h"

#include <crypto/oval_config_signature/oval_config_verifier.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <internal/file_signature_verifier/class_factories.h>
#include <vyr/framework.h>

#include <libxml/parser.h>
#include <xmlsec/base64.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <memory>

namespace crypto::oval_config_signature {
namespace {

/// The signature is held in memory; with its certificates it takes a few kB.
constexpr std::uint64_t kMaxSignatureSize = 1 << 20;

/// Each reference may have the whole signature canonicalised again, and the content can be read by only one.
constexpr unsigned kMaxReferences = 16;

/// Canonical XML has its entities and default attributes filled in (XML-C14N §2.1). Given with each parse rather than
/// as a thread's defaults, these hold on every thread and leave the host's parsing alone.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET;

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

/// Answers every URI with the content.
class ContentIoOpener : public vyr::Implements<IIoOpener>
{
public:
    explicit ContentIoOpener(vyr::IIO* content) noexcept : content_(content) {}

    vyr::result_t Open(const char*, vyr::IIO** io) override
    {
        opened_ = true;
        *io = vyr::intrusive_ptr<vyr::IIO>(content_).detach();
        return vyr::sOK;
    }

    bool WasOpened() const noexcept { return opened_; }

private:
    vyr::intrusive_ptr<vyr::IIO> content_;
    bool opened_ = false;
};

bool DecodeBase64(vyr::ByteRange text, vyr::Bytes& bytes)
{
    const Owned<xmlSecBase64Ctx> decoder(xmlSecBase64CtxCreate(0, 0), xmlSecBase64CtxDestroy);
    if (!decoder)
        return false;

    constexpr std::size_t kGroupCharacters = 4;
    constexpr std::size_t kGroupBytes = 3;
    vyr::Bytes decoded(vyr::DivideRoundingUp(text.size(), kGroupCharacters) * kGroupBytes);
    const auto room = static_cast<xmlSecSize>(decoded.size());
    xmlSecSize size = 0;
    xmlSecSize lastSize = 0;
    if (xmlSecBase64CtxUpdate_ex(decoder.get(), text.data(), static_cast<xmlSecSize>(text.size()), decoded.data(), room,
                                 &size) < 0)
        return false;
    if (size < room && xmlSecBase64CtxFinal_ex(decoder.get(), decoded.data() + size, room - size, &lastSize) < 0)
        return false;

    decoded.resize(size + lastSize);
    bytes = std::move(decoded);
    return true;
}

vyr::Bytes CalculateCertificateThumbprint(vyr::ByteRange certificate)
{
    const auto calculator = crypto_provider::CreateHashCalculator(hash::HashClassId::Sha1);
    HashValue thumbprint;
    VYR_CHECK_RESULT(calculator->UpdateRange(certificate));
    VYR_CHECK_RESULT(calculator->Finalize(&thumbprint));
    return std::move(thumbprint.digest);
}

/// Whether the URI has no fragment, or one that every verifier must know (XMLDSIG §4.4.3.2): the whole document or one
/// ID. xmlsec would evaluate any XPath there, also one that is smuggled into a bare name.
bool HasPlainFragment(std::string_view uri)
{
    const std::size_t mark = uri.find('#');
    std::string_view name = mark == std::string_view::npos ? "" : uri.substr(mark + 1);
    if (name == "xpointer(/)")
        return true;

    constexpr std::pair<std::string_view, std::string_view> kIdForms[] = {{"xpointer(id('", "'))"},
                                                                          {"xpointer(id(\"", "\"))"}};
    for (const auto& [start, end] : kIdForms)
    {
        if (name.starts_with(start) && name.substr(start.size()).ends_with(end))
        {
            name = name.substr(start.size(), name.size() - start.size() - end.size());
            break;
        }
    }
    return name.find_first_of("()'\" \t\r\n") == std::string_view::npos;
}

/// Whether the URI names a document other than the signature's and a part of it. xmlsec then parses the content and
/// digests the canonical form of the part: what the parse leaves out (a DOCTYPE whose ATTLIST gives an element a
/// default attribute, which ElementTree, Java's DOM and `xmllint --dtdattr` read in; the XML declaration) or the part
/// does not hold (an element beside the one named by its ID) is not signed, and `#xpointer(/)` there has it digest
/// nothing at all. Only a URI without a fragment has the content's bytes digested, every one of them.
bool NamesPartOfAnotherDocument(std::string_view uri)
{
    return !uri.empty() && !uri.starts_with('#') && uri.find('#') != std::string_view::npos;
}

class OvalConfigVerifier : public vyr::Implements<IOvalConfigVerifier>
{
public:
    explicit OvalConfigVerifier(const vyr::ObjectCreationArgs& args)
        : tracer_(vyr::trace::MakeComponentTracer(args.GetTracer(), "crypt.ocv")), environment_(args.GetTracer())
    {}

    vyr::result_t Verify(vyr::IIO* signature, vyr::IIO* content, vyr::ByteRange expectedThumbprint) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Info, "thumbprint=" << vyr::text::hex_bytes(expectedThumbprint));
        if (!signature)
            VYR_RETURN(tracer_, vyr::errInvalidArgument);
        vyr::Bytes text;
        VYR_PASS_IF_FAILED(ReadSignature(*signature, text));

        const LibxmlTracer libxmlTracer(tracer_);
        const Owned<xmlDoc> document(
            xmlReadMemory(vyr::AsText(text).data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions),
            xmlFreeDoc);
        if (!document)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Parse failed");
        xmlNode* const root = xmlDocGetRootElement(document.get());
        if (!root)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "No root element");
        if (!xmlSecCheckNodeName(root, xmlSecNodeSignature, xmlSecDSigNs))
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Root element is not Signature");

        vyr::Bytes certificate;
        VYR_PASS_IF_FAILED(ReadCertificate(root, certificate));
        if (expectedThumbprint != vyr::ByteRange(CalculateCertificateThumbprint(certificate)))
            VYR_RETURN(tracer_, vyr::errObjectUntrusted, "Untrusted certificate");

        const Owned<xmlSecDSigCtx> context(xmlSecDSigCtxCreate(nullptr), xmlSecDSigCtxDestroy);
        if (!context)
            VYR_RETURN(tracer_, vyr::errOutOfMemory, "Cannot create xmlSecDSigCtx");
        VYR_PASS_IF_FAILED(Configure(*context, certificate));
        VYR_PASS_IF_FAILED(CheckReferences(root));
        VYR_PASS_IF_FAILED(VerifySignature(*context, root, content));
        VYR_PASS_IF_FAILED(FindArchive(text));
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer_)

private:
    vyr::result_t ReadSignature(vyr::IIO& signature, vyr::Bytes& text) const
    {
        std::uint64_t size = 0;
        VYR_RETURN_IF_FAILED(tracer_, signature.GetSize(&size), "cannot get signature IO size");
        if (size > kMaxSignatureSize)
            VYR_RETURN(tracer_, vyr::errMoreThan,
                       "signature IO size " << size << " exceeds limit " << kMaxSignatureSize);

        text.resize(size);
        std::uint32_t count = 0;
        VYR_RETURN_IF_FAILED(tracer_, signature.Read(text.data(), static_cast<std::uint32_t>(size), &count));
        if (count < size)
            VYR_RETURN(tracer_, vyr::errLessThan,
                       "Partial read: " << count << " bytes out of " << size << " were read");
        return vyr::sOK;
    }

    vyr::result_t ReadCertificate(xmlNode* signature, vyr::Bytes& certificate) const
    {
        const xmlNode* element = xmlSecFindNode(signature, xmlSecNodeX509Certificate, xmlSecDSigNs);
        if (!element)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "No X509Certificate node");

        const Owned<xmlBuffer> text(xmlBufferCreate(), xmlBufferFree);
        if (!text || xmlNodeBufGetContent(text.get(), element) != 0)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Cannot get content of X509Certificate node");
        if (!DecodeBase64({xmlBufferContent(text.get()), static_cast<std::size_t>(xmlBufferLength(text.get()))},
                          certificate))
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Cannot base64-decode content of X509Certificate node");
        return vyr::sOK;
    }

    vyr::result_t Configure(xmlSecDSigCtx& context, vyr::ByteRange certificate) const
    {
        // With only digests allowed, a reference cannot filter what it covers.
        for (const xmlSecTransformId digest :
             {xmlSecOpenSSLTransformSha1Id, xmlSecOpenSSLTransformSha256Id, xmlSecOpenSSLTransformSha512Id})
        {
            if (xmlSecDSigCtxEnableReferenceTransform(&context, digest) != 0)
                VYR_RETURN(tracer_, vyr::errOutOfMemory, "Cannot enable reference transform");
        }

        // Anyone can add a manifest. Its references decide nothing, so they must not consume the content either.
        context.flags |= XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;

        context.signKey = xmlSecOpenSSLAppKeyLoadMemory(certificate.data(), static_cast<xmlSecSize>(certificate.size()),
                                                        xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
        if (!context.signKey)
            VYR_RETURN(tracer_, vyr::errObjectUntrusted, "Invalid certificate");
        return vyr::sOK;
    }

    /// xmlsec follows the references before it checks their signature, so anyone chooses the work that they cause.
    vyr::result_t CheckReferences(xmlNode* signature) const
    {
        xmlNode* const signedInfo = xmlFirstElementChild(signature);
        unsigned count = 0;
        for (xmlNode* node = xmlFirstElementChild(signedInfo); node; node = xmlNextElementSibling(node))
        {
            if (!xmlSecCheckNodeName(node, xmlSecNodeReference, xmlSecDSigNs))
                continue;
            if (++count > kMaxReferences)
                VYR_RETURN(tracer_, vyr::errUnspecified, "More than " << kMaxReferences << " references");

            const Owned<xmlChar> uri(xmlGetProp(node, xmlSecAttrURI), [](xmlChar* text) { xmlFree(text); });
            if (!uri)
                continue;
            const std::string_view text = reinterpret_cast<const char*>(uri.get());
            if (!HasPlainFragment(text))
                VYR_RETURN(tracer_, vyr::errUnspecified, "Reference URI holds an XPath expression");
            if (NamesPartOfAnotherDocument(text))
                VYR_RETURN(tracer_, vyr::errObjectUntrusted,
                           "Untrusted, a reference covers the content as parsed XML rather than its bytes: " << text);
        }
        return vyr::sOK;
    }

    vyr::result_t VerifySignature(xmlSecDSigCtx& context, xmlNode* signature, vyr::IIO* content) const
    {
        const auto opener = vyr::MakeObject<ContentIoOpener>(content);
        IIoOpener* const previous = XmlsecIoManager::SetThreadIoOpener(opener.get());
        const int result = xmlSecDSigCtxVerify(&context, signature);
        XmlsecIoManager::SetThreadIoOpener(previous);

        VYR_TRACE_DEBUG(tracer_, "verifyResult=" << result << ", status=" << context.status);
        if (result != 0)
            VYR_RETURN(tracer_, vyr::errUnspecified, "xmlSecDSigCtxVerify failed");
        if (context.status != xmlSecDSigStatusSucceeded)
            VYR_RETURN(tracer_, vyr::errObjectUntrusted, "Untrusted, status=" << context.status);
        if (content && !opener->WasOpened())
            VYR_RETURN(tracer_, vyr::errObjectUntrusted, "Untrusted, no reference covers the content");
        return vyr::sOK;
    }

    /// The signature is a file of its own, which no archive reader knows, and of it only the canonical form of its
    /// SignedInfo is signed: its objects, its key information, its comments and what lies between its tags hold
    /// whatever a forger writes, and readers that search a file they do not know find an archive there (unar writes
    /// out a BinHex file in an object's text). So all of it is room, searched as a file that is only a signature is.
    vyr::result_t FindArchive(vyr::ByteRange text) const
    {
        filesystem_services::UncoveredRoom room;
        room.AddRange(0, text.size());
        room.AddFilePart(0, text.size());
        filesystem_services::detail::MemoryStreamReader file(text);
        filesystem_services::UncoveredFinding finding;
        VYR_RETURN_IF_FAILED(tracer_, room.Find(file, false, finding), "cannot search the signature");
        if (finding.archive != filesystem_services::UncoveredArchive::None)
            VYR_RETURN(tracer_, vyr::errObjectUntrusted,
                       "Untrusted, the signature holds "
                           << filesystem_services::file_signature_verifier::detail::GetArchiveName(finding.archive)
                           << " at " << finding.offset);
        return vyr::sOK;
    }

    const vyr::TracerHolder tracer_;
    const XmlsecInitializer environment_;
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateOvalConfigVerifier(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<OvalConfigVerifier, vyr::IObject>(args);
}

} // namespace crypto::oval_config_signature
