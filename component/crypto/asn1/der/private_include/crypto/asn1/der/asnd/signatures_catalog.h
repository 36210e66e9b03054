// The list of object hashes that a qel catalogue signs.
//
//     Catalogue ::= SET OF SEQUENCE { hashAlgorithm AlgorithmIdentifier, entries SET OF Entry }
//     Entry ::= SEQUENCE { hash OCTET STRING, attributes SET OF SEQUENCE { OBJECT IDENTIFIER, ANY } OPTIONAL }
#pragma once

#include <crypto/asn1/der/asnd/qel_memory.h>
#include <crypto/asn1/der/asnd/structures.h>

namespace crypto::asn1::der {
struct AsndSignaturesCatalog
{
    struct Attribute
    {
        ByteSpan type;
        ByteSpan value;
    };

    struct Entry
    {
        ByteSpan hash;
        qel::QelVector<Attribute> attributes;
    };

    struct Group
    {
        AsndAlgorithmIdentifier hashAlgorithm;
        qel::QelVector<Entry> entries;
    };

    qel::QelVector<Group> groups;
};

/// Appends to `catalog`, which keeps what was read before a failure.
AsndResult AsndParseSignaturesCatalog(ByteSpan input, AsndSignaturesCatalog& catalog);
} // namespace crypto::asn1::der
