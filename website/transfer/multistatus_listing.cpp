// SPDX-License-Identifier: GPL-3.0-or-later
#include "website/transfer/multistatus_listing.h"

#include <expat.h>

#include <charconv>
#include <limits>
#include <memory>
#include <string>

#include "website/transfer/curl_url.h"

namespace vellumark::website {

namespace {

// Reads the XML in one pass, then sorts what it found against the folder's path. During XML_Parse,
// expat calls the handlers, which share one ParseState: a propstat is merged into its response
// when it closes, and a closed response joins the list. The handlers cannot return an error, so
// they set a flag and stop the parser, and ParseMultistatus answers nullopt. Only after a complete
// parse are the hrefs decoded and matched.
constexpr int kDeepestNesting = 32;

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// One <response>, as far as read.
struct ResponseSeen {
    std::string href;
    bool is_folder = false;
    // Empty until a propstat with status 200 gives a size, which keeps an unknown size apart from
    // a size of 0.
    std::optional<std::uint64_t> size;
};

// The properties of one <propstat>: they count only when its status is 200.
struct PropstatSeen {
    bool is_folder = false;
    std::optional<std::uint64_t> size;
    bool ok = false;
};

struct ParseState {
    XML_Parser parser = nullptr;
    int depth = 0;
    bool refused = false;  // a DTD, or nesting too deep
    bool broken = false;   // a size that is not a number
    std::optional<ResponseSeen> response;
    std::optional<PropstatSeen> propstat;
    std::string text;  // of the element being read, when its text counts
    bool keep_text = false;
    std::vector<ResponseSeen> responses;
};

// XML_FALSE stops the parser for good, so XML_Parse returns an error.
void Refuse(ParseState& state) {
    state.refused = true;
    XML_StopParser(state.parser, XML_FALSE);
}

// Names arrive as namespace, space, local name, because the parser is created with ' ' as
// separator. The prefix a server chooses therefore does not matter: <D:href> and <href> both read
// "DAV: href" when bound to "DAV:".
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
    auto& state = *static_cast<ParseState*>(data);
    // The element at depth 32 still passes; the one at depth 33 is refused.
    if (++state.depth > kDeepestNesting) return Refuse(state);
    const std::string_view element(name);
    state.keep_text = false;
    if (element == "DAV: response") {
        state.response.emplace();
    } else if (element == "DAV: propstat" && state.response) {
        state.propstat.emplace();
    } else if (element == "DAV: collection" && state.propstat) {
        state.propstat->is_folder = true;
    } else if (element == "DAV: href" || element == "DAV: getcontentlength" ||
               element == "DAV: status") {
        state.text.clear();
        state.keep_text = true;
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
    auto& state = *static_cast<ParseState*>(data);
    --state.depth;
    state.keep_text = false;
    const std::string_view element(name);
    // An href inside a propstat belongs to some property, so it must not replace the response's
    // own.
    if (element == "DAV: href" && state.response && !state.propstat) {
        state.response->href = state.text;
    } else if (element == "DAV: getcontentlength" && state.propstat) {
        std::uint64_t size = 0;
        // The text must be digits throughout: an empty element or spaces around the number break
        // the listing.
        const auto [rest, error] =
            std::from_chars(state.text.data(), state.text.data() + state.text.size(), size);
        if (error != std::errc() || rest != state.text.data() + state.text.size()) {
            state.broken = true;
            XML_StopParser(state.parser, XML_FALSE);
            return;
        }
        state.propstat->size = size;
    } else if (element == "DAV: status" && state.propstat) {
        // "HTTP/1.1 200 OK"
        const std::size_t space = state.text.find(' ');
        // Compares five characters from the first space: "HTTP/1.1 404 Not Found" gives " 404 "
        // and does not count.
        state.propstat->ok =
            space != std::string::npos && state.text.compare(space, 5, " 200 ") == 0;
    } else if (element == "DAV: propstat" && state.propstat) {
        // Merged only at the closing tag, since the status may come after the properties. A
        // response can hold several propstats, so one with 404 leaves the values of another with
        // 200 as they are.
        if (state.propstat->ok && state.response) {
            state.response->is_folder = state.response->is_folder || state.propstat->is_folder;
            if (state.propstat->size) state.response->size = state.propstat->size;
        }
        state.propstat.reset();
    } else if (element == "DAV: response" && state.response) {
        state.responses.push_back(std::move(*state.response));
        state.response.reset();
    }
}

// Expat may deliver one element's text in several pieces, so they are appended; each is given by
// length, without a closing zero.
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<ParseState*>(data);
    if (state.keep_text) state.text.append(text, static_cast<std::size_t>(length));
}

// Stops where the DTD begins, before any entity in it is declared.
void XMLCALL OnDoctype(void* data, const XML_Char* /*name*/, const XML_Char* /*system_id*/,
                       const XML_Char* /*public_id*/, int /*has_internal_subset*/) {
    Refuse(*static_cast<ParseState*>(data));
}

// The path part of an href, which may be a whole URL, without a trailing '/'.
std::string_view HrefPath(std::string_view href) {
    const std::size_t scheme_end = href.find("://");
    if (scheme_end != std::string_view::npos) {
        const std::size_t path_start = href.find('/', scheme_end + 3);
        href =
            path_start == std::string_view::npos ? std::string_view("/") : href.substr(path_start);
    }
    while (href.size() > 1 && href.ends_with('/'))
        href.remove_suffix(1);
    return href;
}

}  // namespace

std::optional<MultistatusListing> ParseMultistatus(std::string_view xml,
                                                   std::string_view folder_path) {
    // XML_Parse takes the length as an int.
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, ' '));
    if (!parser) return std::nullopt;
    ParseState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser.get(), &OnText);
    XML_SetStartDoctypeDeclHandler(parser.get(), &OnDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_TRUE marks this as the whole body, so one that was cut short is an error.
    const XML_Status status =
        XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    if (status != XML_STATUS_OK || state.refused || state.broken) return std::nullopt;

    std::string folder(folder_path);
    // Trimmed as HrefPath trims an href, so that the two compare equal with or without a trailing
    // '/'.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    MultistatusListing listing;
    for (const ResponseSeen& response : state.responses) {
        bool decoded_ok = false;
        const std::string path = PercentDecode(HrefPath(response.href), decoded_ok);
        if (!decoded_ok) return std::nullopt;
        RemoteEntry entry{
            .name = {}, .size = response.size.value_or(0), .is_folder = response.is_folder};
        if (entry.is_folder) entry.size = 0;
        if (path == folder) {
            listing.folder_itself = std::move(entry);
            continue;
        }
        // The added '/' keeps "/site/pics2/a.jpg" out of "/site/pics"; the root already ends in
        // one.
        const std::string prefix = folder == "/" ? folder : folder + "/";
        if (!path.starts_with(prefix)) continue;  // not in this folder: not ours to list
        entry.name = path.substr(prefix.size());
        // A '/' left in the name means something deeper than a direct child.
        if (entry.name.empty() || entry.name.find('/') != std::string::npos) continue;
        if (!entry.is_folder && !response.size) return std::nullopt;  // a file without a size
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace vellumark::website
