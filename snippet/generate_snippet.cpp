// SPDX-License-Identifier: GPL-3.0-or-later
#include "snippet/generate_snippet.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/path_parts.h"
#include "snippet/web_escaping.h"

namespace vellumark {
namespace {

// At the most: the lines that do not depend on the number of pictures, their text, and the
// fixed text of the three lines written for each picture (an index takes up to 11 bytes).
constexpr std::size_t kMostFixedLines = 25;
constexpr std::size_t kFixedText = 1024;
constexpr std::size_t kFixedTextPerPair = 128;

// How values are escaped where they land: a typed text or a file name (which is part of an
// address) inside a JavaScript string or an HTML attribute, or a text written as it stands;
// inside the PHP heredoc everything is escaped for PHP as well, so that no value can reach
// PHP unescaped.
struct ValueEscapers {
    ByteEscaper js_text;
    ByteEscaper js_name;
    ByteEscaper html_text;
    ByteEscaper html_name;
    ByteEscaper as_it_stands;
};

const ValueEscapers& EscapersFor(bool php_wrap) {
    static const ValueEscapers plain{
        JsStringEscaper(), UrlFileNameEncoder().Then(JsStringEscaper()), HtmlAttributeEscaper(),
        UrlFileNameEncoder().Then(HtmlAttributeEscaper()),
        ByteEscaper([](unsigned char c) { return std::string(1, static_cast<char>(c)); })};
    static const ValueEscapers php{plain.js_text.Then(PhpHeredocEscaper()),
                                   plain.js_name.Then(PhpHeredocEscaper()),
                                   plain.html_text.Then(PhpHeredocEscaper()),
                                   plain.html_name.Then(PhpHeredocEscaper()), PhpHeredocEscaper()};
    return php_wrap ? php : plain;
}

// An optional sign and one or more digits: a number JavaScript reads as it stands.
bool IsPlainInteger(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Appends a plain integer as JavaScript must read it to get the typed value: the sign, then
// the digits without leading zeros, since a script reads "0500" as an octal 320.
void AppendDecimalLiteral(std::string& out, std::string_view integer) {
    if (integer.front() == '+' || integer.front() == '-') {
        out.push_back(integer.front());
        integer.remove_prefix(1);
    }
    const std::size_t first_digit = std::min(integer.find_first_not_of('0'), integer.size() - 1);
    out.append(integer.substr(first_digit));
}

// `number` in decimal, written into `buffer`.
std::string_view NumberText(std::int32_t number, char (&buffer)[16]) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// Link number of position i: the start index plus i, wrapping around like a 32-bit integer.
std::string_view IndexText(std::int32_t start_index, std::size_t position, char (&buffer)[16]) {
    const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(start_index) +
                                                 static_cast<std::uint32_t>(position));
    return NumberText(index, buffer);
}

// About the bytes the names of a list's entries take, from a sample of entries spread over the
// list: summing every entry's size would walk all the paths' records once more before the
// snippet is written, which costs as much as a tenth of the whole generation on a large
// gallery. The longest sampled name stands for all, with room to spare; memory reserved but
// never written costs nothing, and a list whose names run longer only makes the text grow.
std::size_t EstimatedNameBytes(const FileList& list) {
    constexpr std::size_t kSamples = 64;
    if (list.empty()) return 0;
    const std::size_t step = std::max<std::size_t>(1, list.size() / kSamples);
    std::size_t longest = 0;
    for (std::size_t i = 0; i < list.size(); i += step)
        longest = std::max(longest, NamePart(list[i]).size());
    return list.size() * (longest + longest / 4 + 8);
}

// Asks for the name of the entry a few positions ahead: each path lives in its own heap block,
// and the wait for memory would otherwise dominate on large galleries. The name is the end of
// the path, often in another cache line than its start.
void PrefetchAhead(const FileList& list, std::size_t position) {
    constexpr std::size_t kDistance = 16;
    if (position + kDistance >= list.size()) return;
    const std::string& entry = list[position + kDistance];
    if (!entry.empty()) __builtin_prefetch(entry.data() + entry.size() - 1);
}

// Appends `text` as UTF-8: valid UTF-8 as it is, every other byte read as Latin-1 (captions
// and names from older cameras and file systems), so that the page never shows U+FFFD.
void AppendAsUtf8(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t valid = ValidUtf8Prefix(text);
        out.append(text.substr(0, valid));
        if (valid == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[valid]);
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        text.remove_prefix(valid + 1);
    }
}

// Whether a thumbnail's <img> carries more than its address.
bool UsesImageExtras(const SnippetOptions& o) {
    return o.LazyThumbnails || o.ThumbnailSizes || o.AltFromNames || o.AltFromCaptions;
}

}  // namespace

