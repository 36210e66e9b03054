// The layout of one padded field, shared by every writer.
#pragma once

#include <vyr/text/code_point.h>
#include <vyr/text/format_spec.h>

#include <algorithm>

namespace vyr::text::detail {

/// Reserves a whole field at once and lays it out. The text counts as `length` characters against the width, and
/// `writeText(Unit*)` stores its `units` units.
template <class Unit, class WriteText>
size_t WriteField(sink target, const format_spec& format, string_view prefix, size_t length, size_t units,
                  WriteText writeText)
{
    const bool fillIsOneUnit = format.fill() <= (sizeof(Unit) == 1 ? kMaxAscii : utf16::kFirstPaired - 1);
    const size_t used = prefix.size() + length;
    const size_t padding = fillIsOneUnit && format.width() > used ? format.width() - used : 0;
    const size_t total = padding + prefix.size() + units;
    auto* next = static_cast<Unit*>(target.extend(total));
    if (!next)
        return 0;

    const auto padIf = [&](alignment where) {
        if (format.alignment() == where)
            next = std::fill_n(next, padding, static_cast<Unit>(format.fill()));
    };
    padIf(alignment::right);
    next = std::copy(prefix.begin(), prefix.end(), next);
    padIf(alignment::internal);
    writeText(next);
    next += units;
    padIf(alignment::left);
    return total;
}

} // namespace vyr::text::detail
