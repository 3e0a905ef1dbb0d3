// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pair_list_model.h"

#include <QBrush>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>

#include "core/path_parts.h"

namespace vellumark {
namespace {

// Paths are kept as the file system's bytes; decodeName turns them into text by the platform's
// file name encoding.
QString FromPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// Reads a thumbnail at most `size` large; the JPEG reader decodes at a reduced scale when it
// can. A file that does not read gives a null image.
QImage ReadImage(const QString& path, QSize size) {
    // Asks for the size before decoding, so that a large file can be read small. An 800 x 600
    // picture for a 64 x 64 box is read as 64 x 48. Smaller pictures are not enlarged, and when
    // the size is not known beforehand the picture is read in full.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > size.width() || full.height() > size.height()))
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    return reader.read();
}

}  // namespace

// CheckPairs reads the stored lists, not the parameters, which have been moved from by then; this
// relies on the lists being declared before check_. The cache counts each image as 1, so it keeps
// up to 1000 of them.
PairListModel::PairListModel(FileList thumbnails, FileList pictures, QSize image_size,
                             QObject* parent)
    : QAbstractListModel(parent),
      thumbnails_(std::move(thumbnails)),
      pictures_(std::move(pictures)),
      image_size_(image_size),
      check_(CheckPairs(thumbnails_, pictures_)),
      placeholder_(image_size),
      images_(1000),
      pool_(new QThreadPool(this)) {
    placeholder_.fill(Qt::transparent);
    QPainter painter(&placeholder_);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(placeholder_.rect().adjusted(0, 0, -1, -1));
    // Images are small and read from disk: two readers keep up with scrolling.
    pool_->setMaxThreadCount(2);
}

// Drops the jobs that have not started and waits for the running ones, which still hold a pointer
// to this model. Results they have already queued are discarded by Qt together with the object.
PairListModel::~PairListModel() {
    pool_->clear();
    pool_->waitForDone();
}

int PairListModel::rowCount(const QModelIndex& parent) const {
    // A list has no rows below a row, so a valid parent has no children.
    if (parent.isValid()) return 0;
    return static_cast<int>(std::max(thumbnails_.size(), pictures_.size()));
}

bool PairListModel::IsMismatch(int row) const {
    const auto index = static_cast<std::size_t>(row);
    // A row with one side missing counts as a mismatch. With 3 thumbnails and 5 pictures, rows 3
    // and 4 are marked, and the names are compared just for rows 0 to 2.
    if (index >= thumbnails_.size() || index >= pictures_.size()) return true;
    return !NamesCorrespond(check_, thumbnails_[index], pictures_[index]);
}

QVariant PairListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    const auto at = static_cast<std::size_t>(row);
    const QString picture =
        at < pictures_.size() ? FromPath(NamePart(pictures_[at])) : QStringLiteral("(no picture)");
    const QString thumbnail = at < thumbnails_.size() ? FromPath(NamePart(thumbnails_[at]))
                                                      : QStringLiteral("(no thumbnail)");
    switch (role) {
        // The two names go into one arg() call, which fills both places at once. In separate calls
        // a file name containing "%3" would be taken for a place to fill.
        case Qt::DisplayRole:
            if (IsMismatch(row))
                return QStringLiteral("%1. %2\nDoes not match thumbnail %3")
                    .arg(row + 1)
                    .arg(picture, thumbnail);
            return QStringLiteral("%1. %2").arg(row + 1).arg(picture);
        case Qt::AccessibleTextRole:
            return QStringLiteral("Pair %1: thumbnail %2, picture %3%4")
                .arg(row + 1)
                .arg(thumbnail, picture,
                     IsMismatch(row) ? QStringLiteral(", names do not match") : QString());
        case Qt::ToolTipRole:
            return QStringLiteral("Thumbnail: %1\nPicture: %2").arg(thumbnail, picture);
        case Qt::DecorationRole:
            // The pixmap is returned as a copy, so it stays valid when the cache later drops its
            // own. A miss asks for the image and shows the placeholder meanwhile; a row without a
            // thumbnail keeps the placeholder and starts no job.
            if (const QPixmap* image = images_.object(row)) return *image;
            if (at < thumbnails_.size()) RequestImage(row);
            return placeholder_;
        case Qt::BackgroundRole:
            if (IsMismatch(row)) return QBrush(QColor(0xFF, 0xD6, 0xD6));
            return {};
        case kMismatchRole:
            return IsMismatch(row);
        default:
            return {};
    }
}

void PairListModel::RequestImage(int row) const {
    // Stored before the check for a repeated request, so that a row already waiting still tells
    // the jobs where the view is now.
    latest_request_->store(row);
    if (requested_.contains(row)) return;
    requested_.insert(row);
    const QString path = FromPath(thumbnails_[static_cast<std::size_t>(row)]);
    const QSize size = image_size_;
    // data() is const, but the result has to come back through StoreImage, which changes the
    // model.
    auto* model = const_cast<PairListModel*>(this);
    // The model waits for the pool before it goes, so it outlives every job.
    pool_->start([model, row, path, size, latest = latest_request_] {
        // Rows scrolled far past since they were asked for are no longer on screen: skip them
        // (the view asks again if they come back).
        if (std::abs(row - latest->load()) > kStaleRowDistance) {
            // requested_ belongs to the model's thread, so the job does not touch it but queues
            // the removal there. Without the removal the row would count as asked for and never be
            // read again. With the last request at row 211, row 10 is 201 rows away and is
            // skipped; at 210 it would still be read.
            QMetaObject::invokeMethod(
                model, [model, row] { model->requested_.remove(row); }, Qt::QueuedConnection);
            return;
        }
        const QImage image = ReadImage(path, size);
        QMetaObject::invokeMethod(
            model, [model, row, image] { model->StoreImage(row, image); }, Qt::QueuedConnection);
    });
}

void PairListModel::StoreImage(int row, const QImage& image) {
    requested_.remove(row);
    // A file that could not be read is cached as the placeholder, so that it is not tried again at
    // each repaint. The pixmap is made here because QPixmap belongs on the window's thread. The
    // cache takes ownership of it.
    images_.insert(row, new QPixmap(image.isNull() ? placeholder_ : QPixmap::fromImage(image)));
    const QModelIndex changed = index(row);
    // Makes the view ask for the decoration again, which data() now finds in the cache.
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

void PairListModel::WaitForImages() {
    // Waits for the reading alone. The StoreImage calls are queued, so the cache fills when the
    // event loop next runs.
    pool_->waitForDone();
}

}  // namespace vellumark
