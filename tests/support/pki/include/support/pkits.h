// The cases of NIST's Public Key Interoperability Test Suite, read from its signed messages.
#pragma once

#include <support/files.h>

namespace test {

struct PkitsCase
{
    std::string name; ///< Such as "ValidSignaturesTest1".
    Bytes leaf;
    std::vector<Bytes> otherCertificates; ///< In no particular order, without the trust anchor.
    std::vector<Bytes> crls;

    /// NIST's answer with the default inputs: any policy, nothing inhibited.
    bool valid = false;
    /// Invalid only because of what a CRL says or lacks.
    bool needsRevocation = false;
    /// Valid, but beyond what the module accepts: DSA with SHA-1, inherited DSA parameters, URI name constraints.
    bool rejectedByDesign = false;
};

/// All 224 cases, sorted by name. The certificates are valid from 2010 to 2030.
std::vector<PkitsCase> ReadPkitsCases();
Bytes ReadPkitsTrustAnchor();

} // namespace test
