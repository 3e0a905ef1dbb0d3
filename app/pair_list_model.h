// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pairs as the snippet will link them, one row each: the thumbnail's image, the picture's
// name, and a mark where the names do not correspond. Images are read only for the rows a view
// asks about, on a pool thread, and kept for the most recent rows.

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSize>

#include <atomic>
#include <memory>

#include "core/file_list.h"
#include "gallery/pair_names.h"

class QThreadPool;

namespace vellumark {

class PairListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { kMismatchRole = Qt::UserRole + 1 };

    // Rows for the longer of the two lists; a side without an entry shows none.
    PairListModel(FileList thumbnails, FileList pictures, QSize image_size,
                  QObject* parent = nullptr);
    ~PairListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const PairCheck& Check() const { return check_; }
    bool IsMismatch(int row) const;
    // Images read so far and still kept; for tests and measurements.
    int CachedImageCount() const { return static_cast<int>(images_.size()); }
    // Waits until no image is being read.
    void WaitForImages();

private:
    void RequestImage(int row) const;
    void StoreImage(int row, const QImage& image);

    const FileList thumbnails_;
    const FileList pictures_;
    const QSize image_size_;
    const PairCheck check_;
    // Kept as pixmaps, ready to draw: converted once, on the window's thread.
    QPixmap placeholder_;
    mutable QCache<int, QPixmap> images_;
    mutable QSet<int> requested_;
    // The row asked about last, shared with the reading jobs.
    static constexpr int kStaleRowDistance = 200;
    std::shared_ptr<std::atomic<int>> latest_request_ = std::make_shared<std::atomic<int>>(0);
    QThreadPool* pool_;
};

}  // namespace vellumark
