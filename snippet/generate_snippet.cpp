#include "snippet/generate_snippet.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "core/path_parts.h"
#include "snippet/web_escaping.h"

namespace vellumark {
namespace {

// Lines that do not depend on the number of pictures, at the most.
constexpr std::size_t kMostFixedLines = 25;

std::string Concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// Link number of position i: the start index plus i, wrapping around like a 32-bit integer.
std::string_view IndexText(std::int32_t start_index, std::size_t position, char (&buffer)[16]) {
    const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(start_index) +
                                                 static_cast<std::uint32_t>(position));
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, index);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// Writes outside values (typed texts and file names) into lines, escaped for where they land
// and, inside the PHP heredoc, for PHP as well.
class ValueWriter {
public:
    explicit ValueWriter(bool php_wrap) : php_wrap_(php_wrap) {}

    // A typed text inside a single-quoted JavaScript string.
    void AppendJsText(std::string& line, std::string_view text) {
        Finish(line, text, AppendJsStringEscaped);
    }

    // Alias and file name as one address inside a single-quoted JavaScript string.
    void AppendJsAddress(std::string& line, std::string_view alias, std::string_view name) {
        Finish(line, Address(alias, name), AppendJsStringEscaped);
    }

    // Alias and file name as one address inside a double-quoted HTML attribute.
    void AppendHtmlAddress(std::string& line, std::string_view alias, std::string_view name) {
        Finish(line, Address(alias, name), AppendHtmlAttributeEscaped);
    }

private:
    std::string_view Address(std::string_view alias, std::string_view name) {
        address_.assign(alias);
        AppendUrlFileNameEncoded(address_, name);
        return address_;
    }

    void Finish(std::string& line, std::string_view text,
                void (*append_escaped)(std::string&, std::string_view)) {
        if (!php_wrap_) {
            append_escaped(line, text);
            return;
        }
        escaped_.clear();
        append_escaped(escaped_, text);
        AppendPhpHeredocEscaped(line, escaped_);
    }

    bool php_wrap_;
    std::string address_;  // scratch buffers, reused for every line
    std::string escaped_;
};

}  // namespace

SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options) {
    if (thumbnails.size() != pictures.size()) {
        throw std::invalid_argument("GenerateSnippet: the file lists differ in length");
    }
    const SnippetOptions& o = options;
    ValueWriter values(o.PhpWrap);
    SnippetLines lines;
    lines.reserve(kMostFixedLines + pictures.size() + 2 * thumbnails.size());
    const auto add = [&lines](std::string_view line) { lines.emplace_back(line); };
    const auto add_either = [&add](bool on, std::string_view when_on, std::string_view when_off) {
        add(on ? when_on : when_off);
    };

    if (o.PhpWrap) {
        add("$js_text = <<< EOS");
        add("");
    }
    lines.push_back(Concat({"<script type=\"text/javascript\" src=\"http://", o.ScriptHost,
                            "/slide.js?k=", o.ScriptKey, "\">"}));
    add("</script>");
    add("");
    add("<script type=\"text/javascript\">");
    add("<!--");
    add("  var viewer1 = new VevizIduziz();");
    if (o.UseSlideDuration) {
        lines.push_back(Concat({"  viewer1.setSlideDuration(", o.SlideDuration, ");"}));
    }
    add_either(o.Panning, "  viewer1.enablePanning();", "  viewer1.disablePanning();");
    add_either(o.Fading, "  viewer1.enableFading();", "  viewer1.disableFading();");
    add_either(o.AutoPlay, "  viewer1.enableAutoPlay();", "  viewer1.disableAutoPlay();");
    add_either(o.LoopSlideshow, "  viewer1.enableLoop();", "  viewer1.disableLoop();");
    if (o.UseBackgroundColor) {
        std::string line = "  viewer1.setBackgroundColor('";
        values.AppendJsText(line, o.BackgroundColor);
        line.append("');");
        lines.push_back(std::move(line));
    }
    add_either(o.ShadedBackground, "  viewer1.enableShade();", "  viewer1.disableShade();");
    if (o.UseShadeColor) {
        std::string line = "  viewer1.setShadeColor('";
        values.AppendJsText(line, o.ShadeColor);
        line.append("');");
        lines.push_back(std::move(line));
    }
    if (o.UseFontSize)
        lines.push_back(Concat({"  viewer1.setFontSize(", o.FontSize, ");"}));
    if (o.CloseOnClick)
        add("  viewer1.setOnClickEvent(viewer1.close);");
    if (o.StartStopOnClick)
        add("  viewer1.setOnClickEvent(viewer1.startSlideShow);");
    if (o.SeparateWindowOnClick)
        add("  viewer1.setOnClickEvent(viewer1.permalink);");

    constexpr std::string_view kAddStart = "  viewer1.add('";
    constexpr std::string_view kAddEnd = "');";
    for (const std::string& picture : pictures) {
        const std::string_view name = NamePart(picture);
        std::string line;
        line.reserve(kAddStart.size() + o.PictureAlias.size() + name.size() + kAddEnd.size());
        line.append(kAddStart);
        values.AppendJsAddress(line, o.PictureAlias, name);
        line.append(kAddEnd);
        lines.push_back(std::move(line));
    }

    add("//-->");
    add("</script>");
    if (o.CenterThumbnails)
        add("<center>");
    add("  <br><br><br><br>");
    add("  <class=\"Slideshow\">");
    add("");

    constexpr std::string_view kLinkStart = "  <a href=\"";
    constexpr std::string_view kLinkMiddle = "\" onClick=\"return viewer1.show(";
    constexpr std::string_view kLinkEnd = ")\">";
    constexpr std::string_view kImageStart = "  <img src=\"";
    const std::string_view image_end =
        o.ThumbnailBorders ? "\" alt=\"\"></a>" : "\" alt=\"\" border=0></a>";
    char index_buffer[16];
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        const std::string_view picture_name = NamePart(pictures[i]);
        const std::string_view index = IndexText(o.StartIndex, i, index_buffer);
        std::string link;
        link.reserve(kLinkStart.size() + o.PictureAlias.size() + picture_name.size() +
                     kLinkMiddle.size() + index.size() + kLinkEnd.size());
        link.append(kLinkStart);
        values.AppendHtmlAddress(link, o.PictureAlias, picture_name);
        link.append(kLinkMiddle).append(index).append(kLinkEnd);
        lines.push_back(std::move(link));

        const std::string_view thumbnail_name = NamePart(thumbnails[i]);
        std::string image;
        image.reserve(kImageStart.size() + o.ThumbnailAlias.size() + thumbnail_name.size() +
                      image_end.size());
        image.append(kImageStart);
        values.AppendHtmlAddress(image, o.ThumbnailAlias, thumbnail_name);
        image.append(image_end);
        lines.push_back(std::move(image));
    }

    if (o.CenterThumbnails)
        add("</center>");
    add("<br>");
    if (o.PhpWrap) {
        add("EOS;");
        add("echo $js_text;");
    }
    return lines;
}

std::string JoinSnippetLines(const SnippetLines& lines) {
    constexpr std::string_view kLineEnd = "\r\n";
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + kLineEnd.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines)
        text.append(line).append(kLineEnd);
    return text;
}

}  // namespace vellumark
