// vyrcheck package: the verdict on an unpacked package's signature, then on each of its files.
#include "command.h"
#include "file_verdict.h"

#include <crypto/file_signature_verifier/application_package_processor.h>
#include <host/file_problem.h>
#include <host/package_digests.h>
#include <host/streams.h>
#include <os/filesystem.h>
#include <vyr/native_file.h>

#include <algorithm>
#include <set>

namespace cli {
namespace {

using namespace filesystem_services;

/// The package's own bookkeeping, which no block map lists: the signature covers these two itself, and names the others
/// that it covers by records of their own.
constexpr const char* kFootprintFiles[] = {"AppxBlockMap.xml", "AppxSignature.p7x"};

/// Adds everything below `folder` that is not itself a folder, by its name from the top of the package.
void ListFiles(const std::string& folder, const std::string& prefix, std::set<std::string>& names)
{
    std::vector<os::DirectoryEntry> entries;
    host::CheckPath(vyr::ResultFromOsError(os::ListDirectory(folder, entries)), folder, host::PathKind::Folder);
    for (const os::DirectoryEntry& entry : entries)
    {
        if (entry.kind == os::FileKind::Directory)
            ListFiles(folder + '/' + entry.name, prefix + entry.name + '/', names);
        else
            names.insert(prefix + entry.name);
    }
}

bool LeavesFolder(const std::string& name)
{
    return name.starts_with('/') || ('/' + name + '/').find("/../") != std::string::npos;
}

class PackageCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.Text({"--p7x", "F", "The package's signature file, AppxSignature.p7x", true}, signatureFile_);
        options.Text({"--block-map", "F", "The package's AppxBlockMap.xml", true}, blockMapFile_);
        DeclareTrustOptions(options, trust_);
        options.Text({"DIR", "", "The folder that the package was unpacked into", true}, folder_);
    }

    void Run(host::Host& host, Output& output) override
    {
        const host::FileVerifier verifier(host, trust_);
        ListFiles(folder_, "", present_);

        // Read once, so that the signature which is verified is the one which names the block map.
        const std::vector<std::uint8_t> signature = host::ReadNamedFile(signatureFile_);
        VerifySignature(verifier, signature, host.GetClock().GetCurrentTime(), output);
        footprintDigests_ = host::ReadPackageFileDigests(signature);

        const auto factory = vyr::query_interface_cast<IApplicationPackageProcessorFactory>(&verifier.GetVerifier());
        vyr::intrusive_ptr<IApplicationPackageProcessor> processor;
        const vyr::result_t code = factory->CreateApplicationPackageProcessor(
            host::OpenFile(blockMapFile_).get(), host::OpenMemory(signature).get(), processor.put());
        if (code == vyr::errInvalidSignature && host::FindPathProblem(blockMapFile_).empty())
            return Print(output, blockMapFile_, code, "tampered");
        host::CheckPath(code, blockMapFile_);
        VerifyFiles(*processor, output);
    }

private:
    void VerifySignature(const host::FileVerifier& verifier, vyr::ByteRange signature, vyr::datetime::TimeValue now,
                         Output& output)
    {
        const VerificationSettings2 settings = verifier.MakeSettings();
        VerificationResult2 result;
        const vyr::result_t code =
            verifier.GetVerifier().VerifySignatureByIo(host::OpenMemory(signature).get(), &settings, &result);
        PrintFileVerdict(output, signatureFile_, code, result, now, settings.flags);
        signatureTrusted_ = code == vyr::sOK;
        signer_ = ToText(result.signatureInfo.signerName);
    }

