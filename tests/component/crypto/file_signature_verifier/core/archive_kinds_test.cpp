// The table of kinds in docs/architecture.md says what each kind's file declares beside its predicate.
#include "uncovered_room/archive_kinds.h"

#include <gtest/gtest.h>
#include <support/files.h>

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

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
