// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end tests of vellumark-sign: real key files, real installers, the real program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/printable_name.h"
#include "publisher/installer_signing.h"
#include "publisher/minisign_secret_key_file.h"
#include "tests/support/run_process.h"
#include "tests/support/secret_key_edits.h"
#include "tests/support/temp_folder.h"
#include "update/signature/installer_signature.h"

namespace vellumark::update {
namespace {

using testing::HasSubstr;
using vellumark::testing_support::ProcessResult;
using vellumark::testing_support::RunProcess;
using vellumark::testing_support::TempFolder;
using Offsets = testing_support::SecretKeyFileOffsets;

// libsodium's "interactive" scrypt limits: quick to derive in a test.
constexpr KdfCost kQuickCost{524288, 16777216};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a caller has to compare with text that is not empty.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Starts the real program for each step and looks at its exit code and output. Each test has a
// temporary folder of its own, so key names such as "k" can be used again without meeting the
// refusal to replace keys. The helpers are const because they change files in the folder and no
// member.
class SignToolTest : public testing::Test {
protected:
    // The list is taken by value because the program's path is put in front of it; the caller's
    // list, which one test runs twice, stays as it was.
    ProcessResult Run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), VELLUMARK_SIGN_TOOL);
        return RunProcess(arguments);
    }
    // Run() under a deadline, for calls that once hung: past it the tool is killed and the
    // exit code is timeout's, not 1.
    ProcessResult RunWithDeadline(std::vector<std::string> arguments) const {
        // SIGKILL cannot be caught or ignored, so a tool that loops or waits in a read still ends
        // after 20 seconds, and the test fails instead of hanging.
        arguments.insert(arguments.begin(),
                         {"/usr/bin/timeout", "-s", "KILL", "20", VELLUMARK_SIGN_TOOL});
        return RunProcess(arguments);
    }
    // Makes an unencrypted key pair "name.pub" / "name.sec" in the folder.
    void MakeKeys(const std::string& name) const {
        // Without encryption no password is needed and no slow key derivation runs, which keeps
        // the tests that only need some valid key short.
        const ProcessResult made = Run({"keygen", "-p", folder_.Child(name + ".pub"), "-s",
                                        folder_.Child(name + ".sec"), "--unencrypted"});
        // A failed ASSERT returns from this helper alone. The calling test goes on, and its later
        // steps then fail for want of the keys.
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

    // The second key pair is just as valid, so the refusal can only come from the signature
    // belonging to another key.
    const ProcessResult wrong_key =
        Run({"verify", "--pubkey", folder_.Child("other.pub"), installer});
    EXPECT_EQ(wrong_key.exit_code, 1);
    // The expected words come from the same ToText() the library offers, so a reworded message
    // does not break the test.
    EXPECT_THAT(wrong_key.err, HasSubstr(std::string(ToText(SignatureCheck::kUnknownKey))));

    // The installer was signed as build 5, and 5 is not newer than 5: an equal build is refused.
    // The test of the equals sign covers the other side, where build 7 passes --newer-than 6.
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
    // The first signature is written into the installer itself, which is why verify takes no
    // signature file and why the same call must fail the second time.
    ASSERT_EQ(Run(sign).exit_code, 0);
    const ProcessResult again = Run(sign);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_THAT(again.err, HasSubstr("already carries a signature"));

    // This is the path of the secret key file, not its content; keygen is pointed at both files
    // that MakeKeys() has just written.
    const std::string secret_before = folder_.Child("publisher.sec");
    const ProcessResult replace =
        Run({"keygen", "-p", folder_.Child("publisher.pub"), "-s", secret_before, "--unencrypted"});
    EXPECT_EQ(replace.exit_code, 1);
    // The message has to name the option that would allow the replacement.
    EXPECT_THAT(replace.err, HasSubstr("--force"));
}

TEST_F(SignToolTest, PasswordProtectedKeyNeedsItsPassword) {
    // The two passwords differ by a single character at the end, so a comparison of just the first
    // part would let the wrong one through.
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

    // The installer is the one from the refused attempt. A signed installer cannot be signed
    // again, so success here also shows that the wrong password left no signature in it.
    const ProcessResult signed_ = Run({"sign", "--key", folder_.Child("k.sec"), "--build", "2",
                                       "--password-file", right, installer});
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    EXPECT_EQ(Run({"verify", "--pubkey", folder_.Child("k.pub"), installer}).exit_code, 0);
}

