// vyrcheck qel: the qel verifier's verdict on each file.
#include "command.h"

#include <host/file_problem.h>
#include <host/pki_files.h>
#include <host/qel_service.h>
#include <host/streams.h>

namespace cli {
namespace {

using namespace crypto::qel;
using enum QelVerificationFlag;

struct VerdictWord
{
    QelVerificationFlag flag;
    const char* word;
};

/// For a file that is not trusted, the first row whose flag is set holds.
constexpr VerdictWord kRefusalWords[] = {
    {SignatureValueNotMatched, "tampered"},
    {MalformedContent, "invalid"},
    {Revoked, "revoked"},
    {Expired, "expired"},
    {Signed, "untrusted"},
};

const char* ToRefusalWord(QelVerificationFlags flags) noexcept
{
    for (const VerdictWord& row : kRefusalWords)
    {
        if (flags.Has(row.flag))
            return row.word;
    }
    return "unsigned";
}

/// What a result object tells; all zero without one.
struct Outcome
{
    QelVerificationFlags flags;
    std::uint64_t checkedContentSize = 0;
    std::uint64_t signatureSize = 0;
};

Outcome ReadOutcome(const VerificationResultPtr& result)
{
    Outcome outcome;
    if (result)
    {
        result->GetVerificationResultFlags(outcome.flags);
        result->GetCheckedContentSize(outcome.checkedContentSize);
        result->GetEmbeddedSignatureContainerSize(outcome.signatureSize);
    }
    return outcome;
}

void PrintResult(Output& output, const std::string& file, vyr::result_t code, const Outcome& outcome)
{
    const bool trusted = code == vyr::sOK;
    Report report = MakeFileReport(code, trusted, file, outcome.flags, kQelVerificationFlagNames);
    // A file that cannot be read whole reads as unsigned.
    if (!trusted && (code != vyr::errObjectUntrusted || !host::FindPathProblem(file).empty()))
        return output.PrintFailure(report, host::DescribePathFailure(file, code));

    report.Add("checkedContentSize", static_cast<std::int64_t>(outcome.checkedContentSize))
        .Add("signatureSize", static_cast<std::int64_t>(outcome.signatureSize));
    // A qel result does not name the signer.
    output.PrintVerdict(report, trusted, trusted ? "trusted" : ToRefusalWord(outcome.flags), {}, file);
}

bool IsEmpty(vyr::IIO& stream)
{
    std::uint64_t size = 0;
    return vyr::SUCCEEDED(stream.GetSize(&size)) && size == 0;
}

/// A catalogue that is not trusted vouches for nothing, which the verdicts on its files then show.
void LoadCatalogue(IQelSignatureVerifier& verifier, const std::string& path)
{
    const auto catalogues = vyr::QueryInterfaceOrThrow<IQelExternalSignaturesCatalog>(&verifier);
    const auto stream = host::OpenFile(path);
    const vyr::result_t code = catalogues->LoadExternalSignaturesCatalog(stream.get());
    // The verifier, which allocates no buffer of no bytes, reports an empty catalogue as a want of memory.
    if (vyr::FAILED(code) && IsEmpty(*stream) && host::FindPathProblem(path).empty())
        throw host::Error(code, "--catalog " + path + ": an empty file, which holds no catalogue", host::Error::kWhole);
    if (code == vyr::errObjectUntrusted)
        PrintError(path + ": " + host::DescribeResult(code));
    else
        host::CheckPath(code, path);
}

/// Why the verifier refused a root, which its code does not tell: a key of another kind is named.
std::string DescribeRootFailure(const std::string& path, vyr::result_t code)
{
    for (const host::PkiObject& certificate : host::ReadPkiObjects({path}, host::PkiKind::Certificate))
    {
        const host::KeyAlgorithm algorithm = host::ReadKeyAlgorithm(certificate.der);
        if (!algorithm.gost2012)
            return "not a GOST certificate: the key of " + host::ReadSubject(certificate.der) + " is " +
                   algorithm.name + ", and a qel root has a key of GOST R 34.10-2012";
    }
    return host::DescribeResult(code);
}

vyr::Bytes EncodePurpose(const std::string& purpose)
try
{
    return host::EncodeOid(purpose);
}
catch (const host::Error& error)
{
    throw host::Error(error.Code(),
                      "--purpose " + purpose + ": not an object identifier in dotted decimal, such as " +
                          "1.3.6.1.5.5.7.3.3",
                      host::Error::kWhole);
}

vyr::result_t VerifyFile(IQelSignatureVerifier& verifier, const std::string& path, vyr::ByteRange purpose,
                         VerificationResultPtr& result)
try
{
    return verifier.VerifyObject(host::OpenFile(path).get(), purpose, result.put());
}
catch (const host::Error& error)
{
    return error.Code();
}

class QelCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.List(
            {"--root", "P",
             "Trust anchors: a PEM or DER file, or a folder of such files; a folder inside one is passed over, a file "
             "that cannot be read stops the run",
             true},
            roots_);
        options.Text({"--purpose", "OID", "What the signer must be allowed to sign, in dotted decimal", true},
                     purpose_);
        options.Text({"--revocation", "F", "A container with a revocation database for every root"}, revocation_);
        options.List({"--catalog", "F", "A catalogue that may vouch for a file"}, catalogues_);
        options.List({"FILE", "", "The files to verify", true}, files_);
    }

