// The keeper of the qel revocation databases, which it reads from the data storage of its creation context.
#pragma once

#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/range.h>

namespace crypto::qel {

/// Needs the roots providers, and fails unless the stored container verifies. Also answers IStorageUpdateDelegate.
inline constexpr vyr::clsid_t kCrlProviderClassId = 0xB072FCF6;

inline constexpr std::u16string_view kCrlContainerItemName = u"qelcrl.rdb";

struct IQelCrlContainer : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xF9EE4FA1;

    /// The bytes never change and live as long as the object.
    virtual vyr::result_t GetData(vyr::ByteRange& data) = 0;
};

struct IQelCrlProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x4DC59DD8;

    /// The same object until an update is handled.
    virtual vyr::result_t GetCrlContainer(vyr::intrusive_ptr<IQelCrlContainer>& container) = 0;
};

} // namespace crypto::qel
