#include "internal_interfaces.h"

#include "common/password_complexity_utils.h"
#include "random_byte_engine.h"

#include <crypto_internal/util/uniform_distribution.h>
#include <vyr/framework.h>

namespace crypto::pwdlib {

namespace {

using impl::Utf32Group;
using WorkingSet = vyr::vector_t<Utf32Group*>;

/// Uniform in [first, last]; where there is no choice, nothing is drawn.
uint32_t Draw(RandomByteEngine& engine, uint32_t first, uint32_t last)
{
    return first == last ? first : util::UniformDistribution(first, last)(engine);
}

/// Every symbol of the working set is equally likely. The one chosen counts as used in its group.
char32_t GetRandomSymbol(const vyr::TracerHolder& tracer, RandomByteEngine& engine, const WorkingSet& workingSet)
{
    size_t total = 0;
    for (const Utf32Group* group : workingSet)
        total += group->symbols.size();
    if (!std::in_range<uint32_t>(total))
        VYR_THROW(vyr::RuntimeError, "Failed to convert value from size_t to uint32_t!");

    const uint32_t drawn = Draw(engine, 0, static_cast<uint32_t>(total - 1));
    size_t index = drawn;
    for (Utf32Group* group : workingSet)
    {
        if (index < group->symbols.size())
        {
            ++group->used;
            return group->symbols[index];
        }
        index -= group->symbols.size();
    }
    VYR_TRACE_ERROR(tracer, "originalSymbolIndex=" << drawn << ", totalSize=" << total
                                                   << ", workingSet.size()=" << workingSet.size());
    VYR_THROW(vyr::RuntimeError, "Invalid symbol index!");
}

/// First brings every group to its minimum, then fills up from those that are below their maximum.
impl::CodePoints DrawSymbols(const vyr::TracerHolder& tracer, RandomByteEngine& engine, impl::Utf32Groups& groups,
                             uint32_t length)
{
    impl::CodePoints symbols;
    symbols.reserve(length);
    WorkingSet workingSet;
    workingSet.reserve(groups.size());
    for (const auto limit : {&Utf32Group::min, &Utf32Group::max})
    {
        while (symbols.size() < length)
        {
            workingSet.clear();
            for (Utf32Group& group : groups)
            {
                if (group.used < group.*limit)
                    workingSet.push_back(&group);
            }
            if (workingSet.empty())
                break;
            symbols.push_back(GetRandomSymbol(tracer, engine, workingSet));
        }
    }
    return symbols;
}

class InternalPasswordGeneratorImpl : public vyr::Implements<IInternalPasswordGenerator>
{
public:
    explicit InternalPasswordGeneratorImpl(vyr::IServiceLocator* locator)
        : tracer_(vyr::GetInterface<vyr::ITracer>(locator))
    {}

    vyr::result_t GeneratePassword(IInternalRandomNumberGenerator* randomSource,
                                   const PasswordRequirements& requirements, vyr::string_t& password) override;

private:
    vyr::TracerHolder tracer_;
};

vyr::result_t InternalPasswordGeneratorImpl::GeneratePassword(IInternalRandomNumberGenerator* randomSource,
                                                              const PasswordRequirements& requirements,
                                                              vyr::string_t& password)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    if (!randomSource)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    impl::Utf32Groups groups;
    VYR_RETURN_IF_FAILED(tracer_, impl::ValidateAndPrepareUtf32Groups(tracer_, requirements, groups));

    RandomByteEngine engine(randomSource);
    const uint32_t length = Draw(engine, requirements.minLength, requirements.maxLength);
    impl::CodePoints symbols = DrawSymbols(tracer_, engine, groups, length);
    // Otherwise the required symbols would always stand first.
    util::Shuffle(symbols.begin(), symbols.end(), engine);

    vyr::string_t text;
    if (!impl::Utf32ToUtf8(symbols, text))
        VYR_RETURN(tracer_, vyr::errUnexpected, " Failed to convert utf32 to utf8.");
    password.assign(text);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<IInternalPasswordGenerator> CreateInternalPasswordGenerator(vyr::IServiceLocator* locator)
{
    return vyr::MakeObject<InternalPasswordGeneratorImpl>(locator);
}

} // namespace crypto::pwdlib
