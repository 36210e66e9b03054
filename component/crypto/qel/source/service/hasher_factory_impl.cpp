// The public class that makes GOST hashers.
#include "common_objects/core_library_objects.h"
#include "hasher_impl.h"

#include <internal/qel/class_factories.h>
#include <vyr/framework.h>

namespace crypto::qel {
namespace service {

// Keeps nothing from one call to the next: CreateHasher hands the tracer and the algorithm to
// QelCreateHasher, whose result code comes back unchanged.
class QelHasherFactoryImpl : public vyr::Implements<IQelHasherFactory>
{
public:
    explicit QelHasherFactoryImpl(const vyr::ObjectCreationArgs& args) : tracer_(args.GetTracer()), library_(tracer_)
    {
        VYR_TRACE_INFO(tracer_, "Created hasher factory=" << this);
    }

    ~QelHasherFactoryImpl() { VYR_TRACE_INFO(tracer_, "Destroyed hasher factory=" << this); }

    vyr::result_t CreateHasher(QelHashAlgorithm algorithm, vyr::intrusive_ptr<IQelHasher>& hasher) override
    {
        return QelCreateHasher(tracer_, algorithm, hasher);
    }

private:
    // Declared before library_, whose initialiser takes tracer_. Members are built in this order
    // and destroyed in reverse, so the tracer holder outlives the library object.
    const vyr::TracerHolder tracer_;
    const common_objects::CoreLibraryObjectBase library_;
};

} // namespace service

vyr::intrusive_ptr<vyr::IObject> CreateQelHasherFactory(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<service::QelHasherFactoryImpl, vyr::IObject>(args);
}

} // namespace crypto::qel
