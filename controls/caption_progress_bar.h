// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

namespace vellumark {

// A progress bar that shows a caption, centred in bold, over a bar filled in proportion to its
// value (shaded from lime at the left end to red at the right end); it never shows the value
// itself. The value always stays within the range: setting one outside it takes the nearest
// end, and lowering the maximum below the value lowers the value. Assistive technologies see
// a progress bar named by the caption, with the value, and are told when either changes.
class CaptionProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit CaptionProgressBar(QWidget* parent = nullptr);

    std::int64_t minimum() const { return minimum_; }
    std::int64_t maximum() const { return maximum_; }
    std::int64_t value() const { return value_; }
    QString caption() const { return caption_; }

    // A maximum below `minimum` is taken as `minimum`.
    void setRange(std::int64_t minimum, std::int64_t maximum);
    // A maximum below the minimum is taken as the minimum.
    void setMaximum(std::int64_t maximum);
    void setValue(std::int64_t value);
    void setCaption(const QString& caption);

    // The filled part of the bar, from 0 to 1.
    double filledFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void NotifyValueChanged();

    std::int64_t minimum_ = 0;
    std::int64_t maximum_ = 100;
    std::int64_t value_ = 0;
    QString caption_;
};

}  // namespace vellumark
