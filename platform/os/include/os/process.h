// This process: its identity and its environment variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

uint32_t CurrentProcessId() noexcept;

/// A privileged (set-user-id) process sees no variables, since its caller chose them.
std::optional<std::string> GetVariable(const std::string& name);
/// Not safe while another thread reads the environment.
void SetVariable(const std::string& name, const std::string& value);
/// Replaces each %NAME% with its value; one that has no value stays as written.
std::string ExpandVariables(std::string_view text);

} // namespace os
