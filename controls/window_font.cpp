// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/window_font.h"

#include <QFontDatabase>

namespace vellumark {
namespace {

// Builds both fonts from a list of wanted families narrowed to the installed ones, plus a
// sans-serif hint and a size in pixels. WindowFont() and TitleFont() differ only in the list and
// the size they pass. The font database is read again on each call, and Qt needs its GUI
// application object to exist by then.
QFont SansSerif(const QStringList& preferred, int pixels) {
    QFont font;
    font.setFamilies(InstalledFamilies(preferred));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

// A family as the font database lists it: "Family [Foundry]" where two foundries make one.
QString WithoutFoundry(const QString& listed) {
    // Searching for the space and bracket together drops both: "Arial [Foundry]" is cut at 5 and
    // leaves "Arial".
    const qsizetype bracket = listed.indexOf(QLatin1String(" ["));
    return bracket < 0 ? listed : listed.left(bracket);
}

}  // namespace

QFont WindowFont() {
    return SansSerif(PreferredWindowFamilies(), 11);
}

QFont TitleFont() {
    return SansSerif(PreferredTitleFamilies(), 21);
}

QStringList PreferredWindowFamilies() {
    return {QStringLiteral("Tahoma"),      QStringLiteral("DejaVu Sans Condensed"),
            QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
            QStringLiteral("Arimo"),       QStringLiteral("Arial"),
            QStringLiteral("Helvetica")};
}

QStringList PreferredTitleFamilies() {
    return {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("Bitstream Vera Sans")};
}

QStringList InstalledFamilies(const QStringList& preferred) {
    QStringList installed;
    for (const QString& listed : QFontDatabase::families())
        installed.append(WithoutFoundry(listed));
    QStringList found;
    for (const QString& family : preferred) {
        // Walking `preferred` rather than the database keeps the order of preference, and the name
        // kept is the spelling used in `preferred`.
        if (installed.contains(family, Qt::CaseInsensitive)) found.append(family);
    }
    return found.isEmpty() ? preferred : found;
}

}  // namespace vellumark
