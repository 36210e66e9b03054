// The hashed index behind lookups by value and by name.
#pragma once

#include <boost/unordered_map.hpp>

#include <functional>
#include <string_view>

namespace crypto::xml_dom {

// The keys are views of the items' own text, so the owner drops the index before any such text changes or goes.
template <class Item>
class NameIndex
{
public:
    // The first item entered under a name keeps it.
    void Add(std::string_view name, Item* item) { items_.emplace(name, item); }

    [[nodiscard]] Item* Find(std::string_view name) const
    {
        const auto found = items_.find(name);
        return found == items_.end() ? nullptr : found->second;
    }

private:
    boost::unordered_map<std::string_view, Item*, std::hash<std::string_view>> items_;
};

} // namespace crypto::xml_dom
