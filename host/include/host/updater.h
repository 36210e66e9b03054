// Replacing databases while the objects that read them go on answering.
//
// An update is all or nothing. Every delegate verifies it; if one refuses, those that had agreed roll back, the folder
// keeps its old files, and the refusal is returned. Files are renamed into place and never overwritten, because a
// reader may have them mapped. Run one update of a folder at a time.
#pragma once

#include <updater/update_delegate.h>

#include <string>
#include <vector>

namespace host {

struct Delivery
{
    /// Of the file in the folder.
    std::string name;
    /// The file with the new content, which is copied.
    std::string source;
};

/// The delegates open the files at their usual paths, so the new ones stand there while they are being verified.
vyr::result_t UpdateFiles(const std::vector<updater::IUpdateDelegate*>& delegates, vyr::u16string_view category,
                          const std::string& folder, const std::vector<Delivery>& deliveries);

/// The delegates verify a storage of the delivered items alone; `folder` changes only after all have agreed.
vyr::result_t UpdateStorage(const std::vector<updater::IStorageUpdateDelegate*>& delegates, const std::string& folder,
                            const std::vector<Delivery>& deliveries);

} // namespace host
