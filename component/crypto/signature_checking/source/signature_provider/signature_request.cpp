/*
 * Runs one signature check, from the caller's old state blob to a new one. GetSignature rejects
 * bad arguments, gathers the services, and has ModuleSignatureProvider either update the state
 * read from the blob or get one afresh. The new state is serialized into the same blob, and its
 * SignatureInfo part goes to the caller. A failure to get the local stores or the file verifier
 * ends the request, while the reputation, statistics and system store services may be missing at
 * the cost of a trace message.
 */
#include "signature_request.h"

#include "details/extended_signature_info_serializer.h"
#include "details/printers.h"
#include "module_signature_provider.h"
#include "objects_creator.h"

#include <vyr/framework.h>

namespace crypto::signature_checking::internal {
namespace {

// The function try block turns an exception from the creator into a null pointer, so a reputation
// store that cannot be built does not end the request.
std::shared_ptr<IWexCertificatesStore> TryCreateWexStore(const SignatureRequest& request)
try
{
    return GetObjectsCreator().CreateWexCertificatesStore(request.locator);
}
catch (...)
{
    VYR_TRACE_IF_FAILED(request.tracer, Error, vyr::ManageException(request.tracer, VYR_TRACE_LABEL),
                        "Failed to create WexCertificatesStore object. Ignoring...");
    return nullptr;
}

/// The request goes on without any of these that cannot be had.
void AddOptionalServices(const SignatureRequest& request, SignatureCheckFlags flags, CheckServices& services)
{
    vyr::ITracer* const tracer = request.tracer;
    if (flags.Has(SignatureCheckFlag::SendWexStatistics))
    {
        services.certificatesStatisticsSender = CertificatesStatisticsSenderCreator::Create(tracer, request.locator);
        if (!services.certificatesStatisticsSender)
            VYR_TRACE_WARNING(tracer, "certificatesStatisticsSender not created");
    }

    if (flags.Has(SignatureCheckFlag::UseWexReputation))
        services.wexCertificatesStore = TryCreateWexStore(request);
    // The pointer is null both when the flag was not set and when creation threw, so this message
    // alone does not mean a failure.
    if (!services.wexCertificatesStore)
        VYR_TRACE_INFO(tracer, "wexReputationProvider not created");

    if (request.systemStore)
    {
        auto& checker = services.systemStoreCertificateChecker;
        VYR_TRACE_IF_FAILED(tracer, Error, request.systemStore->GetCertificateStatusChecker(checker.put()),
                            "Failed to get system store certificate checker. Ignoring...");
        VYR_TRACE_INFO(tracer, "systemStoreCertificateChecker " << (checker ? "created" : "not created"));
    }
}

/// A blob that cannot be read counts as none.
bool ReadPreviousState(vyr::ITracer* tracer, const vyr::Bytes& blob, ExtendedSignatureInfo& state)
{
    // An empty blob means that there is no earlier state. It is told apart here so that it is not
    // traced as a deserialization error.
    if (blob.empty())
        return false;

    const vyr::result_t result = ExtendedSignatureInfoSerializer(tracer).Deserialize(blob, state);
    if (vyr::FAILED(result))
        VYR_TRACE_ERROR(tracer, "Failed to deserialize signature state, ignoring it: " << vyr::FormatResult(result));
    else
        VYR_TRACE_DEBUG(tracer, "Previous signature state deserialized successfully.");
    return vyr::SUCCEEDED(result);
}

} // namespace

vyr::result_t SignatureRequest::GetSignature(vyr::IIO* io, SignatureCheckFlags flags, vyr::Bytes& blob,
                                             SignatureInfo& info) const
{
    VYR_TRACE_BEGIN(tracer, Info, flags);
    if (!io)
        VYR_RETURN(tracer, vyr::errInvalidArgument, "Invalid io ptr");
    // UseWexReputation alone passes, as do both flags together; ReuseWexStatuses alone is refused
    // before any service is created.
    if (flags.Has(SignatureCheckFlag::ReuseWexStatuses) && !flags.Has(SignatureCheckFlag::UseWexReputation))
        VYR_RETURN(tracer, vyr::errInvalidArgument, "Flag ReuseWexStatuses must be used with UseWexReputation!");

    CheckServices services{.tracer = tracer, .currentTimeProvider = timeProvider, .io = io};
    if (localStoresProvider)
        VYR_RETURN_IF_FAILED(
            tracer,
            localStoresProvider->GetLocalStores(services.localCertificatesStore, services.localRootCertificatesStore),
            "Failed to get local stores");
    vyr::intrusive_ptr<filesystem_services::IFileSignatureVerifier2> verifier;
    VYR_RETURN_IF_FAILED(tracer, vyr::TryGetInterface(locator, verifier.put()),
                         "Failed to create file signature verifier");
    AddOptionalServices(*this, flags, services);

    // The services and the verifier are moved into the provider, so neither may be used below this
    // line.
    const ModuleSignatureProvider provider(std::move(services), flags, std::move(verifier));
    ExtendedSignatureInfo state;
    if (ReadPreviousState(tracer, blob, state))
        VYR_RETURN_IF_FAILED(tracer, provider.UpdateSignature(state), "Failed to updated signature");
    else
        VYR_RETURN_IF_FAILED(tracer, provider.GetSignature(state), "Failed to get signature");
    VYR_TRACE_BEGIN(tracer, Info, "New ExtendedSignatureInfo: " << StateText{state});

    // Serialization comes before `info` is assigned, so that its failure returns with `info`
    // untouched.
    VYR_RETURN_IF_FAILED(tracer, ExtendedSignatureInfoSerializer(tracer).Serialize(state, blob),
                         "Failed to serialize signature state");
    VYR_TRACE_INFO(tracer, "Signature state blob size: " << blob.size());
    // This moves the SignatureInfo part out of `state`, so it has to follow the trace and the
    // serialization, which both need the state whole.
    info = static_cast<SignatureInfo&&>(state);
    VYR_RETURN_END(tracer, Info, vyr::sOK);
}

} // namespace crypto::signature_checking::internal
