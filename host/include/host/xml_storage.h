// XML documents for the module, read by libxml2.
#pragma once

#include <vyr/xml_storage.h>

namespace host {

/// Refuses a document with a DTD, so that no entity is expanded and no file or network is reached.
vyr::intrusive_ptr<vyr::IXmlStorageFactory2> CreateXmlStorageFactory();

} // namespace host
