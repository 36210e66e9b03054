// The main road of each of the module's verifiers, from creation to verdict.
#pragma once

#include <host/file_verifier.h>
#include <support/files.h>
#include <vyr/io.h>

#include <functional>

namespace test {

/// Makes the stream through which a road reads a file.
using StreamOpener = std::function<vyr::intrusive_ptr<vyr::IIO>(const std::string& path)>;

struct Road
{
    std::string name;
    /// Creates what it needs in a new host and tells whether its genuine input is trusted. May throw host::Error.
    std::function<bool(host::Host& host, const StreamOpener& open)> run;
};

std::vector<Road> AllRoads();

} // namespace test
