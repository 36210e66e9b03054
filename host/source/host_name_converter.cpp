/*
 * Brings a host name into one ASCII form in lower case, or refuses it. Names with bytes beyond
 * ASCII go through libidn2 and the others skip that step, then both meet the same length limit and
 * lowering of case. The output is assigned only when everything has succeeded.
 */
#include <host/host_name_converter.h>
#include <vyr/holders.h>
#include <vyr/implements.h>
#include <vyr/manage_exception.h>
#include <vyr/text/ascii.h>

#include <idn2.h>

#include <algorithm>

namespace host {
namespace {

constexpr unsigned char kDelete = 0x7F;

template <class Predicate>
bool HasByte(std::string_view text, Predicate predicate)
{
    return std::any_of(text.begin(), text.end(), predicate);
}

vyr::result_t ToALabels(vyr::string_t& name)
{
    char* labels = nullptr;
    // Captures the pointer by reference, so it frees what the call below has stored, even if the
    // assignment to name throws.
    const vyr::scope_guard release([&] { idn2_free(labels); });
    // Turns "bücher" into "xn--bcher-kva". Nontransitional processing keeps "ß" as a letter of its
    // own instead of replacing it with "ss".
    if (idn2_to_ascii_8z(name.c_str(), &labels, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK)
        return vyr::errInvalidArgument;
    name = labels;
    return vyr::sOK;
}

class HostNameConverter : public vyr::Implements<crypto::chain_verifier::IHostNameConverter>
{
public:
    vyr::result_t ConvertHostName(const vyr::string_t& hostName, const std::uint32_t& flags, std::uint32_t maxLength,
                                  vyr::string_t& converted) override
    try
    {
        if (flags != 0)
            return vyr::errNotSupported;
        if (HasByte(hostName, [](unsigned char byte) { return byte <= ' ' || byte == kDelete; }))
            return vyr::errInvalidArgument;

        // An ASCII name stays clear of the rules for labels, which IP addresses and some real names break.
        vyr::string_t name = hostName;
        if (HasByte(name, [](unsigned char byte) { return byte > kDelete; }))
            VYR_PASS_IF_FAILED(ToALabels(name));
        // Measured after the conversion, which can lengthen a name: "bücher" has 7 bytes in UTF-8
        // and 13 as a label.
        if (name.size() > maxLength)
            return vyr::errInvalidSize;

        std::transform(name.begin(), name.end(), name.begin(), vyr::text::to_lower_ascii<char>);
        converted = std::move(name);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())
};

} // namespace

vyr::intrusive_ptr<crypto::chain_verifier::IHostNameConverter> CreateHostNameConverter()
{
    return vyr::MakeObject<HostNameConverter>();
}

} // namespace host
