// A folder in which tests write databases with the module's own writer, and damage them.
#pragma once

#include "database/database_provider.h"

#include <gtest/gtest.h>
#include <support/bytes.h>
#include <support/test_host.h>
#include <vyr/path.h>
#include <vyr/text/encoding.h>

#include <functional>

namespace crypto::cdb2::internal {

using Records = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

inline std::string Text(vyr::ByteRange bytes)
{
    return std::string(vyr::AsText(bytes));
}

class DatabaseTest : public testing::Test
{
protected:
    static constexpr DatabaseClass kRoots = DatabaseClass::RootCertificates;
    static constexpr std::uint64_t kVersion = 133'000'000'000'000'000;

    vyr::u16string_t Path(std::string_view name) const { return vyr::text::ToUtf16(folder_ / name); }

    // The writer comes back uncommitted, with the records added in the given order. The caller has
    // to commit it, as `Write` does.
    std::shared_ptr<IWritableDatabase> Create(std::string_view name, const Records& records,
                                              DatabaseClass dbClass = kRoots)
    {
        std::shared_ptr<IWritableDatabase> database;
        EXPECT_EQ(provider_.Create(Path(name), dbClass, kVersion, database), vyr::sOK);
        for (const auto& [key, value] : records)
            EXPECT_EQ(database->AddRecord(vyr::AsBytes(key), vyr::AsBytes(value)), vyr::sOK);
        return database;
    }

    void Write(std::string_view name, const Records& records, DatabaseClass dbClass = kRoots)
    {
        EXPECT_EQ(Create(name, records, dbClass)->Commit(), vyr::sOK);
    }

    DatabasePtr Open(std::string_view name)
    {
        DatabasePtr database;
        EXPECT_EQ(provider_.Open(Path(name), DatabaseClass::Any, database), vyr::sOK);
        return database;
    }

    // Loads the whole file, lets `change` alter the bytes in memory and writes them all back. No
    // checksum is put right here, so a change to the header goes through `Resealed` when the
    // header itself should still pass.
    void Edit(std::string_view name, const std::function<void(test::Bytes&)>& change) const
    {
        test::Bytes bytes = test::ReadFile(folder_ / name);
        change(bytes);
        test::WriteFile(folder_ / name, bytes);
    }

    /// A change to a file that keeps its header's checksum right.
    static std::function<void(test::Bytes&)> Resealed(std::function<void(DBHeader&)> change)
    {
        // `change` is captured by value because the returned function outlives this call.
        return [change](test::Bytes& bytes) {
            DBHeader header = ParseHeader(bytes);
            change(header);
            // The checksum is calculated after the change, from the fields that will be stored.
            // Only the header at the front of the file is written over, so the records behind it
            // can disagree with a changed count or data end.
            header.headerChecksum = CalculateHeaderChecksum(header);
            const StoredHeader stored = SerializeHeader(header);
            std::copy(stored.begin(), stored.end(), bytes.begin());
        };
    }

    // Gives bare names, folders included, without descending into them. Tests compare the order as
    // `ListFolder` returns it.
    Names Files(std::string_view subfolder = "") const
    {
        Names names;
        for (const std::string& path : test::ListFolder(folder_ / subfolder))
            names.emplace_back(vyr::filesystem::FileName(path));
        return names;
    }

    // The order of these members matters: the tracer comes from the host and the provider takes
    // the tracer. Destruction runs the other way, so the folder outlives them all.
    test::TempFolder folder_;
    test::TestHost host_;
    vyr::TracerHolder tracer_ = vyr::GetInterface<vyr::ITracer>(host_.Locator());
    DatabaseProvider provider_{tracer_};
};

} // namespace crypto::cdb2::internal
