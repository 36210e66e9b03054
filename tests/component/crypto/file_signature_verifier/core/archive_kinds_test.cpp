// The table of kinds in docs/architecture.md says what each kind's file declares beside its predicate.
#include "uncovered_room/archive_kinds.h"

#include <gtest/gtest.h>
#include <support/files.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// A row of the table: the kind, its readers, the fields each checks (the document's own words) and its reach.
struct TableRow
{
    std::string kind;
    std::string readers;
    std::string fields;
    std::string reach;
};

constexpr std::string_view kTableHeading = "| kind | readers | fields each checks | reach |";

/// The rows of the table of kinds, up to the first line behind it that is no row.
std::vector<TableRow> ReadTableOfKinds()
{
    std::istringstream text(test::ReadText(test::SourcePath("docs/architecture.md")));
    std::vector<TableRow> rows;
    bool inTable = false;
    for (std::string line; std::getline(text, line);)
    {
        if (!inTable)
        {
            inTable = line == kTableHeading;
            continue;
        }
        if (line.starts_with("|---"))
            continue;
        if (!line.starts_with("| ") || !line.ends_with(" |"))
            break;
        std::vector<std::string> cells;
        const std::string_view inner = std::string_view(line).substr(2, line.size() - 4);
        for (std::size_t from = 0;;)
        {
            const std::size_t bar = inner.find(" | ", from);
            cells.emplace_back(inner.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
            if (bar == std::string_view::npos)
                break;
            from = bar + 3;
        }
        if (cells.size() != 4)
        {
            ADD_FAILURE() << "a row of " << cells.size() << " cells: " << line;
            continue;
        }
        rows.push_back({cells[0], cells[1], cells[2], cells[3]});
    }
    return rows;
}

TEST(ArchiveKinds, TheArchitecturesTableStatesEachKindsReadersAndReachAsItsFileDoes)
{
    const std::vector<TableRow> rows = ReadTableOfKinds();
    ASSERT_FALSE(rows.empty()) << "docs/architecture.md has no table headed " << kTableHeading;
    std::map<std::string, const TableRow*, std::less<>> byKind;
    for (const TableRow& row : rows)
        EXPECT_TRUE(byKind.emplace(row.kind, &row).second) << "the table has two rows for " << row.kind;
    std::ostringstream table;
    std::size_t described = 0;
    for (const ArchiveKind* kind : GetArchiveKinds())
    {
        const auto row = byKind.find(kind->name);
        const std::string fields = row == byKind.end() ? "..." : row->second->fields;
        table << "| " << kind->name << " | " << kind->readers << " | " << fields << " | " << kind->reach << " |\n";
        if (row == byKind.end())
        {
            ADD_FAILURE() << "the table has no row for " << kind->name;
            continue;
        }
        ++described;
        EXPECT_EQ(row->second->readers, kind->readers) << "the readers of " << kind->name;
        EXPECT_EQ(row->second->reach, kind->reach) << "the reach of " << kind->name;
    }
    EXPECT_EQ(described, rows.size()) << "the table has rows for kinds that GetArchiveKinds does not list";
    if (HasFailure())
        std::cout << "The table of kinds as the kinds' files state them:\n"
                  << kTableHeading << "\n|---|---|---|---|\n"
                  << table.str();
}

/// How far into a file the readers look for a kind's carried headers, where a header starts, in either kind of file:
/// the furthest of its carriers' (SignedArchiveDetector::carryReach, ::reach), UINT64_MAX where any is taken anywhere.
std::uint64_t GetCarriesReach(const ArchiveKind& kind)
{
    std::uint64_t furthest = 0;
    for (const SignedArchiveDetector& detector : kind.detectors)
    {
        if (!detector.carry)
            continue;
        std::uint64_t reach = detector.carryReach;
        if (detector.reach && detector.trailer == 0)
            reach = std::min(reach, std::max(detector.reach(false), detector.reach(true)));
        furthest = std::max(furthest, reach);
    }
    return furthest;
}

/// The words in which a kind's reach says how far that is: "however far in", or "in the first" so many MiB and KiB,
/// a header at that offset itself taken too.
std::string CarryReachWords(std::uint64_t reach)
{
    if (reach == UINT64_MAX)
        return "however far in";
    constexpr std::uint64_t kKiB = 1 << 10;
    constexpr std::uint64_t kMiB = 1 << 20;
    const std::uint64_t mib = reach / kMiB;
    const std::uint64_t kib = reach % kMiB / kKiB;
    if (mib == 0)
        return "in the first " + std::to_string(kib) + " KiB";
    std::string words = "in the first " + std::to_string(mib) + " MiB";
    if (kib != 0)
        words += " and " + std::to_string(kib) + " KiB";
    return words;
}

// A kind's reach says where a header in covered bytes in front of a room counts by its carry, in a clause up to the
// carry's name: that clause words how far into a file its carries' readers look as the detectors declare it, so that
// the two cannot part.
TEST(ArchiveKinds, EachKindsReachWordsHowFarItsCarriesLook)
{
    constexpr std::string_view kCarryClause = "in covered bytes in front of a room";
    for (const ArchiveKind* kind : GetArchiveKinds())
    {
        const std::uint64_t reach = GetCarriesReach(*kind);
        if (reach == 0)
            continue;
        const std::string words = CarryReachWords(reach);
        const std::string_view stated = kind->reach;
        bool worded = false;
        for (std::size_t at = stated.find(kCarryClause); at != std::string_view::npos && !worded;
             at = stated.find(kCarryClause, at + 1))
            worded = stated.substr(at, stated.find("(Carry", at) - at).find(words) != std::string_view::npos;
        EXPECT_TRUE(worded) << "the reach of " << kind->name << " says nothing of \"" << words << "\" between \""
                            << kCarryClause << "\" and its carry's name";
    }
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