std::string AltTextFromName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    std::string text(name);
    std::replace(text.begin(), text.end(), '_', ' ');
    std::replace(text.begin(), text.end(), '-', ' ');
    return text;
}

namespace {

// Writes the snippet's lines in order, one part of the snippet per method.
class SnippetWriter {
public:
    SnippetWriter(const SnippetOptions& options, const FileList& thumbnails,
                  const FileList& pictures)
        : o_(options),
          escape_(EscapersFor(options.PhpWrap)),
          picture_alias_js_(escape_.js_text.Escape(options.PictureAlias)),
          picture_alias_html_(escape_.html_text.Escape(options.PictureAlias)),
          thumbnail_alias_html_(escape_.html_text.Escape(options.ThumbnailAlias)) {
        // Every picture name is written twice, every thumbnail name once.
        const std::size_t name_bytes =
            2 * EstimatedNameBytes(pictures) + EstimatedNameBytes(thumbnails);
        // Enough unless escaping grows names: one buffer, not moved while written.
        const std::size_t pairs = pictures.size();
        lines_.Reserve(kFixedText + o_.ScriptHost.size() + o_.ScriptKey.size() +
                           o_.SlideDuration.size() + o_.BackgroundColor.size() +
                           o_.ShadeColor.size() + o_.FontSize.size() + name_bytes +
                           pairs * (kFixedTextPerPair + picture_alias_js_.size() +
                                    picture_alias_html_.size() + thumbnail_alias_html_.size()),
                       kMostFixedLines + 3 * pairs);
    }

    SnippetLines TakeLines() { return std::move(lines_); }

    void WritePhpStart() {
        if (!o_.PhpWrap) return;
        Add("$js_text = <<< EOS");
        Add("");
    }

    void WriteScriptLoader() {
        std::string& line = lines_.BeginLine();
        line.append("<script type=\"text/javascript\" src=\"");
        escape_.as_it_stands.Append(line,
                                    o_.UseHttps ? std::string_view("https") : o_.ScriptScheme);
        line.append("://");
        escape_.as_it_stands.Append(line, o_.ScriptHost);
        line.append("/slide.js?k=");
        escape_.as_it_stands.Append(line, o_.ScriptKey);
        line.append("\">");
        lines_.EndLine();
        Add("</script>");
        Add("");
    }

    void WriteViewerSetup() {
        Add("<script type=\"text/javascript\">");
        Add("<!--");
        Add("  var viewer1 = new VevizIduziz();");
        if (o_.UseSlideDuration) AddNumberCall("setSlideDuration", o_.SlideDuration);
        AddEither(o_.Panning, "  viewer1.enablePanning();", "  viewer1.disablePanning();");
        AddEither(o_.Fading, "  viewer1.enableFading();", "  viewer1.disableFading();");
        AddEither(o_.AutoPlay, "  viewer1.enableAutoPlay();", "  viewer1.disableAutoPlay();");
        AddEither(o_.LoopSlideshow, "  viewer1.enableLoop();", "  viewer1.disableLoop();");
        if (o_.UseBackgroundColor) AddTextCall("setBackgroundColor", o_.BackgroundColor);
        AddEither(o_.ShadedBackground, "  viewer1.enableShade();", "  viewer1.disableShade();");
        if (o_.UseShadeColor) AddTextCall("setShadeColor", o_.ShadeColor);
        if (o_.UseFontSize) AddNumberCall("setFontSize", o_.FontSize);
        if (o_.CloseOnClick) Add("  viewer1.setOnClickEvent(viewer1.close);");
        if (o_.StartStopOnClick) Add("  viewer1.setOnClickEvent(viewer1.startSlideShow);");
        if (o_.SeparateWindowOnClick) Add("  viewer1.setOnClickEvent(viewer1.permalink);");
    }

