// Certificates, public keys and revocation lists from PEM and DER files.
#pragma once

#include <vyr/flags.h>
#include <vyr/range.h>

#include <string>
#include <vector>

namespace host {

enum class PkiKind : std::uint32_t
{
    Certificate = 0x1,
    /// A SubjectPublicKeyInfo.
    PublicKey = 0x2,
    Crl = 0x4,
};
VYR_DECLARE_FLAGS(PkiKinds, PkiKind);

struct PkiObject
{
    PkiKind kind;
    std::vector<std::uint8_t> der;
};

/// What the objects read are for, which decides what a folder inside a folder of them means; its files are never read.
enum class PkiUse
{
    /// Roots and trusted certificates. One that is missed costs only trust, so a folder inside is passed over: a
    /// system's folder of certificates may hold one for another program's stores.
    Grant,
    /// Distrusted certificates and revocation lists. One that is missed would leave trusted what it should not, so a
    /// folder inside is refused.
    Withdraw,
};

/// The objects of the wanted kinds, in order. A path is a file or a folder of files, whose folders `use` decides on.
/// Throws Error for a path that cannot be read, an empty folder or one with a folder in it that is refused, and for a
/// file, named or in a folder, that holds nothing wanted, a damaged PEM block or an object with bytes after its DER.
std::vector<PkiObject> ReadPkiObjects(const std::vector<std::string>& paths, PkiKinds wanted,
                                      PkiUse use = PkiUse::Withdraw);

/// The subject of a DER certificate as RFC 2253 writes it, in UTF-8; empty when that is no certificate.
std::string ReadSubject(vyr::ByteRange certificate);

/// The algorithm of a DER certificate's public key.
struct KeyAlgorithm
{
    /// Such as "rsaEncryption"; empty when that is no certificate.
    std::string name;
    /// GOST R 34.10-2012, with a key of 256 or 512 bits.
    bool gost2012 = false;
};
KeyAlgorithm ReadKeyAlgorithm(vyr::ByteRange certificate);

} // namespace host
