/*
 * Creates the calculator that matches an algorithm number chosen at run time. CreateCalculator
 * maps the number to an interface type, and Create instantiates the HashCalculator template for
 * it. The factory keeps only a tracer, which each calculator copies, so calculators do not depend
 * on the factory's lifetime.
 */
#include <internal/hash/class_factories.h>

#include "hash_calculator_impl.h"

namespace crypto::hash {

namespace {

class HashCalculatorFactory : public vyr::Implements<IHashCalculatorFactory>
{
public:
    explicit HashCalculatorFactory(const vyr::ObjectCreationArgs& args)
        : tracer_(vyr::trace::MakeComponentTracer(args.GetTracer(), "crypt_hash"))
    {}

    vyr::result_t CreateCalculator(HashAlgorithm hashAlgorithm, IHashCalculator** calculator) override;

private:
    // The caller receives the only reference, given up by detach, and must release it. If
    // construction throws, `*calculator` is not written.
    template <class Interface>
    vyr::result_t Create(IHashCalculator** calculator) const
    {
        *calculator = vyr::MakeObject<detail::HashCalculator<Interface>>(tracer_).detach();
        return vyr::sOK;
    }

    vyr::TracerHolder tracer_;
};

vyr::result_t HashCalculatorFactory::CreateCalculator(HashAlgorithm hashAlgorithm, IHashCalculator** calculator)
try
{
    if (!calculator)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument, "calculator == 0");

    // There is no default case: a number outside the enumeration, such as 99, matches nothing and
    // drops to the error below.
    switch (hashAlgorithm)
    {
    case HashAlgorithm::Md5:
        return Create<IMd5HashCalculator>(calculator);
    case HashAlgorithm::Sha1:
        return Create<ISha1HashCalculator>(calculator);
    case HashAlgorithm::Sha224:
        return Create<ISha224HashCalculator>(calculator);
    case HashAlgorithm::Sha256:
        return Create<ISha256HashCalculator>(calculator);
    case HashAlgorithm::Sha384:
        return Create<ISha384HashCalculator>(calculator);
    case HashAlgorithm::Sha512:
        return Create<ISha512HashCalculator>(calculator);
    }
    VYR_RETURN(tracer_, vyr::errInvalidArgument,
               "Invalid hashAlgorithm value: " << static_cast<int32_t>(hashAlgorithm));
}
// Also turns a failed library initialisation, thrown by the calculator's constructor, into a
// result code.
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateHashCalculatorFactory(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<HashCalculatorFactory, vyr::IObject>(args);
}

} // namespace crypto::hash
