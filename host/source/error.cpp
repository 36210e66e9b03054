#include <host/error.h>
#include <vyr/format.h>

namespace host {

std::string DescribeResult(vyr::result_t code)
{
    return vyr::Format(vyr::FormatResult(code)).c_str();
}

Error::Error(vyr::result_t code, const std::string& subject)
    : std::runtime_error(subject + ": " + DescribeResult(code)), code_(code)
{}

void Check(vyr::result_t code, const std::string& subject)
{
    if (vyr::FAILED(code))
        throw Error(code, subject);
}

} // namespace host
