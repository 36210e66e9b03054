// How each kind of Windows script carries its signature, and what its signers hash.
#pragma once

#include <crypto/file_signature_verifier/file_format.h>

#include <string_view>

namespace filesystem_services::authenticode {

struct ScriptKind
{
    FileFormat format;
    /// Whether a leading U+FEFF is hashed.
    bool keepByteOrderMark;
    /// Whether the number of code units hashed before the block closes the digest.
    bool hashContentLength;
    /// Both markers include the line breaks around them.
    std::u16string_view beginMarker;
    std::u16string_view endMarker;
    std::u16string_view linePrefix;
    std::u16string_view lineSuffix;
};

inline constexpr ScriptKind kScriptKinds[] = {
    {FileFormat::JScript, false, true, u"\r\n// SIG // Begin signature block\r\n",
     u"\r\n// SIG // End signature block\r\n", u"// SIG // ", u""},
    {FileFormat::VbScript, false, true, u"\r\n'' SIG '' Begin signature block\r\n",
     u"\r\n'' SIG '' End signature block\r\n", u"'' SIG '' ", u""},
    {FileFormat::PowerShellScript, true, false, u"\r\n# SIG # Begin signature block\r\n",
     u"\r\n# SIG # End signature block\r\n", u"# ", u""},
    {FileFormat::PowerShellXmlScript, true, false, u"\r\n<!-- SIG # Begin signature block -->\r\n",
     u"\r\n<!-- SIG # End signature block -->\r\n", u"<!-- ", u" -->"},
    {FileFormat::WindowsScript, false, true, u"\r\n<signature>\r\n", u"\r\n</signature>\r\n", u"** SIG ** ", u""},
};

} // namespace filesystem_services::authenticode
