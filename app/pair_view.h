// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pairs as they will be linked: a scrollable list of thumbnail images beside their
// pictures' names, the pairs whose names do not correspond marked, and the first of those
// listed on top. A model/view list, so it opens at once on any number of pairs.

#include <QDialog>

#include "core/file_list.h"

class QLabel;
class QListView;

namespace vellumark {

class PairListModel;

class PairView : public QDialog {
    Q_OBJECT

public:
    PairView(FileList thumbnails, FileList pictures, QWidget* parent = nullptr);

    PairListModel* Model() const { return model_; }
    QListView* List() const { return list_; }
    QLabel* Summary() const { return summary_; }

private:
    PairListModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace vellumark
