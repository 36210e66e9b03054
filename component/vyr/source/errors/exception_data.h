// What all the copies of one thrown exception share.
#pragma once

#include "call_stack.h"

#include <vyr/implements.h>
#include <vyr/source_location.h>
#include <vyr/typed_value.h>

#include <mutex>

namespace vyr::detail {

class ExceptionData
{
public:
    static intrusive_ptr<ExceptionData> Create(std::string_view message, CallStack callStack);

    void AddRef() noexcept { references_.AddRef(); }
    void Release() noexcept;

    const string_t& Message() const noexcept { return message_; }

    /// Built on first use and then kept; the bare message when it cannot be built.
    const char* Description(SourceLocation location) noexcept;

    void SetProperty(std::string_view name, types::typed_value_t value);
    const types::typed_value_t* FindProperty(std::string_view name) const noexcept;

private:
    struct Property
    {
        string_t name;
        types::typed_value_t value;
    };

    ExceptionData(std::string_view message, CallStack callStack);

    string_t Describe(SourceLocation location) const;

    const string_t message_;
    const CallStack callStack_;
    vector_t<Property> properties_;
    /// A kept exception, such as that of a failed start-up, may be described by several threads at once.
    std::mutex descriptionMutex_;
    string_t description_;
    RefCounter references_;
};

} // namespace vyr::detail
