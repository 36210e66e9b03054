// Output to a stream. Errors stay in the stream's state, where XmlDocument::SaveFile looks once at the end.
#pragma once

#include <cstdio>
#include <string_view>

namespace crypto::xml_dom {

inline constexpr std::string_view kIndentUnit = "    ";

template <class... Texts>
void Write(std::FILE* file, const Texts&... texts)
{
    for (const std::string_view text : {std::string_view(texts)...})
        static_cast<void>(std::fwrite(text.data(), 1, text.size(), file));
}

inline void WriteIndent(std::FILE* file, int depth)
{
    for (int level = 0; level < depth; ++level)
        Write(file, kIndentUnit);
}

} // namespace crypto::xml_dom
