#include "cli/snippet_settings.h"

#include "core/integer_text.h"
#include "settings/profile_settings.h"
#include "settings/setting_keys.h"

namespace vellumark {

bool LoadSnippetSettings(const std::string& path, SnippetCommand& command) {
    if (!ProfileFile(path).CanRead()) return false;
    ProfileSettings settings{std::string(kSettingsSection)};
    settings.SetPath(path);
    const auto text = [&settings](const char* key, const std::string& fallback) {
        return settings.ReadString(key, fallback);
    };
    const auto tick = [&settings](const char* key, bool fallback) {
        return settings.ReadBool(key, fallback);
    };

    // The window's placeholders name no folder, just as they do in the window.
    command.thumbnails_folder = text("thumb_folder", "Folder containing thumbnails");
    command.pictures_folder = text("files_folder", "Folder containing the pictures");
    SnippetOptions& o = command.options;
    o.ThumbnailAlias = text("thumb_alias", o.ThumbnailAlias);
    o.PictureAlias = text("files_alias", o.PictureAlias);
    o.ThumbnailBorders = tick("check1", o.ThumbnailBorders);
    o.CenterThumbnails = tick("check2", o.CenterThumbnails);
    o.UseSlideDuration = tick("check3", o.UseSlideDuration);
    o.SlideDuration = text("duration", o.SlideDuration);
    o.Fading = tick("check4", o.Fading);
    o.AutoPlay = tick("check5", o.AutoPlay);
    o.LoopSlideshow = tick("check6", o.LoopSlideshow);
    o.UseBackgroundColor = tick("check7", o.UseBackgroundColor);
    o.BackgroundColor = text("background", o.BackgroundColor);
    o.ShadedBackground = tick("check8", o.ShadedBackground);
    o.UseShadeColor = tick("check9", o.UseShadeColor);
    o.ShadeColor = text("shadedback", o.ShadeColor);
    o.UseFontSize = tick("check10", o.UseFontSize);
    o.FontSize = text("fontsize", o.FontSize);
    o.CloseOnClick = tick("check11", o.CloseOnClick);
    o.StartStopOnClick = tick("check12", o.StartStopOnClick);
    o.SeparateWindowOnClick = tick("check13", o.SeparateWindowOnClick);
    o.Panning = tick("check14", o.Panning);
    o.PhpWrap = tick("check15", o.PhpWrap);
    o.SortAscending = tick("check16", o.SortAscending);
    o.SortDescending = tick("check17", o.SortDescending);
    // A missing start index reads as "0", as in the window.
    o.StartIndex = ParseIntegerText(text("firstindex", "0")).value_or(0);
    return true;
}

}  // namespace vellumark
