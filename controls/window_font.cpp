// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/window_font.h"

#include <QFontDatabase>

namespace vellumark {
namespace {

// A family as the font database lists it: "Family [Foundry]" where two foundries make one.
QString WithoutFoundry(const QString& listed) {
    // Searching for the space and bracket together drops both: "Arial [Foundry]" is cut at 5 and
    // leaves "Arial".
    const qsizetype bracket = listed.indexOf(QLatin1String(" ["));
    return bracket < 0 ? listed : listed.left(bracket);
}

// The families of `preferred` that are installed, in their order; none when none is.
QStringList FoundFamilies(const QStringList& preferred) {
    QStringList installed;
    for (const QString& listed : QFontDatabase::families())
        installed.append(WithoutFoundry(listed));
    QStringList found;
    for (const QString& family : preferred) {
        if (installed.contains(family, Qt::CaseInsensitive)) found.append(family);
    }
    return found;
}

QFont SansSerif(const QStringList& preferred, int pixels) {
    QFont font;
    const QStringList found = FoundFamilies(preferred);
    if (found.isEmpty()) {
        // The system's substitutes for the names, sans-serif ones.
        font.setFamilies(preferred);
        font.setStyleHint(QFont::SansSerif);
    } else {
        // No style hint: with the family there it chooses nothing (fontconfig adds sans-serif
        // itself to a family that names no generic one, so the fonts for missing characters
        // are the same), and without it a font asked for by its family and size alone, as the
        // output editor's Scintilla asks, shares this one's font engine instead of loading a
        // second of the same face.
        font.setFamilies(found);
    }
    font.setPixelSize(pixels);
    return font;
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
    const QStringList found = FoundFamilies(preferred);
    return found.isEmpty() ? preferred : found;
}

}  // namespace vellumark
