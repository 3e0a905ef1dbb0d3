// SPDX-License-Identifier: GPL-3.0-or-later
// The pair view on 100,000 pairs, offscreen:
//   - opening it: from the two file lists to the first painted frame of the list;
//   - scrolling through the whole list a page at a time: the time of each frame (the images
//     that arrived are taken in, then the list is painted), against the 16.7 ms of a 60 Hz
//     display.
// The thumbnails are 20 small JPEG files, hard-linked under 100,000 names in the build folder
// (made once). Medians over the repetitions.
//
// Painting the same list with no image files (every read fails at once) is the baseline,
// measured in the same run.
//
// pair_view_bench [--repetitions N]

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pair_list_model.h"
#include "app/pair_view.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPairs = 100000;
constexpr int kDistinctImages = 20;

std::string ThumbnailName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "t_%06d.jpg", i);
    return name;
}

// The thumbnails folder, made once: 20 real JPEGs and hard links to them.
std::string CachedThumbnails() {
    std::string folder = std::string(VELLUMARK_BENCH_CACHE) + "/pair-view-100000";
    if (fs::exists(folder + "/.complete")) return folder;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::fprintf(stderr, "making %d thumbnails in %s (once)\n", kPairs, folder.c_str());
    for (int i = 0; i < kPairs; ++i) {
        const std::string path = folder + "/" + ThumbnailName(i);
        if (i < kDistinctImages) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 360 / kDistinctImages, 160, 220));
            QPainter(&image).drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            if (!image.save(QString::fromStdString(path), "JPEG", 85)) std::abort();
        } else {
            fs::create_hard_link(folder + "/" + ThumbnailName(i % kDistinctImages), path);
        }
    }
    std::ofstream(folder + "/.complete") << "done\n";
    return folder;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

// Opens the view `repetitions` times and reports the median time to the first painted frame.
void TimeOpening(const vellumark::FileList& thumbnails, const vellumark::FileList& pictures,
                 int repetitions, const char* label) {
    std::vector<double> open_ms;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer clock;
        clock.start();
        vellumark::PairView view(thumbnails, pictures);
        view.resize(480, 600);
        view.show();
        view.List()->viewport()->repaint();
        open_ms.push_back(clock.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    std::printf(
        "%-12s open on %d pairs until painted: median %.1f ms (min %.1f, max %.1f, %d runs)\n",
        label, kPairs, Median(open_ms), *std::min_element(open_ms.begin(), open_ms.end()),
        *std::max_element(open_ms.begin(), open_ms.end()), repetitions);
}

// Scrolls through the whole list a page at a time; each frame takes in what arrived (images)
// and paints the list.
void TimeScrolling(const vellumark::FileList& thumbnails, const vellumark::FileList& pictures,
                   const char* label) {
    vellumark::PairView view(thumbnails, pictures);
    view.resize(480, 600);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.List()->verticalScrollBar();
    std::vector<double> frame_ms;
    QElapsedTimer total;
    total.start();
    for (int value = 0;; value += bar->pageStep()) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(std::min(value, bar->maximum()));
        QApplication::processEvents();
        view.List()->viewport()->repaint();
        frame_ms.push_back(clock.nsecsElapsed() / 1e6);
        if (value >= bar->maximum()) break;
    }
    const auto slow =
        std::count_if(frame_ms.begin(), frame_ms.end(), [](double ms) { return ms > 1000.0 / 60; });
    std::printf(
        "%-12s scroll through all: %zu frames in %.1f s; frame median %.2f ms, 99th "
        "percentile %.2f ms, max %.2f ms; %lld over 16.7 ms\n",
        label, frame_ms.size(), total.elapsed() / 1000.0, Median(frame_ms),
        Percentile(frame_ms, 0.99), *std::max_element(frame_ms.begin(), frame_ms.end()),
        static_cast<long long>(slow));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int repetitions = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--repetitions") repetitions = std::stoi(argv[i + 1]);
    }

    // The same pairs twice: with real thumbnails, and, as the baseline of painting alone, named
    // in a folder that does not exist.
    const std::string folder = CachedThumbnails();
    vellumark::FileList thumbnails;
    vellumark::FileList missing;
    vellumark::FileList pictures;
    for (int i = 0; i < kPairs; ++i) {
        thumbnails.push_back(folder + "/" + ThumbnailName(i));
        missing.push_back("/nonexistent/" + ThumbnailName(i));
        // Every thousandth pair is linked to the wrong picture.
        pictures.push_back("/gallery/full/" + ThumbnailName(i % 1000 == 999 ? i + 1 : i).substr(2));
    }
    TimeOpening(thumbnails, pictures, repetitions, "thumbnails:");
    TimeOpening(missing, pictures, repetitions, "no images:");
    std::printf("(target: open under 300 ms, no frame over 16.7 ms)\n");
    TimeScrolling(thumbnails, pictures, "thumbnails:");
    TimeScrolling(missing, pictures, "no images:");
    return 0;
}
