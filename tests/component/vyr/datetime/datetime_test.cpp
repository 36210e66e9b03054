/*
 * Checks the conversion between tick counts and calendar fields against the system's `date`
 * command and against fixed values. Most cases go through FromUtcTime or ToCalendarTime, and Print
 * turns a time into text for comparison. Months count from 0 in the calendar fields, so {2024, 1,
 * 29} is 29 February.
 */
#include <os/process.h>
#include <support/command.h>
#include <vyr/datetime.h>
#include <vyr/format.h>

#include <gtest/gtest.h>

namespace vyr::datetime {
namespace {

std::string Print(TimeValue time, TimeFormat format)
{
    StringStream stream;
    WriteTimeValue(stream, time, format);
    return std::string(stream.str().view());
}

TEST(DateTime, AgreesWithTheDateCommand)
{
    // The first tick, both sides of 1970, a leap day, and the day after February in 2000 and in 2100.
    for (const int64_t seconds : {-11'644'473'600L, -1L, 0L, 1'709'210'096L, 951'868'800L, 4'107'542'400L})
    {
        const TimeValue time = kUnixEpoch + TimeSpan(seconds, kTicksPerSecond);
        const CalendarTime fields = ToCalendarTime(time);
        // The command counts days of the year from 1 and yday from 0, hence the added 1. Weekdays
        // start with Sunday as 0 on both sides.
        EXPECT_EQ(Print(time, TimeFormat::Short) + " " + std::to_string(fields.yday + 1) + " " +
                      std::to_string(fields.wday) + "\n",
                  test::RunShell("date -u '+%FT%T %-j %w' -d @" + std::to_string(seconds)).output);
        EXPECT_EQ(FromUtcTime(fields).count(), time.count());
    }
}

TEST(DateTime, PrintsTheCountWhereThereIsNoDate)
{
    const TimeValue time = FromUtcTime({2024, 1, 29, 12, 34, 56, 789});
    // The count is in units of 100 ns since 1601: 13353683696.789 seconds, less the 11644473600 up
    // to 1970, give 1709210096.789.
    EXPECT_EQ(Print(time, TimeFormat::Detailed), "2024-02-29T12:34:56.789Z (133536836967890000)");
    EXPECT_EQ(Print(TimeValue::Invalid(), TimeFormat::Short), " (18446744073709551615)");
    EXPECT_THROW(ToCalendarTime(TimeValue(uint64_t{1} << 63)), TimeSystemError);
}

TEST(DateTime, LocalTimeFollowsTheZoneAndItsSummerTime)
{
    os::SetVariable("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Winter time is one hour ahead of UTC, so half past midnight falls into the previous year.
    EXPECT_EQ(FromLocalTime({2024, 0, 1, 0, 30, 0, 250}), FromUtcTime({2023, 11, 31, 23, 30, 0, 250}));
    EXPECT_EQ(FromLocalTime({2024, 6, 1, 12}), FromUtcTime({2024, 6, 1, 10}));
    // Midnight local time is 23:00 UTC on the last day of 1600, before the first tick.
    EXPECT_THROW(FromLocalTime({1601, 0, 1}), TimeSystemError);
    EXPECT_THROW(FromLocalTime({2023, 1, 29}), TimeSystemError);
}

TEST(DateTime, RefusesImpossibleDates)
{
    // Day 257 would pass for day 1 if it were cut to a byte, and 1900 is no leap year.
    const CalendarTime cases[] = {{1600, 11, 31},   {30828, 0, 1},       {2024, 12, 1},
                                  {2024, 0, 0},     {2024, 0, 257},      {1900, 1, 29},
                                  {2024, 0, 1, 24}, {2024, 0, 1, 0, 60}, {2024, 0, 1, 0, 0, 60}};
    for (const CalendarTime& fields : cases)
        EXPECT_THROW(FromUtcTime(fields), TimeSystemError) << &fields - cases;
}

} // namespace
} // namespace vyr::datetime