    void VerifyFiles(IApplicationPackageProcessor& processor, Output& output) const
    {
        std::set<std::string> unlisted = present_;
        for (const char* name : kFootprintFiles)
            unlisted.erase(name);
        // [Content_Types].xml and CodeIntegrity.cat are covered only where the signature has a record of them: one
        // that it has none of is as unlisted as any other file.
        for (const host::PackageFileDigest& stated : footprintDigests_.value_or(std::vector<host::PackageFileDigest>()))
            unlisted.erase(stated.name);

        vyr::intrusive_ptr<IApplicationPackageEnumerator> files;
        host::Check(processor.Enum(files.put()), blockMapFile_);
        ApplicationPackageFileInfo file;
        vyr::result_t next = vyr::sOK;
        while ((next = files->Next(&file)) == vyr::sOK)
        {
            std::string name = ToText(file.name);
            std::replace(name.begin(), name.end(), '\\', '/');
            unlisted.erase(name);
            VerifyFile(processor, name, file.context, output);
        }
        host::Check(next, blockMapFile_);
        VerifyFootprintFiles(output);

        for (const std::string& name : unlisted)
            Print(output, folder_ + '/' + name, vyr::sFalse, "unlisted");
    }

    void VerifyFile(IApplicationPackageProcessor& processor, const std::string& name, std::uint32_t context,
                    Output& output) const
    {
        const std::string path = folder_ + '/' + name;
        try
        {
            if (LeavesFolder(name))
                throw host::Error(vyr::errInvalidPathName, path + ": the name leaves the package's folder");
            if (!present_.contains(name))
                return Print(output, path, vyr::errFileNotFound, "missing");

            const vyr::result_t code = processor.Verify(host::OpenFile(path).get(), &context);
            host::CheckPath(code, path);
            Print(output, path, code, code != vyr::sOK ? "tampered" : signatureTrusted_ ? "trusted" : "untrusted");
        }
        catch (const host::Error& error)
        {
            output.PrintFailure(Report(error.Code()).Add("trusted", false).Add("file", path), error.what());
        }
    }

    /// The block map lists neither [Content_Types].xml nor CodeIntegrity.cat, but the signature vouches for each by a
    /// digest of its own where it has one: the file must then be there and have that digest.
    void VerifyFootprintFiles(Output& output) const
    {
        if (!footprintDigests_)
        {
            const host::Error error(vyr::errInvalidSignature,
                                    signatureFile_ + ": cannot read the digests that it states for the package's files",
                                    host::Error::kWhole);
            output.PrintFailure(Report(error.Code()).Add("trusted", false).Add("file", signatureFile_), error.what());
            return;
        }
        for (const host::PackageFileDigest& stated : *footprintDigests_)
        {
            const std::string path = folder_ + '/' + stated.name;
            try
            {
                if (!present_.contains(stated.name))
                {
                    Print(output, path, vyr::errFileNotFound, "missing");
                    continue;
                }
                const vyr::result_t code = host::CompareWithDigest(stated, *host::OpenFile(path));
                host::CheckPath(code, path);
                Print(output, path, code, code != vyr::sOK ? "tampered" : signatureTrusted_ ? "trusted" : "untrusted");
            }
            catch (const host::Error& error)
            {
                output.PrintFailure(Report(error.Code()).Add("trusted", false).Add("file", path), error.what());
            }
        }
    }

    /// A file that matches is only as trusted as the signature over the block map.
    void Print(Output& output, const std::string& path, vyr::result_t code, const char* verdict) const
    {
        const bool trusted = code == vyr::sOK && signatureTrusted_;
        output.PrintVerdict(Report(code).Add("trusted", trusted).Add("file", path), trusted, verdict,
                            code == vyr::sOK ? signer_ : "", path);
    }

    std::string signatureFile_;
    std::string blockMapFile_;
    std::string folder_;
    host::TrustSources trust_;

    std::set<std::string> present_;
    std::optional<std::vector<host::PackageFileDigest>> footprintDigests_;
    bool signatureTrusted_ = false;
    std::string signer_;
};

} // namespace

std::unique_ptr<Command> MakePackageCommand()
{
    return std::make_unique<PackageCommand>();
}

} // namespace cli
