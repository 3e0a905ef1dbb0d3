// SPDX-License-Identifier: GPL-3.0-or-later
// The update dialog's own widgets: the log list's rows and the captioned progress bar's range
// rules, looked at as they are drawn.

#include <QImage>
#include <QTest>

#include <cstdint>
#include <vector>

#include "controls/caption_progress_bar.h"
#include "controls/log_list_box.h"

using vellumark::CaptionProgressBar;
using vellumark::LogListBox;

namespace {

// One change made to a bar, in turn.
struct BarStep {
    // Decides how the numbers are read: kRange passes first and second as minimum and maximum,
    // while kMaximum and kValue use first alone.
    enum class Kind { kRange, kMaximum, kValue } kind;
    std::int64_t first;
    // The default lets one-number steps be written short, as in {Kind::kValue, 40}.
    std::int64_t second = 0;
};
using BarSteps = std::vector<BarStep>;

}  // namespace

// Lets a whole list of steps be one column of a data row. It stands outside the unnamed namespace
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(BarSteps)

class UpdateWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void barKeepsItsValueInRange_data();
    void barKeepsItsValueInRange();
    void barFillsInProportion_data();
    void barFillsInProportion();
    void logRowsAlternateAndSelectionIsYellow();
};

void UpdateWidgetsTest::barKeepsItsValueInRange_data() {
    using Kind = BarStep::Kind;
    QTest::addColumn<BarSteps>("steps");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("value");
    // No range is set here, so this row also holds a new bar to a maximum of 100.
    QTest::newRow("within") << BarSteps{{Kind::kValue, 40}} << static_cast<qint64>(100)
                            << static_cast<qint64>(40);
    QTest::newRow("above the maximum")
        << BarSteps{{Kind::kValue, 140}} << static_cast<qint64>(100) << static_cast<qint64>(100);
    QTest::newRow("below the minimum")
        << BarSteps{{Kind::kValue, -3}} << static_cast<qint64>(100) << static_cast<qint64>(0);
    // Lowering the maximum pulls the value along: 10 becomes 5. The next row shows that raising it
    // leaves the value alone.
    QTest::newRow("maximum lowered below the value")
        << BarSteps{{Kind::kValue, 10}, {Kind::kMaximum, 5}} << static_cast<qint64>(5)
        << static_cast<qint64>(5);
    QTest::newRow("maximum raised keeps the value")
        << BarSteps{{Kind::kValue, 10}, {Kind::kMaximum, 5000}} << static_cast<qint64>(5000)
        << static_cast<qint64>(10);
    // A maximum of -1 lies below the minimum of 0, so it is lifted to 0, and the value 10 is then
    // cut to 0 as well.
    QTest::newRow("maximum below the minimum") << BarSteps{{Kind::kValue, 10}, {Kind::kMaximum, -1}}
                                               << static_cast<qint64>(0) << static_cast<qint64>(0);
    // The range replaces the earlier maximum of 5. If the old limit lasted, the value would end at
    // 5, not 100.
    QTest::newRow("range set again")
        << BarSteps{{Kind::kMaximum, 5}, {Kind::kRange, 0, 100}, {Kind::kValue, 100}}
        << static_cast<qint64>(100) << static_cast<qint64>(100);
    // The largest signed 32-bit number must be kept exactly, both as maximum and as value.
    QTest::newRow("beyond 32 bits")
        << BarSteps{{Kind::kMaximum, 2147483647}, {Kind::kValue, 2147483647}}
        << static_cast<qint64>(2147483647) << static_cast<qint64>(2147483647);
}

void UpdateWidgetsTest::barKeepsItsValueInRange() {
    QFETCH(BarSteps, steps);
    QFETCH(qint64, maximum);
    QFETCH(qint64, value);
    CaptionProgressBar bar;
    // Order matters: the steps act on one bar, and the same steps in another order may end
    // elsewhere. Only the final state is compared.
    for (const BarStep& step : steps) {
        switch (step.kind) {
            case BarStep::Kind::kRange:
                bar.setRange(step.first, step.second);
                break;
            case BarStep::Kind::kMaximum:
                bar.setMaximum(step.first);
                break;
            case BarStep::Kind::kValue:
                bar.setValue(step.first);
                break;
        }
    }
    QCOMPARE(bar.maximum(), maximum);
    QCOMPARE(bar.value(), value);
}

void UpdateWidgetsTest::barFillsInProportion_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("filled_columns");  // of the 100 inside the border
    QTest::newRow("empty") << static_cast<qint64>(0) << 0;
    QTest::newRow("a quarter") << static_cast<qint64>(25) << 25;
    QTest::newRow("full") << static_cast<qint64>(100) << 100;
}

void UpdateWidgetsTest::barFillsInProportion() {
    QFETCH(qint64, value);
    QFETCH(int, filled_columns);
    CaptionProgressBar bar;
    bar.resize(102, 22);  // 100 columns inside a 1-pixel border
    bar.setValue(value);
    // A caption would be drawn across the middle row sampled below, and its pixels would be
    // miscounted.
    bar.setCaption(QString());  // the bar alone
    // grab draws the widget into a pixmap without its being shown, so no window has to be waited
    // for.
    const QImage image = bar.grab().toImage();
    int filled = 0;
    // Columns 0 and 101 are the border and are left out. With values running from 0 to 100 over
    // 100 columns, each unit fills one column, so 25 gives 25.
    for (int x = 1; x <= 100; ++x) {
        if (image.pixelColor(x, 11) != QColor(Qt::white)) ++filled;
    }
    QCOMPARE(filled, filled_columns);
    // Lime where it starts.
    if (filled_columns > 0) {
        // Limits rather than one exact colour, which leaves room for shading at the start of the
        // bar.
        QVERIFY(image.pixelColor(1, 11).green() > 240);
        QVERIFY(image.pixelColor(1, 11).red() < 16);
    }
}

void UpdateWidgetsTest::logRowsAlternateAndSelectionIsYellow() {
    LogListBox log;
    log.resize(361, 124);
    log.insertLineAtTop(QStringLiteral("first"));
    log.insertLineAtTop(QStringLiteral("second"));
    log.insertLineAtTop(QStringLiteral("third"));
    // Each line goes in above the earlier ones, so the newest comes first.
    QCOMPARE(log.lines(), (QStringList{"third", "second", "first"}));
    // Row 2 would be grey by alternation, like row 0, so yellow there shows that the selection
    // wins over the row's own colour.
    log.setCurrentRow(2);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // Only the viewport is taken, so the list's frame does not shift the rows and y = 0 is the top
    // of the first one.
    const QImage image = log.viewport()->grab().toImage();
    // Rows of 16 pixels: grey, white, then the selected one yellow; sampled at the right end,
    // clear of the text.
    const int x = 350;
    QCOMPARE(image.pixelColor(x, 8), QColor(0xCC, 0xCC, 0xCC));
    QCOMPARE(image.pixelColor(x, 16 + 8), QColor(Qt::white));
    QCOMPARE(image.pixelColor(x, 32 + 8), QColor(Qt::yellow));
    // The third row covers y from 32 to 47. Its last pixel is still yellow and the next one is
    // not, which pins the row height and shows that the selection does not spill over.
    QCOMPARE(image.pixelColor(x, 47), QColor(Qt::yellow));
    QVERIFY(image.pixelColor(x, 48) != QColor(Qt::yellow));
}

QTEST_MAIN(UpdateWidgetsTest)
#include "update_widgets_test.moc"
