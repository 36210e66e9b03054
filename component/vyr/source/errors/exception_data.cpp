#include "exception_data.h"

namespace vyr::detail {

intrusive_ptr<ExceptionData> ExceptionData::Create(std::string_view message, CallStack callStack)
{
    return intrusive_ptr<ExceptionData>::attach(new ExceptionData(message, std::move(callStack)));
}

ExceptionData::ExceptionData(std::string_view message, CallStack callStack)
    : message_(message), callStack_(std::move(callStack))
{}

void ExceptionData::Release() noexcept
{
    if (references_.Release() == 0)
        delete this;
}

const char* ExceptionData::Description(SourceLocation location) noexcept
try
{
    const std::lock_guard lock(descriptionMutex_);
    if (description_.empty())
        description_ = Describe(location);
    return description_.c_str();
}
catch (...)
{
    return message_.c_str();
}

string_t ExceptionData::Describe(SourceLocation location) const
{
    StringStream stream;
    stream << location.file << "(" << location.line << "): " << message_ << ". ";
    if (!properties_.empty())
    {
        stream << "Properties:";
        for (const Property& property : properties_)
        {
            stream << "\n" << property.name << "=";
            WriteTypedValue(stream, property.value);
        }
        stream << "\n";
    }
    stream << "Call stack:\n";
    callStack_.Write(stream);
    return stream.Take();
}

void ExceptionData::SetProperty(std::string_view name, types::typed_value_t value)
{
    for (Property& property : properties_)
    {
        if (property.name == name)
        {
            property.value = std::move(value);
            return;
        }
    }
    properties_.push_back({string_t(name), std::move(value)});
}

const types::typed_value_t* ExceptionData::FindProperty(std::string_view name) const noexcept
{
    for (const Property& property : properties_)
    {
        if (property.name == name)
            return &property.value;
    }
    return nullptr;
}

} // namespace vyr::detail
