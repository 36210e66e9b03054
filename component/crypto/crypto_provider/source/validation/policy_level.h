// The deepest level of the valid-policy tree (RFC 5280 §6.1.2), which is all that later certificates can see of it.
#pragma once

#include <internal/crypto_provider/path_validator.h>
#include <vyr/hash.h>

#include <map>
#include <set>

namespace crypto::crypto_provider::certificate {

using PolicySet = std::set<vyr::Bytes, vyr::BytesLess>;

struct PolicyNode
{
    vyr::Bytes validPolicy;
    PolicySet expectedPolicySet;
};

/// Holds one node for each policy. Nodes of one policy at one depth are alike in all that follows from them, and
/// keeping them apart would let k policies mapped onto each other by d CAs make k^d nodes.
class PolicyLevel
{
public:
    /// The policy's node; a new one expects that policy alone.
    PolicyNode& Add(vyr::ByteRange policy);
    /// The last node takes its place.
    void Remove(vyr::ByteRange policy);
    bool Contains(vyr::ByteRange policy) const { return positions_.contains(policy); }

    /// An empty level is the NULL tree.
    bool Empty() const noexcept { return nodes_.empty(); }
    const vyr::vector_t<PolicyNode>& Nodes() const noexcept { return nodes_; }

private:
    vyr::vector_t<PolicyNode> nodes_;
    std::map<vyr::Bytes, size_t, vyr::BytesLess> positions_;
};

} // namespace crypto::crypto_provider::certificate
