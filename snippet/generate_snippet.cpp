#include "snippet/generate_snippet.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>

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

// Appends the snippet's lines in order, one part of the snippet per method.
class SnippetWriter {
public:
    SnippetWriter(const SnippetOptions& options, std::size_t pairs)
        : o_(options), values_(options.PhpWrap) {
        lines_.reserve(kMostFixedLines + 3 * pairs);
    }

    SnippetLines TakeLines() { return std::move(lines_); }

    void WritePhpStart() {
        if (!o_.PhpWrap) return;
        Add("$js_text = <<< EOS");
        Add("");
    }

    void WriteScriptLoader() {
        lines_.push_back(Concat({"<script type=\"text/javascript\" src=\"http://", o_.ScriptHost,
                                 "/slide.js?k=", o_.ScriptKey, "\">"}));
        Add("</script>");
        Add("");
    }

    void WriteViewerSetup() {
        Add("<script type=\"text/javascript\">");
        Add("<!--");
        Add("  var viewer1 = new VevizIduziz();");
        if (o_.UseSlideDuration) {
            lines_.push_back(Concat({"  viewer1.setSlideDuration(", o_.SlideDuration, ");"}));
        }
        AddEither(o_.Panning, "  viewer1.enablePanning();", "  viewer1.disablePanning();");
        AddEither(o_.Fading, "  viewer1.enableFading();", "  viewer1.disableFading();");
        AddEither(o_.AutoPlay, "  viewer1.enableAutoPlay();", "  viewer1.disableAutoPlay();");
        AddEither(o_.LoopSlideshow, "  viewer1.enableLoop();", "  viewer1.disableLoop();");
        if (o_.UseBackgroundColor) AddTextCall("setBackgroundColor", o_.BackgroundColor);
        AddEither(o_.ShadedBackground, "  viewer1.enableShade();", "  viewer1.disableShade();");
        if (o_.UseShadeColor) AddTextCall("setShadeColor", o_.ShadeColor);
        if (o_.UseFontSize) {
            lines_.push_back(Concat({"  viewer1.setFontSize(", o_.FontSize, ");"}));
        }
        if (o_.CloseOnClick) Add("  viewer1.setOnClickEvent(viewer1.close);");
        if (o_.StartStopOnClick) Add("  viewer1.setOnClickEvent(viewer1.startSlideShow);");
        if (o_.SeparateWindowOnClick) Add("  viewer1.setOnClickEvent(viewer1.permalink);");
    }

    void WritePictureList(const FileList& pictures) {
        constexpr std::string_view kStart = "  viewer1.add('";
        constexpr std::string_view kEnd = "');";
        for (const std::string& picture : pictures) {
            const std::string_view name = NamePart(picture);
            std::string line;
            line.reserve(kStart.size() + o_.PictureAlias.size() + name.size() + kEnd.size());
            line.append(kStart);
            values_.AppendJsAddress(line, o_.PictureAlias, name);
            line.append(kEnd);
            lines_.push_back(std::move(line));
        }
        Add("//-->");
        Add("</script>");
    }

    void WriteThumbnailLinks(const FileList& thumbnails, const FileList& pictures) {
        if (o_.CenterThumbnails) Add("<center>");
        Add("  <br><br><br><br>");
        Add("  <class=\"Slideshow\">");
        Add("");
        for (std::size_t i = 0; i < thumbnails.size(); ++i) {
            WriteLink(NamePart(pictures[i]), i);
            WriteThumbnail(NamePart(thumbnails[i]));
        }
        if (o_.CenterThumbnails) Add("</center>");
        Add("<br>");
    }

    void WritePhpEnd() {
        if (!o_.PhpWrap) return;
        Add("EOS;");
        Add("echo $js_text;");
    }

private:
    void Add(std::string_view line) { lines_.emplace_back(line); }

    void AddEither(bool on, std::string_view when_on, std::string_view when_off) {
        Add(on ? when_on : when_off);
    }

    // "  viewer1.method('text');" with the text escaped.
    void AddTextCall(std::string_view method, std::string_view text) {
        std::string line = Concat({"  viewer1.", method, "('"});
        values_.AppendJsText(line, text);
        line.append("');");
        lines_.push_back(std::move(line));
    }

    // The link to the picture at `position`, opening the slideshow at that picture.
    void WriteLink(std::string_view picture_name, std::size_t position) {
        constexpr std::string_view kStart = "  <a href=\"";
        constexpr std::string_view kMiddle = "\" onClick=\"return viewer1.show(";
        constexpr std::string_view kEnd = ")\">";
        char index_buffer[16];
        const std::string_view index = IndexText(o_.StartIndex, position, index_buffer);
        std::string line;
        line.reserve(kStart.size() + o_.PictureAlias.size() + picture_name.size() + kMiddle.size() +
                     index.size() + kEnd.size());
        line.append(kStart);
        values_.AppendHtmlAddress(line, o_.PictureAlias, picture_name);
        line.append(kMiddle).append(index).append(kEnd);
        lines_.push_back(std::move(line));
    }

    // The thumbnail shown inside the link, which it also closes.
    void WriteThumbnail(std::string_view thumbnail_name) {
        constexpr std::string_view kStart = "  <img src=\"";
        const std::string_view end =
            o_.ThumbnailBorders ? "\" alt=\"\"></a>" : "\" alt=\"\" border=0></a>";
        std::string line;
        line.reserve(kStart.size() + o_.ThumbnailAlias.size() + thumbnail_name.size() + end.size());
        line.append(kStart);
        values_.AppendHtmlAddress(line, o_.ThumbnailAlias, thumbnail_name);
        line.append(end);
        lines_.push_back(std::move(line));
    }

    const SnippetOptions& o_;
    ValueWriter values_;
    SnippetLines lines_;
};

}  // namespace

SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options) {
    if (thumbnails.size() != pictures.size()) {
        throw std::invalid_argument("GenerateSnippet: the file lists differ in length");
    }
    SnippetWriter writer(options, pictures.size());
    writer.WritePhpStart();
    writer.WriteScriptLoader();
    writer.WriteViewerSetup();
    writer.WritePictureList(pictures);
    writer.WriteThumbnailLinks(thumbnails, pictures);
    writer.WritePhpEnd();
    return writer.TakeLines();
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
