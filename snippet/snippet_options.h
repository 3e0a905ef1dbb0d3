// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "core/build_settings.h"

namespace vellumark {

// Everything the snippet depends on besides the two file lists: one field per input of the
// main window, plus the two build settings of the slideshow service. The defaults are the
// main window's initial state. Texts are taken as typed: the generator escapes them for the
// place where they land, but never trims or validates them.
struct SnippetOptions {
    std::string ThumbnailAlias = "Web page alias for the thumbnails";
    std::string PictureAlias = "Web page alias for the pictures";
    bool PhpWrap = false;
    bool UseSlideDuration = true;
    std::string SlideDuration = "5000";
    bool Panning = false;
    bool Fading = false;
    bool AutoPlay = true;
    bool LoopSlideshow = true;
    bool UseBackgroundColor = false;
    std::string BackgroundColor = "#000000";
    bool ShadedBackground = false;
    bool UseShadeColor = false;
    std::string ShadeColor = "#000000";
    bool UseFontSize = false;
    std::string FontSize = "10";
    bool CloseOnClick = true;
    bool StartStopOnClick = false;
    bool SeparateWindowOnClick = false;
    bool CenterThumbnails = true;
    bool ThumbnailBorders = false;
    bool SortAscending = false;
    bool SortDescending = false;
    std::int32_t StartIndex = 1;
    // Options for large galleries; all off, the snippet is the one the window's inputs give.
    bool LazyThumbnails = false;   // loading="lazy" decoding="async" on every thumbnail
    bool ThumbnailSizes = false;   // width and height of every thumbnail whose size is known
    bool AltFromNames = false;     // alt text from the picture's file name...
    bool AltFromCaptions = false;  // ...or from its stored caption, which wins where there is one
    bool SortByDateAscending = false;   // pairs ordered by the pictures' dates taken
    bool SortByDateDescending = false;  // (wins when both are on)
    bool UseHttps = false;  // the script is loaded over https whatever ScriptScheme says
    std::string ScriptScheme{build::kScriptScheme};
    std::string ScriptHost{build::kScriptHost};
    std::string ScriptKey{build::kScriptKey};
};

}  // namespace vellumark
