// How the host reports that something could not be set up.
#pragma once

#include <vyr/result.h>

#include <stdexcept>
#include <string>

namespace host {

/// 0x80010102 (File not found)
std::string DescribeResult(vyr::result_t code);

class Error : public std::runtime_error
{
public:
    /// Marks a message that names the file or the action and the reason already.
    struct Whole
    {};
    static constexpr Whole kWhole{};

    /// `subject` names the file or the action; the text of the code follows it.
    Error(vyr::result_t code, const std::string& subject);
    Error(vyr::result_t code, const std::string& message, Whole);

    vyr::result_t Code() const noexcept { return code_; }

private:
    vyr::result_t code_;
};

/// Throws Error for a failure.
void Check(vyr::result_t code, const std::string& subject);

} // namespace host
