/*
 * Keeps the nodes in a vector and their indexes in a map by policy, which must change together.
 */
#include "validation/policy_level.h"

namespace crypto::crypto_provider::certificate {

// The returned reference lasts only until the next Add or Remove.
PolicyNode& PolicyLevel::Add(vyr::ByteRange policy)
{
    if (const auto found = positions_.find(policy); found != positions_.end())
        return nodes_[found->second];

    const vyr::Bytes oid(policy);
    nodes_.push_back({oid, {oid}});
    positions_.emplace(oid, nodes_.size() - 1);
    return nodes_.back();
}

void PolicyLevel::Remove(vyr::ByteRange policy)
{
    const auto found = positions_.find(policy);
    if (found == positions_.end())
        return;

    const size_t position = found->second;
    // Must precede the erase: if the removed node is itself the last, this rewrites its own entry,
    // which the erase then drops.
    positions_[nodes_.back().validPolicy] = position;
    positions_.erase(found);
    std::swap(nodes_[position], nodes_.back());
    nodes_.pop_back();
}

} // namespace crypto::crypto_provider::certificate