// Command lines that are wrong in themselves, and the exit code for them.
TEST_F(SignToolTest, UsageErrorsExitWithTwoAndHelpWithZero) {
    // No key or installer is made for these calls. Code 2, not the 1 of a refused file, shows that
    // the command line is judged before a file is looked at.
    EXPECT_EQ(Run({}).exit_code, 2);
    EXPECT_EQ(Run({"frobnicate"}).exit_code, 2);
    // --build is left out here, is negative in the next call, and in the one after that --pubkey
    // has no value.
    EXPECT_EQ(Run({"sign", "--key", "k", "setup"}).exit_code, 2);
    EXPECT_EQ(Run({"sign", "--key", "k", "--build", "-1", "setup"}).exit_code, 2);
    EXPECT_EQ(Run({"verify", "--pubkey"}).exit_code, 2);
    const ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, HasSubstr("Exit codes"));
}

// Every mistake is one line on standard error that names it and points at --help.
TEST_F(SignToolTest, MistakesAreOneLineNamingTheArgument) {
    // A wrong call and the text its one line of error output must contain.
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
        // With 0 as the start, rfind() tries the first position only, so this asks whether the
        // text begins with the program's name.
        EXPECT_EQ(result.err.rfind("vellumark-sign: ", 0), 0u) << result.err;
        EXPECT_THAT(result.err, HasSubstr(row.named));
        EXPECT_THAT(result.err, testing::EndsWith("; see --help\n"));
        // Together with the ending checked above, a single newline means that the whole message is
        // one line.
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

// A refusal is exit code 1 and one line that names the key file, and the installer is left as
// it was.
void ExpectRefusedInOneLine(const ProcessResult& result, const std::string& key_path,
                            const std::string& reason, const std::string& installer) {
    // The installer has to be written as "installer bytes" before the call, since the last check
    // compares with exactly that.
    EXPECT_EQ(result.exit_code, 1) << result.err;
    // The path is passed through PrintableName() because the program prints control bytes escaped;
    // a raw path with an ESC in it would not be found in the message.
    EXPECT_EQ(result.err.rfind("vellumark-sign: " + PrintableName(key_path), 0), 0u) << result.err;
    EXPECT_THAT(result.err, HasSubstr(reason));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(ReadWhole(installer), "installer bytes");
}

// A key path that names no key file is refused before anything is read from it: /dev/zero once
// read until memory ran out, a FIFO waited for a writer, a folder ended in "std::bad_alloc".
TEST_F(SignToolTest, KeyPathThatIsNoKeyFileIsRefusedInOneLine) {
    const std::string fifo = folder_.Child("fifo.sec");
    // No process opens the other end. A plain open for reading would wait for a writer, so the
    // test needs the deadline if the file type is not checked first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string installer = folder_.WriteFile("setup", "installer bytes");
    struct Row {
        std::string name;
        std::string key_path;
        std::string reason;
    };
    // The huge key is 1 << 20 bytes, 1 MiB of the letter A. It is a regular file that can be
    // opened, so its size is what gets it refused.
    const std::vector<Row> rows = {
        {"missing", folder_.Child("missing.sec"), "cannot be opened"},
        // Its name printed escaped: neither a cleared screen nor a second line.
        {"name that would drive the terminal", folder_.Child("\x1B[2J\nkey.sec"),
         "cannot be opened"},
        {"folder", folder_.MakeFolder("keys"), "is not a regular file"},
        {"endless device", "/dev/zero", "is not a regular file"},
        {"FIFO with no writer", fifo, "is not a regular file"},
        {"too large", folder_.WriteFile("huge.sec", std::string(1 << 20, 'A')), "is too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectRefusedInOneLine(
            RunWithDeadline({"sign", "--key", row.key_path, "--build", "3", installer}),
            row.key_path, row.reason, installer);
    }
}

// Key files whose bytes were changed: each is refused at once, in one line, and nothing is
// signed. Beyond minisign's own scrypt limits a key once ran for ever; a key with a flipped
// byte once signed with exit code 0, and its signature did not verify.
TEST_F(SignToolTest, DamagedKeyFileIsRefusedAndSignsNothing) {
    const std::string password = folder_.WriteFile("password", "pw\n");
    // One pair is written out in both forms, so each damaged file differs from a working key by
    // its edit alone.
    const KeyPair pair = GenerateKeyPair();
    // The quick cost keeps making this file cheap. The two rows that use it then overwrite one
    // limit each in the file text.
    const std::string encrypted = SecretKeyFileText(pair.secret_key, "pw", kQuickCost);
    // No password means an unencrypted file, so the seed and the public half can be reached at
    // their offsets and changed directly.
    const std::string plain = SecretKeyFileText(pair.secret_key, std::nullopt);
    using Bytes = std::vector<unsigned char>;
    // Fills the checksum field with zeros, the form of a key that carries no checksum. It is used
    // to damage two rows and, alone, for the good key at the end.
    const auto without_checksum = [](Bytes& bytes) {
        std::fill_n(bytes.begin() + Offsets::kChecksum, Offsets::kChecksumBytes, 0);
    };
    struct Row {
        std::string name;
        std::string key_file;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"scrypt operations far beyond minisign's",
         testing_support::EditSecretKeyFile(encrypted,
                                            [](Bytes& bytes) {
                                                // 1 << 40 is about 1.1 million million operations,
                                                // 2,097,152 times the 524,288 of the quick cost, so
                                                // deriving the key would far outlast the 20 seconds.
                                                testing_support::PutLittleEndian64(
                                                    bytes, Offsets::kOperations, 1ULL << 40);
                                            }),
         "scrypt"},
        {"scrypt memory just beyond minisign's",
         testing_support::EditSecretKeyFile(encrypted,
                                            [](Bytes& bytes) {
                                                // One byte above the largest memory limit is the
                                                // smallest value that must be refused, which pins
                                                // the edge of the range.
                                                testing_support::PutLittleEndian64(
                                                    bytes, Offsets::kMemory,
                                                    kMinisignKdfCost.memory_bytes + 1);
                                            }),
         "scrypt"},
        {"checksum that does not match",
         testing_support::EditSecretKeyFile(
             plain, [](Bytes& bytes) { bytes[Offsets::kSeed + 5] ^= 0x10; }),
         "damaged"},
        {"no checksum, a flipped byte in the secret half",
         testing_support::EditSecretKeyFile(plain,
                                            [&](Bytes& bytes) {
                                                // With its checksum zeroed an undamaged key still
                                                // signs, as the end of the test shows, so here the
                                                // refusal has to come from the key bytes themselves.
                                                without_checksum(bytes);
                                                bytes[Offsets::kSeed + 5] ^= 0x10;
                                            }),
         "damaged"},
        {"no checksum, a flipped byte in the public half",
         testing_support::EditSecretKeyFile(plain,
                                            [&](Bytes& bytes) {
                                                without_checksum(bytes);
                                                // XOR with 0x10 flips one bit of the sixth byte in
                                                // the public half; the seed stays right, so the two
                                                // halves no longer belong together.
                                                bytes[Offsets::kPublicHalf + 5] ^= 0x10;
                                            }),
         "damaged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes the key and the installer anew under the same names, so no row sees what
        // an earlier one may have done to them.
        const std::string key = folder_.WriteFile("key.sec", row.key_file);
        const std::string installer = folder_.WriteFile("setup", "installer bytes");
        // The password file goes with every row, the unencrypted ones too; it has no part in their
        // refusal, which must say "damaged".
        ExpectRefusedInOneLine(RunWithDeadline({"sign", "--key", key, "--build", "3",
                                                "--password-file", password, installer}),
                               key, row.reason, installer);
    }
    // The same key, undamaged and without a checksum as minisign writes it, still signs.
    const std::string key =
        folder_.WriteFile("key.sec", testing_support::EditSecretKeyFile(plain, without_checksum));
    const std::string installer = folder_.WriteFile("setup", "installer bytes");
    // This is the control for the rows above: were a zeroed checksum itself refused, they would
    // pass without the halves ever being compared.
    const ProcessResult signed_ = Run({"sign", "--key", key, "--build", "3", installer});
    EXPECT_EQ(signed_.exit_code, 0) << signed_.err;
}

}  // namespace
}  // namespace vellumark::update
