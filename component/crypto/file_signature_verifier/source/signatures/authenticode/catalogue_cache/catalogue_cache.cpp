// The public catalogue cache: the members of all catalogues below one folder, kept in memory.
#include "signatures/authenticode/authenticode_verifier.h"
#include "signatures/authenticode/catalogue_cache/catalogue.h"
#include "signatures/authenticode/catalogue_file.h"
#include "signatures/authenticode/hash_verifier.h"
#include "stream_readers.h"

#include <crypto/current_time_provider/current_time_provider.h>
#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <internal/file_signature_verifier/class_factories.h>
#include <vyr/directory.h>
#include <vyr/framework.h>
#include <vyr/native_file.h>

#include <map>

namespace filesystem_services::authenticode {
namespace {

using crypto::current_time_provider::ICurrentTimeProvider;

// Sums for the closing trace of a loading pass. Files that fail to load or were loaded by an
// earlier pass are not counted.
struct CatalogueLoadStatistics
{
    std::size_t catalogues = 0;
    std::uint64_t totalSize = 0;
    detail::CatalogueHashCounts hashes;
};

/// Only the loading pass changes the catalogues and the indexes. No lookup gets past an unfinished pass, so lookups
/// take no lock.
class CatalogueCacheImpl : public vyr::Implements<ICatalogueCache, IHashVerifier>
{
public:
    // The context takes its tracer from tracer_, which works because tracer_ is declared first.
    // The root is moved out of the settings, which are left without it.
    CatalogueCacheImpl(const vyr::ObjectCreationArgs& args, CatalogueCacheSettings& settings)
        : tracer_(args.GetTracer()), clock_(args.GetRequiredInterface<ICurrentTimeProvider>()),
          context_{vyr::intrusive_ptr<vyr::IServiceLocator>(args.GetLocator()), tracer_,
                   crypto::crypto_provider::winapi::CreateCryptoProvider(args.GetLocator()),
                   settings.verificationValidityTime},
          root_(std::move(settings.catalogueRoot))
    {
        VYR_TRACE_INFO(tracer_, "Catalogue Root: " << root_ << ", VerificationValidityTime: "
                                                   << context_.verificationValidityTime);
    }