    // The two loops over every pair are functions of their own (not inlined), so that the
    // compiler lays each out and allocates its registers by itself: inlined into one function
    // with the other parts, the generator ran about 15% slower.
    [[gnu::noinline]] void WritePictureList(const FileList& pictures) {
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            PrefetchAhead(pictures, i);
            std::string& line = lines_.BeginLine();
            line.append("  viewer1.add('").append(picture_alias_js_);
            AppendUrlFileName(line, NamePart(pictures[i]), escape_.js_name);
            line.append("');");
            lines_.EndLine();
        }
        Add("//-->");
        Add("</script>");
    }

    void WriteThumbnailLinks(const FileList& thumbnails, const FileList& pictures,
                             const PairFacts& facts) {
        if (o_.CenterThumbnails) Add("<center>");
        Add("  <br><br><br><br>");
        Add("  <class=\"Slideshow\">");
        Add("");
        if (!UsesImageExtras(o_)) [[likely]] {
            WritePlainThumbnailLinks(thumbnails, pictures);
        } else {
            WriteThumbnailLinksWithExtras(thumbnails, pictures, facts);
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
    // The thumbnails with no option for large galleries on: the hot path of the generator
    // (not inlined, as WritePictureList).
    [[gnu::noinline]] void WritePlainThumbnailLinks(const FileList& thumbnails,
                                                    const FileList& pictures) {
        const std::string_view image_end =
            o_.ThumbnailBorders ? "\" alt=\"\"></a>" : "\" alt=\"\" border=0></a>";
        char index_buffer[16];
        for (std::size_t i = 0; i < thumbnails.size(); ++i) {
            PrefetchAhead(pictures, i);
            PrefetchAhead(thumbnails, i);
            WriteLinkLine(pictures[i], i, index_buffer);
            BeginImageLine(thumbnails[i]).append(image_end);
            lines_.EndLine();
        }
    }

    // The link to the picture at `position`, opening the slideshow at it; the thumbnail's line
    // follows, which also closes the link.
    [[gnu::always_inline]] void WriteLinkLine(const std::string& picture, std::size_t position,
                                              char (&index_buffer)[16]) {
        std::string& link = lines_.BeginLine();
        link.append("  <a href=\"").append(picture_alias_html_);
        AppendUrlFileName(link, NamePart(picture), escape_.html_name);
        link.append("\" onClick=\"return viewer1.show(")
            .append(IndexText(o_.StartIndex, position, index_buffer))
            .append(")\">");
        lines_.EndLine();
    }

    // Starts the thumbnail's line up to the end of its address; the caller ends it.
    [[gnu::always_inline]] std::string& BeginImageLine(const std::string& thumbnail) {
        std::string& image = lines_.BeginLine();
        image.append("  <img src=\"").append(thumbnail_alias_html_);
        AppendUrlFileName(image, NamePart(thumbnail), escape_.html_name);
        return image;
    }

    // The same links, their <img> carrying alt text, sizes and lazy loading as asked:
    //   <img src="..." alt="..." width="W" height="H" loading="lazy" decoding="async" border=0>
    void WriteThumbnailLinksWithExtras(const FileList& thumbnails, const FileList& pictures,
                                       const PairFacts& facts) {
        const bool sizes = o_.ThumbnailSizes && !facts.thumbnail_sizes.empty();
        const bool captions = o_.AltFromCaptions && !facts.captions.empty();
        const bool alts = captions || o_.AltFromNames;
        char index_buffer[16];
        char width_buffer[16];
        char height_buffer[16];
        std::string alt;
        std::string alt_text;
        for (std::size_t i = 0; i < thumbnails.size(); ++i) {
            PrefetchAhead(pictures, i);
            PrefetchAhead(thumbnails, i);
            WriteLinkLine(pictures[i], i, index_buffer);
            std::string& image = BeginImageLine(thumbnails[i]);
            image.append("\" alt=\"");
            if (alts) {
                alt.clear();
                if (captions) alt = facts.captions[i];
                if (alt.empty() && o_.AltFromNames) alt = AltTextFromName(NamePart(pictures[i]));
                alt_text.clear();
                AppendAsUtf8(alt_text, alt);
                escape_.html_text.Append(image, alt_text);
            }
            image.append("\"");
            if (sizes && facts.thumbnail_sizes[i]) {
                const ImageSize size = *facts.thumbnail_sizes[i];
                image.append(" width=\"")
                    .append(NumberText(size.width, width_buffer))
                    .append("\" height=\"")
                    .append(NumberText(size.height, height_buffer))
                    .append("\"");
            }
            if (o_.LazyThumbnails) image.append(" loading=\"lazy\" decoding=\"async\"");
            image.append(o_.ThumbnailBorders ? "></a>" : " border=0></a>");
            lines_.EndLine();
        }
    }

    void Add(std::string_view line) { lines_.AddLine(line); }

    void AddEither(bool on, std::string_view when_on, std::string_view when_off) {
        Add(on ? when_on : when_off);
    }

    // "  viewer1.method(number);" for a number from a numeric field (leading zeros dropped),
    // and "()" for an empty field; any other text (the field's filter does not guard the
    // settings file or the command line) goes in as a string, so that it cannot become code.
    void AddNumberCall(std::string_view method, std::string_view text) {
        if (!text.empty() && !IsPlainInteger(text)) {
            AddTextCall(method, text);
            return;
        }
        std::string& line = lines_.BeginLine();
        line.append("  viewer1.").append(method).append("(");
        if (!text.empty()) AppendDecimalLiteral(line, text);
        line.append(");");
        lines_.EndLine();
    }

    // "  viewer1.method('text');" with the text escaped.
    void AddTextCall(std::string_view method, std::string_view text) {
        std::string& line = lines_.BeginLine();
        line.append("  viewer1.").append(method).append("('");
        escape_.js_text.Append(line, text);
        line.append("');");
        lines_.EndLine();
    }

    const SnippetOptions& o_;
    const ValueEscapers& escape_;
    // The aliases are the same on every line: escaped once.
    const std::string picture_alias_js_;
    const std::string picture_alias_html_;
    const std::string thumbnail_alias_html_;
    SnippetLines lines_;
};

}  // namespace

SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options) {
    static const PairFacts kNoFacts;
    return GenerateSnippet(thumbnails, pictures, options, kNoFacts);
}

SnippetLines GenerateSnippet(const FileList& thumbnails, const FileList& pictures,
                             const SnippetOptions& options, const PairFacts& facts) {
    if (thumbnails.size() != pictures.size()) {
        throw std::invalid_argument("GenerateSnippet: the file lists differ in length");
    }
    const auto fits = [&](std::size_t size) { return size == 0 || size == pictures.size(); };
    if (!fits(facts.thumbnail_sizes.size()) || !fits(facts.captions.size())) {
        throw std::invalid_argument("GenerateSnippet: the facts do not match the file lists");
    }
    SnippetWriter writer(options, thumbnails, pictures);
    writer.WritePhpStart();
    writer.WriteScriptLoader();
    writer.WriteViewerSetup();
    writer.WritePictureList(pictures);
    writer.WriteThumbnailLinks(thumbnails, pictures, facts);
    writer.WritePhpEnd();
    return writer.TakeLines();
}

}  // namespace vellumark
