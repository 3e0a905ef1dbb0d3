// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end tests of vellumark-sign: real key files, real installers, the real program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {
namespace {

using testing::HasSubstr;
using vellumark::testing_support::ProcessResult;
using vellumark::testing_support::RunProcess;
using vellumark::testing_support::TempFolder;

class SignToolTest : public testing::Test {
protected:
    ProcessResult Run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), VELLUMARK_SIGN_TOOL);
        return RunProcess(arguments);
    }
    // Makes an unencrypted key pair "name.pub" / "name.sec" in the folder.
    void MakeKeys(const std::string& name) const {
        const ProcessResult made = Run({"keygen", "-p", folder_.Child(name + ".pub"), "-s",
                                        folder_.Child(name + ".sec"), "--unencrypted"});
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }

    TempFolder folder_;
};

TEST_F(SignToolTest, SignedInstallerVerifiesWithItsKeyOnly) {
    MakeKeys("publisher");
    MakeKeys("other");
    const std::string installer = folder_.WriteFile("setup", "#!/bin/sh\nexit 0\n");

    const ProcessResult signed_ =
        Run({"sign", "--key", folder_.Child("publisher.sec"), "--build", "5", installer});
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    EXPECT_EQ(Run({"verify", "--pubkey", folder_.Child("publisher.pub"), installer}).exit_code, 0);

    const ProcessResult wrong_key =
        Run({"verify", "--pubkey", folder_.Child("other.pub"), installer});
    EXPECT_EQ(wrong_key.exit_code, 1);
    EXPECT_THAT(wrong_key.err, HasSubstr(std::string(ToText(SignatureCheck::kUnknownKey))));

    const ProcessResult not_newer =
        Run({"verify", "--pubkey", folder_.Child("publisher.pub"), "--newer-than", "5", installer});
    EXPECT_EQ(not_newer.exit_code, 1);
    EXPECT_THAT(not_newer.err, HasSubstr(std::string(ToText(SignatureCheck::kNotNewer))));
}

TEST_F(SignToolTest, RefusesToSignTwiceAndToReplaceKeys) {
    MakeKeys("publisher");
    const std::string installer = folder_.WriteFile("setup", "bytes");
    const std::vector<std::string> sign = {"sign",    "--key", folder_.Child("publisher.sec"),
                                           "--build", "5",     installer};
    ASSERT_EQ(Run(sign).exit_code, 0);
    const ProcessResult again = Run(sign);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_THAT(again.err, HasSubstr("already carries a signature"));

    const std::string secret_before = folder_.Child("publisher.sec");
    const ProcessResult replace =
        Run({"keygen", "-p", folder_.Child("publisher.pub"), "-s", secret_before, "--unencrypted"});
    EXPECT_EQ(replace.exit_code, 1);
    EXPECT_THAT(replace.err, HasSubstr("--force"));
}

TEST_F(SignToolTest, PasswordProtectedKeyNeedsItsPassword) {
    const std::string right = folder_.WriteFile("right", "open sesame\n");
    const std::string wrong = folder_.WriteFile("wrong", "open sesame!\n");
    const ProcessResult made = Run({"keygen", "-p", folder_.Child("k.pub"), "-s",
                                    folder_.Child("k.sec"), "--password-file", right});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string installer = folder_.WriteFile("setup", "bytes");

    const ProcessResult refused = Run({"sign", "--key", folder_.Child("k.sec"), "--build", "2",
                                       "--password-file", wrong, installer});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_THAT(refused.err, HasSubstr("password is wrong"));

    const ProcessResult signed_ = Run({"sign", "--key", folder_.Child("k.sec"), "--build", "2",
                                       "--password-file", right, installer});
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    EXPECT_EQ(Run({"verify", "--pubkey", folder_.Child("k.pub"), installer}).exit_code, 0);
}

// Command lines that are wrong in themselves, and the exit code for them.
TEST_F(SignToolTest, UsageErrorsExitWithTwoAndHelpWithZero) {
    EXPECT_EQ(Run({}).exit_code, 2);
    EXPECT_EQ(Run({"frobnicate"}).exit_code, 2);
    EXPECT_EQ(Run({"sign", "--key", "k", "setup"}).exit_code, 2);
    EXPECT_EQ(Run({"sign", "--key", "k", "--build", "-1", "setup"}).exit_code, 2);
    EXPECT_EQ(Run({"verify", "--pubkey"}).exit_code, 2);
    const ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, HasSubstr("Exit codes"));
}

// Every mistake is one line on standard error that names it and points at --help.
TEST_F(SignToolTest, MistakesAreOneLineNamingTheArgument) {
    struct Row {
        std::vector<std::string> call;
        std::string named;
    };
    for (const Row& row : {Row{{}, "no command"}, Row{{"frobnicate"}, "frobnicate"},
                           Row{{"verify", "--pubkey"}, "--pubkey needs a value"},
                           Row{{"keygen", "--force=yes"}, "--force takes no value"},
                           Row{{"sign", "--kee", "k"}, "--kee"},
                           Row{{"sign", "--key", "k", "--build=x", "setup"}, "--build"}}) {
        const ProcessResult result = Run(row.call);
        EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(row.call);
        EXPECT_EQ(result.err.rfind("vellumark-sign: ", 0), 0u) << result.err;
        EXPECT_THAT(result.err, HasSubstr(row.named));
        EXPECT_THAT(result.err, testing::EndsWith("; see --help\n"));
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "vellumark-sign " + std::string(build::kVersion) + "\n");
}

// "--option=value" reads as "--option value".
TEST_F(SignToolTest, TakesValuesAfterAnEqualsSign) {
    MakeKeys("k");
    const std::string installer = folder_.WriteFile("setup.run", "installer bytes");
    const ProcessResult signed_ =
        Run({"sign", "--key=" + folder_.Child("k.sec"), "--build=7", installer});
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    EXPECT_EQ(Run({"verify", "--pubkey=" + folder_.Child("k.pub"), "--newer-than=6", installer})
                  .exit_code,
              0);
}

}  // namespace
}  // namespace vellumark::update