    vyr::result_t FillCache() override
    try
    {
        // Loading ahead is optional, since VerifyHash and GetRequiredHashTypes load the catalogues
        // themselves when needed.
        return EnsureCataloguesLoaded();
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t CalculateFileHashes(const VerifiedFile& file, vyr::vector_t<vyr::Bytes>* hashes) override
    try
    {
        vyr::intrusive_ptr<vyr::IIO> stream;
        VYR_RETURN_IF_FAILED(
            tracer_,
            vyr::CreateFileIo(file.path, vyr::kReadSharingAll, vyr::CreateDisposition::OpenExisting, {}, stream.put()),
            "cannot open file '" << file.path << "'");

        // Only the digests of the file are wanted here, so neither its own signature nor the
        // system's catalogues are consulted.
        const VerificationSettings settings{VerificationFlag::DontLookupEmbeddedSignature |
                                            VerificationFlag::DontUseSystemCatalogueCache};
        // The record needs a place for its result, but nothing reads it afterwards.
        VerificationResult result;
        SignatureVerificationData data(clock_->GetCurrentTime(), &settings, &result, context_.cryptoProvider.get());
        data.state.Set(StateFlag::HashUnknownFormat);
        // This loads the catalogues if need be and limits the work to the algorithms that occur in
        // them.
        VYR_RETURN_IF_FAILED(tracer_, GetRequiredHashTypes(&data.requiredCatalogHashIds));

        const AuthenticodeSignatureVerifierImpl pipeline(context_.locator.get(), tracer_, nullptr, nullptr);
        VYR_RETURN_IF_FAILED(tracer_, pipeline.CalculateHashes(&file, CreateStreamReader(stream).get(), data));
        AppendCatalogueHashes(data, *hashes);
        // The digests are appended, so sFalse means that the caller's list was empty before and
        // still is.
        return hashes->empty() ? vyr::sFalse : vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t VerifyHash(const VerifiedFile* /*file*/, vyr::ByteRange hash,
                             SignatureVerificationData& data) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        // An empty root gives sFalse, which is no failure: the search goes on in empty indexes and
        // finds nothing.
        VYR_RETURN_IF_FAILED(tracer_, EnsureCataloguesLoaded());
        return VerifyHashImpl(hash, data);
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t GetRequiredHashTypes(HashIdList* hashTypes) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        VYR_RETURN_IF_FAILED(tracer_, EnsureCataloguesLoaded());
        *hashTypes = indexes_.GetRequiredHashIds();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

private:
    // The lock is held for the whole pass, so other callers wait until it is complete. The flag is
    // set only at the end: when the folder cannot be opened or an exception ends the pass, the
    // next call starts again. With an empty root it is never set, and each call returns sFalse.
    vyr::result_t EnsureCataloguesLoaded()
    {
        const vyr::sync::LockGuard guard(lock_);
        if (loaded_)
            return vyr::sOK;

        VYR_TRACE_INFO(tracer_, "*** Loading catalogs ***");
        if (root_.empty())
            VYR_RETURN(tracer_, vyr::sFalse);

        vyr::DirectoryWalker walker;
        VYR_RETURN_IF_FAILED(tracer_, walker.Open(root_));
        CatalogueLoadStatistics statistics;
        for (; const vyr::FileFinder* entry = walker.Current(); walker.Advance())
        {
            // Files are not chosen by name or extension. Whatever is no catalogue fails in Load,
            // is traced and left out, and the pass goes on.
            if (entry->GetAttributes().IsRegularFile())
                AddCatalogue(entry->GetPath(), statistics);
        }

        VYR_TRACE_INFO(tracer_, "*** Loaded " << statistics.catalogues << " catalogues, total size "
                                              << statistics.totalSize << " bytes, " << statistics.hashes);
        loaded_ = true;
        return vyr::sOK;
    }

    void AddCatalogue(const vyr::u16string_t& path, CatalogueLoadStatistics& statistics)
    {
        // Happens when an earlier pass was broken off by an exception: the catalogues it had
        // finished are still here, linked, and need no second reading.
        if (catalogues_.contains(path))
        {
            VYR_TRACE_WARNING(tracer_, "skip already loaded catalogue " << path);
            return;
        }

        // Allocated on its own, so that its address stays the same when ownership moves into the
        // map. The hash records point back to it as their owner.
        auto loaded = std::make_unique<detail::Catalogue>(path, context_);
        if (vyr::FAILED(loaded->Load()))
        {
            VYR_TRACE_ERROR(tracer_, "cannot load catalogue " << path);
            return;
        }

        // Only now, so that a file that breaks off halfway takes no digest away from a good catalogue.
        detail::Catalogue& catalogue = *catalogues_.emplace(path, std::move(loaded)).first->second;
        // The indexes link the records where they lie in the catalogue, so the catalogue must stay
        // in the map as long as they are in use.
        const detail::CatalogueHashCounts counts = indexes_.Link(catalogue.GetHashes());
        VYR_TRACE_INFO(tracer_, catalogue.GetSize() << " bytes, " << counts);

        ++statistics.catalogues;
        statistics.totalSize += catalogue.GetSize();
        statistics.hashes += counts;
    }

    // A digest of an unknown size is an error of the caller, while one that no catalogue lists is
    // an ordinary sFalse. In both cases the request is left untouched. Otherwise the digest is
    // noted in the slot of its algorithm, and the owning catalogue supplies the verdict under its
    // own lock.
    vyr::result_t VerifyHashImpl(vyr::ByteRange hash, SignatureVerificationData& data) const
    {
        const HashSlot* slot = FindCatalogueHashSlot(hash.size());
        if (!slot)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Incorrect hash size: " << hash.size());
        detail::Catalogue* catalogue = indexes_.FindHash(hash);
        if (!catalogue)
            VYR_RETURN(tracer_, vyr::sFalse, "hash is not found in any catalog");

        VYR_TRACE_DEBUG(tracer_, "hash: " << vyr::text::hex_bytes{hash});
        FillHashSlot(data, *slot, hash);
        const vyr::result_t result = catalogue->Verify(data);
        VYR_RETURN_IF_FAILED(tracer_, result);
        VYR_RETURN_AT(tracer_, Info, result);
    }

    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<ICurrentTimeProvider> clock_;
    // Each catalogue keeps a reference to this context, so it is declared before the map and
    // outlives what the map holds.
    const detail::CatalogueContext context_;
    const vyr::u16string_t root_;

    // Guards the loading pass and loaded_. Taking it before every lookup also makes a finished
    // pass visible to the thread that looks up.
    vyr::sync::CriticalSection lock_;
    bool loaded_ = false;
    std::map<vyr::u16string_t, std::unique_ptr<detail::Catalogue>> catalogues_;
    /// Destroyed before the catalogues, which spares unlinking their digests one by one.
    detail::CatalogueHashIndexes indexes_;
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateCatalogueCache(const vyr::ObjectCreationArgs& args)
{
    CatalogueCacheSettings defaults;
    CatalogueCacheSettings* settings = args.GetSettings<CatalogueCacheSettings>();
    // The constructor copies or moves out what it needs, so the local defaults may end with this
    // function.
    return vyr::MakeObject<CatalogueCacheImpl, vyr::IObject>(args, settings ? *settings : defaults);
}

} // namespace filesystem_services::authenticode