    void Run(host::Host& host, Output& output) override
    {
        const vyr::Bytes purpose = EncodePurpose(purpose_);
        const vyr::intrusive_ptr<IQelSignatureVerifier> verifier = CreateVerifier(host);
        for (const std::string& catalogue : catalogues_)
            LoadCatalogue(*verifier, catalogue);

        for (const std::string& file : files_)
        {
            VerificationResultPtr result;
            const vyr::result_t code = VerifyFile(*verifier, file, purpose, result);
            PrintResult(output, file, code, ReadOutcome(result));
        }
    }

private:
    /// A root that the service cannot take fails every verifier, so each is tried alone to name the one at fault.
    void CheckEachRoot(host::Host& host) const
    {
        for (const std::string& root : roots_)
        {
            const auto roots = vyr::MakeObject<host::QelRoots>();
            roots->AddTrustedRoots(kAllRootsClassId, {root});
            vyr::intrusive_ptr<IQelSignatureVerifier> verifier;
            const vyr::result_t code =
                host::RegisterQelService(host, roots)
                    ->CreateVerifier(kAllRootsClassId, CreateVerifierOption::RevocationDatabaseIsOptional, verifier);
            if (vyr::FAILED(code))
                throw host::Error(code, "--root " + root + ": " + DescribeRootFailure(root, code), host::Error::kWhole);
        }
    }

    /// The provider reads no more than the file's size, and takes an empty file for no container at all, which would
    /// leave revocation unchecked.
    void CheckRevocation() const
    {
        if (revocation_.empty())
            return;
        const auto stream = host::OpenFile(revocation_);
        if (const std::string problem = host::FindPathProblem(revocation_); !problem.empty())
            throw host::Error(vyr::errInvalidArgument, host::DescribePathFailure(revocation_, problem),
                              host::Error::kWhole);
        if (IsEmpty(*stream))
            throw host::Error(vyr::errInvalidArgument,
                              "--revocation " + revocation_ + ": an empty file, which holds no revocation database",
                              host::Error::kWhole);
    }

    vyr::intrusive_ptr<IQelSignatureVerifier> CreateVerifier(host::Host& host) const
    {
        CheckEachRoot(host);
        CheckRevocation();
        const auto roots = vyr::MakeObject<host::QelRoots>();
        roots->AddTrustedRoots(kAllRootsClassId, roots_);
        const auto service = host::RegisterQelService(host, roots);

        CreateVerifierOptions options = CreateVerifierOption::RevocationDatabaseIsOptional;
        if (!revocation_.empty())
        {
            host::RegisterQelCrlProvider(host, revocation_);
            options = CreateVerifierOption::RevocationDatabaseIsRequired;
        }
        vyr::intrusive_ptr<IQelSignatureVerifier> verifier;
        std::string rootOption = "--root";
        for (const std::string& root : roots_)
            rootOption += ' ' + root;
        host::Check(service->CreateVerifier(kAllRootsClassId, options, verifier), rootOption);
        return verifier;
    }

    std::vector<std::string> roots_;
    std::string purpose_;
    /// Empty when none is given: an empty path is refused, so that it cannot switch revocation off.
    std::string revocation_;
    std::vector<std::string> catalogues_;
    std::vector<std::string> files_;
};

} // namespace

std::unique_ptr<Command> MakeQelCommand()
{
    return std::make_unique<QelCommand>();
}

} // namespace cli
