// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/presentation/update_wording.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vellumark::update {
namespace {

// Pins the sentences shown during an update, comparing progress, checking and download lines
// whole, while refusals are held only to a shared opening and to being different from one another.
TEST(UpdateWording, ProgressCaptionsUseTheLocalesDecimalPoint) {
    EXPECT_EQ(DownloadingCaption(1572864, ","), "Downloading 1,50 MB..");
    // Each count picks its own unit: 512 stays in bytes although the total, 1536, is written in
    // KB.
    EXPECT_EQ(ProgressCaption(512, 1536, "."), "512 Byte(s) of 1.50 KB");
}

TEST(UpdateWording, CheckingLineNamesHostAndPort) {
    EXPECT_EQ(CheckingLine("updates.example.org", 4995),
              "Checking updates on updates.example.org:4995..");
    EXPECT_EQ(DownloadingInstallerLine(), "Downloading VellumarkSctiptCreatorInstall.exe..");
}

// Each refusal says its own reason, so the user can tell a damaged download from a foreign one.
TEST(UpdateWording, EachRefusalHasItsOwnSentence) {
    std::set<std::string> lines;
    // The list is kept by hand and leaves out kValid, which is no refusal. A new refusal value has
    // to be added here, or its sentence goes unchecked.
    for (const SignatureCheck check :
         {SignatureCheck::kNoTrustedKeys, SignatureCheck::kNotARegularFile,
          SignatureCheck::kCannotRead, SignatureCheck::kNoSignature,
          SignatureCheck::kMalformedSignature, SignatureCheck::kUnknownKey,
          SignatureCheck::kBadSignature, SignatureCheck::kBadTrustedComment,
          SignatureCheck::kUnknownTrustedComment, SignatureCheck::kWrongFileName,
          SignatureCheck::kNotNewer}) {
        const std::string line = LaunchRefusedLine(check);
        EXPECT_TRUE(line.starts_with("Launch refused: ")) << line;
        // insert reports false in its second member when an equal sentence is already in the set,
        // which is how a repeat is caught.
        EXPECT_TRUE(lines.insert(line).second) << "said twice: " << line;
    }
}

}  // namespace
}  // namespace vellumark::update
