#include "utils.h"

#include "common_objects/tracing.h"

#include <vyr/trace.h>

namespace crypto::qel::service::utils {

vyr::result_t GetRequiredAndOptionalRoots(vyr::ITracer* tracer, const common_objects::RootsProviders& providers,
                                          std::uint32_t classId, SelectedRoots& roots)
{
    if (!tracer || !providers.trusted)
        VYR_RETURN(tracer, vyr::errInvalidArgument);

    const vyr::text::format_hex8 className(classId);
    SelectedRoots selected;
    VYR_RETURN_IF_FAILED(tracer, providers.trusted->GetTrustedRoots(classId, selected.required),
                         "failed to get trusted roots for class " << className);
    if (selected.required.empty())
        VYR_RETURN(tracer, vyr::errUnspecified, "no trusted roots for class " << className);
    VYR_TRACE_IF_FAILED(tracer, Error, common_objects::TraceAnchors(tracer, selected.required));

    TestRootHandlingPolicyFlags policy;
    if (providers.test)
    {
        VYR_RETURN_IF_FAILED(tracer, providers.test->GetTestRoots(classId, selected.optional, policy),
                             "failed to get test roots for class " << className);
        VYR_TRACE_IF_FAILED(tracer, Error, common_objects::TraceAnchors(tracer, selected.optional, policy));
    }
    if (policy.Has(TestRootHandlingPolicyFlag::CrlMustExist))
    {
        selected.required.append(selected.optional);
        selected.optional.clear();
    }
    roots = std::move(selected);
    return vyr::sOK;
}

} // namespace crypto::qel::service::utils
