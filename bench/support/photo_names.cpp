// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/photo_names.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>

namespace vellumark::bench {
namespace {

// Fixed so that every run, and every benchmark, sees the same names.
constexpr std::uint32_t kNameSeed = 20240612;

constexpr std::array<std::string_view, 8> kPlaces = {"Lisbon", "Porto",   "Kyoto",  "Reykjavik",
                                                     "Tromso", "Granada", "Bergen", "Valletta"};

// What people rename their best shots to.
constexpr std::array<std::string_view, 4> kCaptions = {"Tram 28", "Sunset over the harbour",
                                                       "Old town & castle", "Market day"};

// "20240612_183455" for the moment `taken`.
std::string TimestampText(std::chrono::sys_seconds taken) {
    using namespace std::chrono;
    // Midnight of that day, so the remainder given to hh_mm_ss lies within one day and the hours
    // stay below 24.
    const sys_days day = floor<days>(taken);
    const year_month_day date{day};
    const hh_mm_ss time{taken - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u_%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

// Draws the gap, the kind and, for some stems, the milliseconds from one seeded generator. The
// order of the draws decides the names: an extra draw would change those after it. A shorter list
// is the start of a longer one, since the count only ends the loop.
std::vector<std::string> MakePhotoStems(std::size_t count) {
    using namespace std::chrono;
    std::mt19937 random(kNameSeed);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> gap_seconds(1, 900);
    std::uniform_int_distribution<int> milliseconds(0, 999);

    // Every stem carries the shooting time or a running number, and the clock only moves
    // forward, so no two stems are alike.
    sys_seconds taken = sys_days{2019y / January / 1} + 9h;
    std::vector<std::string> stems;
    stems.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The gap is at least one second, so timestamps written in whole seconds still differ from
        // stem to stem.
        taken += seconds{gap_seconds(random)};
        const std::string timestamp = TimestampText(taken);
        const int k = kind(random);
        // Shares out of 100: 80 IMG, 12 PXL, 5 DSC and 3 captions; a k of 85 gives a PXL name.
        if (k < 80) {
            stems.push_back("IMG_" + timestamp);
        } else if (k < 92) {
            char millis[8];
            std::snprintf(millis, sizeof millis, "%03d", milliseconds(random));
            stems.push_back("PXL_" + timestamp + millis);
        } else if (k < 97) {
            char number[16];
            // Wraps after 9999, so entry 12345 is numbered 2345; the timestamp behind it keeps the
            // stem unique.
            std::snprintf(number, sizeof number, "%04zu", i % 10000);
            stems.push_back("DSC_" + std::string(number) + " " + timestamp);
        } else {
            // No timestamp here: the full index in brackets keeps repeated captions apart, as in
            // "Old town & castle (6)" for i = 6.
            const std::string_view caption = kCaptions[i % kCaptions.size()];
            stems.push_back(std::string(caption) + " (" + std::to_string(i) + ")");
        }
    }
    return stems;
}

GalleryLists MakeGalleryLists(std::size_t pairs) {
    const std::vector<std::string> stems = MakePhotoStems(pairs);
    // A trip folder every 1,500 photos or so, as a real archive would be split.
    constexpr std::size_t kPhotosPerTrip = 1500;
    GalleryLists lists;
    lists.thumbnails.reserve(pairs);
    lists.pictures.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t trip = i / kPhotosPerTrip;
        // Twelve trips make a year, while the places repeat after eight: entry 18000 opens trip
        // 12, "2020 Tromso trip". Trips 0 and 8 share "2019 Lisbon trip", yet the paths stay
        // distinct because the stems do.
        const std::string folder = "/home/ann/Pictures/" + std::to_string(2019 + trip / 12) + " " +
                                   std::string(kPlaces[trip % kPlaces.size()]) + " trip/";
        lists.thumbnails.push_back(folder);
        lists.thumbnails.back().append("thumbs/t_").append(stems[i]).append(".jpg");
        lists.pictures.push_back(folder);
        lists.pictures.back().append("full/").append(stems[i]).append(".jpg");
    }
    return lists;
}

}  // namespace vellumark::bench
