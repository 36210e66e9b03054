/*
 * Picks the caching headers out of a response in one pass and keeps their parsed values as
 * optionals, then prints those that are present. The constructor looks each header up in a table
 * of names and reader methods; a reader stores what it can parse and returns false otherwise,
 * which leads to a trace but does not stop the pass. An empty optional therefore means either an
 * absent header or an unreadable one.
 */
#include "http_cache/http_response_headers_parser.h"

#include "http_cache/http_date.h"

#include <vyr/text/ascii.h>
#include <vyr/trace.h>

namespace crypto::chain_verifier {

HttpResponseHeadersParser::HttpResponseHeadersParser(vyr::ITracer* tracer, const HttpHeaders& headers)
{
    using Parser = HttpResponseHeadersParser;
    static constexpr struct
    {
        std::string_view name;
        bool (Parser::*read)(std::string_view value);
    } kReaders[] = {
        {"Age", &Parser::ReadAge},
        {"Cache-Control", &Parser::ReadCacheControl},
        {"Expires", &Parser::ReadDate<&Parser::expires_>},
        {"Date", &Parser::ReadDate<&Parser::date_>},
        {"Last-Modified", &Parser::ReadDate<&Parser::lastModified_>},
        {"ETag", &Parser::ReadETag},
    };

    for (const HttpHeader& header : headers)
    {
        for (const auto& reader : kReaders)
        {
            // Names are compared without regard to case.
            if (vyr::text::iequals(header.name, reader.name) && !(this->*reader.read)(header.value))
                VYR_TRACE_ERROR(tracer,
                                "Failed to parse value for " << reader.name << " header: '" << header.value << "'");
        }
    }
}

bool HttpResponseHeadersParser::ReadAge(std::string_view value)
{
    // A failed parse leaves the field empty, so a later header gets its chance; once it is filled,
    // repeats are not even parsed and count as read. An unreadable Age followed by 30 and 40 gives
    // 30 and one trace.
    if (!age_)
        age_ = ParseDeltaSeconds(value);
    return age_.has_value();
}

bool HttpResponseHeadersParser::ReadCacheControl(std::string_view value)
{
    // Parsing starts from a copy of what earlier headers gave, so an unreadable value adds nothing
    // and loses nothing.
    const std::optional<CacheControl> merged = ParseCacheControl(value, cacheControl_.value_or(CacheControl{}));
    if (merged)
        cacheControl_ = merged;
    return merged.has_value();
}

template <HttpResponseHeadersParser::OptionalTime HttpResponseHeadersParser::*Field>
bool HttpResponseHeadersParser::ReadDate(std::string_view value)
{
    // The field is a template argument so that all date readers share the signature that the table
    // needs.
    OptionalTime& time = this->*Field;
    if (!time)
        time = ParseHttpDate(value);
    return time.has_value();
}

bool HttpResponseHeadersParser::ReadETag(std::string_view value)
{
    // Any text is accepted and kept as it came, including its quotes.
    if (!etag_)
        etag_.emplace(value);
    return true;
}

vyr::string_t HttpResponseHeadersParser::ToString() const
{
    return vyr::Format(*this);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const HttpResponseHeadersParser& headers)
{
    const char* separator = "";
    // Puts nothing before the first item printed and ", " before each later one, whichever headers
    // are missing.
    const auto item = [&]() -> vyr::TextStream& { return stream << std::exchange(separator, ", "); };

    if (const auto& age = headers.GetAge())
        item() << "Age=" << *age;
    if (const auto& cacheControl = headers.GetCacheControl())
        item() << "Cache-Control={" << *cacheControl << "}";
    if (const auto& date = headers.GetDate())
        item() << "Date=" << ShortTime{*date};
    if (const auto& etag = headers.GetETag())
        item() << "ETag='" << *etag << "'";
    if (const auto& expires = headers.GetExpires())
        item() << "Expires=" << ShortTime{*expires};
    if (const auto& lastModified = headers.GetLastModified())
        item() << "Last-Modified=" << ShortTime{*lastModified};
    return stream;
}

} // namespace crypto::chain_verifier
