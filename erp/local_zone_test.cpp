// The cached zone against the C library asked for every value, as the Java date asked it
// before the cache: local fields of instants, instants of local times (skipped and repeated
// ones included) and what a date made from a local time shows, over years of instants in zones
// with whole-hour and half-hour changes, and as the zone changes under the cache.
#include "erp/local_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "erp/java_date.h"
#include "testing/test_env.h"

namespace qor::erp {
namespace {

using qor::testing::ScopedEnv;

constexpr std::int64_t kDay = 86400;

// --- The conversions as the library gives them for every value -------------------------------

std::int64_t LibraryOffset(std::int64_t instant) {
  std::time_t t = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

CivilTime LibraryFields(std::int64_t instant) {
  std::time_t t = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t Seconds(const CivilTime& c) {
  return DaysFromCivil(c.year, c.month, c.day) * kDay + c.hour * 3600LL + c.minute * 60LL +
         c.second;
}

// The earliest instant that shows `fields`; a skipped time read with the offset before.
std::int64_t LibraryInstantOf(const CivilTime& fields) {
  CivilTime c = DateTime::FromCivil(fields).ToCivil();
  std::int64_t local = Seconds(c);
  bool found = false;
  std::int64_t best = 0;
  for (std::int64_t probe : {local - kDay, local, local + kDay}) {
    std::int64_t candidate = local - LibraryOffset(probe);
    if (LibraryOffset(candidate) + candidate == local && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  return found ? best : local - LibraryOffset(local - kDay);
}

DateTime LibraryShown(const DateTime& local) {
  CivilTime fields = local.ToCivil();
  std::int64_t seconds = Seconds(fields);
  std::int64_t offset = LibraryOffset(seconds);
  if (LibraryOffset(seconds - offset) == offset) return DateTime::FromCivil(fields);
  return DateTime::FromCivil(LibraryFields(LibraryInstantOf(fields)));
}

std::string Text(const CivilTime& c) { return DateTime::FromCivil(c).ToIso(); }

// --- The instants and local times compared ---------------------------------------------------

// Every `step` seconds from `from` to `to`, and every minute of the hours around each change
// of offset that those steps pass, its last second before and first second after included.
std::vector<std::int64_t> Instants(std::int64_t from, std::int64_t to, std::int64_t step) {
  std::vector<std::int64_t> out;
  for (std::int64_t t = from; t < to; t += step) {
    out.push_back(t);
    if (LibraryOffset(t) == LibraryOffset(t + step)) continue;
    std::int64_t low = t, high = t + step;
    while (high - low > 1) {
      std::int64_t middle = low + (high - low) / 2;
      (LibraryOffset(middle) == LibraryOffset(t) ? low : high) = middle;
    }
    for (std::int64_t near = high - 3 * 3600; near < high + 3 * 3600; near += 60) {
      out.push_back(near);
    }
    for (std::int64_t near = high - 2; near <= high + 2; ++near) out.push_back(near);
  }
  return out;
}

// Local times: the local readings of the instants, and each of them a minute, half an hour
// and an hour on, so that the times a clock change skips or repeats are among them.
std::vector<DateTime> LocalTimes(const std::vector<std::int64_t>& instants) {
  std::vector<DateTime> out;
  for (std::int64_t t : instants) {
    DateTime shown = DateTime::FromCivil(LibraryFields(t));
    for (std::int64_t later : {0, 60, 1800, 3600}) out.push_back(shown.AddSeconds(later));
  }
  return out;
}

struct ZoneCase {
  const char* zone;
  const char* describes;
};

const ZoneCase kZones[] = {
    {"Europe/Berlin", "an hour forward in March, back in October"},
    {"America/New_York", "an hour forward in March, back in November"},
    {"Australia/Lord_Howe", "half an hour, in the southern summer"},
    {"Asia/Kolkata", "no change at all"},
};

class LocalZoneTest : public ::testing::Test {
 protected:
  void TearDown() override { tzset(); }
};

// 2018 to 2027, every 7919 seconds (a prime: the instants wander through the hours of the day)
// and every minute around each change of offset.
TEST_F(LocalZoneTest, YearsOfInstantsReadAsTheLibraryReadsThem) {
  const std::int64_t from = Seconds({2018, 1, 1, 0, 0, 0});
  const std::int64_t to = Seconds({2028, 1, 1, 0, 0, 0});
  for (const ZoneCase& z : kZones) {
    ScopedEnv tz("TZ", z.zone);
    tzset();
    std::vector<std::int64_t> instants = Instants(from, to, 7919);
    int mismatches = 0;
    for (std::int64_t t : instants) {
      if (UtcOffsetAt(t) != LibraryOffset(t) || !(LocalFieldsAt(t) == LibraryFields(t))) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << z.zone << " (" << z.describes << "), instant " << t << ": "
                        << Text(LocalFieldsAt(t)) << " instead of " << Text(LibraryFields(t));
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << z.zone << ": of " << instants.size() << " instants";
  }
}

TEST_F(LocalZoneTest, LocalTimesFindTheirInstantsAsBefore) {
  const std::int64_t from = Seconds({2019, 1, 1, 0, 0, 0});
  const std::int64_t to = Seconds({2026, 1, 1, 0, 0, 0});
  for (const ZoneCase& z : kZones) {
    ScopedEnv tz("TZ", z.zone);
    tzset();
    std::vector<DateTime> locals = LocalTimes(Instants(from, to, 30011));
    int mismatches = 0;
    for (const DateTime& local : locals) {
      CivilTime c = local.ToCivil();
      std::int64_t instant = InstantOfLocal(c);
      DateTime shown = ShownLocal(local);
      auto date = JavaDate::FromLocal(local);
      bool same = instant == LibraryInstantOf(c) && shown == LibraryShown(local) &&
                  date->ToLocal() == shown && date->epoch_seconds() == instant;
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << z.zone << ", local " << local.ToIso() << ": instant " << instant
                      << " (the library's " << LibraryInstantOf(c) << "), shows " << shown.ToIso()
                      << " (the library's " << LibraryShown(local).ToIso() << ")";
      }
    }
    EXPECT_EQ(mismatches, 0) << z.zone << ": of " << locals.size() << " local times";
  }
}

// The dates a copy meets that lie apart from the years above.
TEST_F(LocalZoneTest, SpecialDatesAsBefore) {
  const CivilTime cases[] = {
      {1900, 1, 1, 0, 0, 0},  // the ERP's empty date
      {1900, 1, 31, 23, 59, 59},  {1899, 12, 31, 23, 59, 59}, {1899, 12, 30, 0, 0, 0},
      {1901, 12, 13, 20, 45, 52},  // below the 32-bit range of seconds
      {1970, 1, 1, 0, 0, 0},      {2020, 2, 29, 0, 0, 0},     {2024, 2, 29, 23, 59, 59},
      {2023, 2, 29, 12, 0, 0},  // no such day: rolls over to 1 March
      {2038, 1, 19, 3, 14, 8},    {2100, 2, 28, 12, 0, 0},    {2400, 2, 29, 6, 0, 0},
      {1945, 4, 2, 2, 30, 0},  // years in which Berlin changed its clocks four times
      {1947, 5, 11, 3, 30, 0},
  };
  for (const ZoneCase& z : kZones) {
    ScopedEnv tz("TZ", z.zone);
    tzset();
    for (const CivilTime& c : cases) {
      DateTime local = DateTime::FromCivil(c);
      std::int64_t instant = LibraryInstantOf(c);
      EXPECT_EQ(InstantOfLocal(c), instant) << z.zone << " " << Text(c);
      EXPECT_EQ(ShownLocal(local), LibraryShown(local)) << z.zone << " " << Text(c);
      EXPECT_EQ(Text(LocalFieldsAt(instant)), Text(LibraryFields(instant)))
          << z.zone << " " << Text(c);
    }
  }
}

// A cache filled in one zone answers for the next one once TZ names it, on every thread.
TEST_F(LocalZoneTest, FollowsTheZoneAsItChanges) {
  const std::int64_t summer = Seconds({2023, 7, 1, 12, 0, 0});
  struct Case {
    const char* zone;
    std::int64_t offset;
  };
  const Case cases[] = {{"Europe/Berlin", 7200},
                        {"America/New_York", -14400},
                        {"UTC", 0},
                        {"Europe/Berlin", 7200},
                        {"Asia/Kolkata", 19800}};
  for (const Case& c : cases) {
    ScopedEnv tz("TZ", c.zone);
    tzset();
    EXPECT_EQ(UtcOffsetAt(summer), c.offset) << c.zone;
    std::int64_t other_thread = 0;
    std::thread([&] { other_thread = UtcOffsetAt(summer); }).join();
    EXPECT_EQ(other_thread, c.offset) << c.zone << ", another thread";
  }
}

}  // namespace
}  // namespace qor::erp
