// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/publish_sites.h"

#include <array>
#include <charconv>
#include <optional>

namespace vellumark {
namespace {

// The keys of one site: "Site<N><Key>", N counted from 1.
struct TextField {
    std::string_view key;
    std::string PublishSite::*member;
};
struct FlagField {
    std::string_view key;
    bool PublishSite::*member;
};

constexpr std::array kTextFields = {
    TextField{"Name", &PublishSite::name},
    TextField{"Address", &PublishSite::address},
    TextField{"WebAddress", &PublishSite::web_address},
    TextField{"Login", &PublishSite::login},
    TextField{"KeyFile", &PublishSite::key_file},
    TextField{"Page", &PublishSite::page},
    TextField{"Pin", &PublishSite::pin},
};
constexpr std::array kFlagFields = {
    FlagField{"Delete", &PublishSite::delete_missing},
    FlagField{"PlainFtpAccepted", &PublishSite::plain_ftp_accepted},
};
constexpr std::string_view kCountKey = "Sites";
constexpr std::string_view kChosenKey = "Chosen";

std::string SiteKey(std::size_t number, std::string_view field) {
    return "Site" + std::to_string(number) + std::string(field);
}

std::optional<std::size_t> NumberIn(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t number = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

}  // namespace

std::string AddressWithoutPassword(std::string_view address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    const std::size_t authority = scheme_end + 3;
    const std::size_t path = address.find('/', authority);
    const std::string_view host_part = address.substr(authority, path - authority);
    const std::size_t at = host_part.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    const std::size_t colon = host_part.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, authority + colon)) +
           std::string(address.substr(authority + at));
}

PublishSites ReadPublishSites(const ProfileFile& file) {
    const profile::SectionValues values = file.ReadSection(kPublishSection);
    PublishSites read;
    const std::size_t count = NumberIn(values.Find(kCountKey)).value_or(0);
    if (count > kMostPublishSites) return read;
    for (std::size_t number = 1; number <= count; ++number) {
        PublishSite site;
        for (const TextField& field : kTextFields)
            site.*field.member = values.Find(SiteKey(number, field.key)).value_or("");
        for (const FlagField& field : kFlagFields)
            site.*field.member = values.Find(SiteKey(number, field.key)) == "1";
        site.address = AddressWithoutPassword(site.address);
        read.sites.push_back(std::move(site));
    }
    const std::size_t chosen = NumberIn(values.Find(kChosenKey)).value_or(1);
    read.chosen = chosen >= 1 && chosen <= read.sites.size() ? chosen - 1 : 0;
    return read;
}

ProfileBatchResult WritePublishSites(const ProfileFile& file, const PublishSites& sites) {
    // The keys and values are made first: the entries only point into them.
    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back(kCountKey, std::to_string(sites.sites.size()));
    lines.emplace_back(kChosenKey, std::to_string(sites.sites.empty() ? 0 : sites.chosen + 1));
    for (std::size_t i = 0; i < sites.sites.size(); ++i) {
        const PublishSite& site = sites.sites[i];
        for (const TextField& field : kTextFields) {
            std::string value = site.*field.member;
            if (field.member == &PublishSite::address) value = AddressWithoutPassword(value);
            lines.emplace_back(SiteKey(i + 1, field.key), std::move(value));
        }
        for (const FlagField& field : kFlagFields)
            lines.emplace_back(SiteKey(i + 1, field.key), site.*field.member ? "1" : "0");
    }
    std::vector<profile::Entry> entries;
    entries.reserve(lines.size());
    for (const auto& [key, value] : lines)
        entries.push_back({key, value});
    return file.WriteSection(kPublishSection, entries);
}

}  // namespace vellumark
