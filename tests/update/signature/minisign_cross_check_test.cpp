// SPDX-License-Identifier: GPL-3.0-or-later
// Our signatures and keys against the real minisign: each side must accept what the other makes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "publisher/minisign_secret_key_file.h"
#include "tests/support/run_process.h"
#include "tests/support/secret_key_edits.h"
#include "tests/support/signed_installer.h"
#include "tests/support/temp_folder.h"
#include "update/signature/installer_signature.h"
#include "update/signature/signature_trailer.h"

namespace vellumark::update {
namespace {

using testing::HasSubstr;
using testing_support::EditSecretKeyFile;
using testing_support::PutLittleEndian64;
using testing_support::TestPublisher;
using Offsets = testing_support::SecretKeyFileOffsets;
using vellumark::testing_support::ProcessResult;
using vellumark::testing_support::RunProcess;
using vellumark::testing_support::TempFolder;

// libsodium's "interactive" scrypt limits: enough to prove the format, quick to derive.
constexpr KdfCost kQuickCost{524288, 16777216};

// Reads in binary so that the bytes hashed and compared are the ones on disk. A file that cannot
// be opened gives an empty string, not an error, so a wrong path shows up only in the parse or
// comparison that follows.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Fixture for both directions of the cross check. One way, our signer makes a signed installer and
// SplitTrailer turns it into the two files minisign expects. The other way, MinisignSign makes a
// ".minisig" file and AppendMinisignSignature turns it into our trailer. Everything happens in one
// temporary folder, which each test gets afresh.
class MinisignCrossCheckTest : public testing::Test {
protected:
    // Splits the trailer off the signed installer at `path` into the installer itself and a
    // minisign signature file beside it, as a user would check a release by hand.
    void SplitTrailer(const std::string& signed_path, const std::string& installer_path,
                      const std::string& signature_path) {
        const std::string bytes = ReadWhole(signed_path);
        // The trailer is looked for from the end of the whole file, so the full size goes in with
        // the bytes. What comes back splits the file: the first signed_length bytes are the
        // installer, and signature_text is what minisign reads.
        const Trailer trailer = FindTrailer(bytes, static_cast<std::int64_t>(bytes.size()));
        // An ASSERT leaves only this helper, not the test that called it. Callers therefore check
        // HasFailure() before they use the two output files.
        ASSERT_EQ(trailer.status, TrailerStatus::kFound);
        // WriteFile takes a name inside the folder while the callers hold full paths, so the
        // folder and one slash are cut off. With the folder "/tmp/x", "/tmp/x/installer" loses 7
        // characters and becomes "installer". Both output paths must therefore lie in folder_.
        folder_.WriteFile(installer_path.substr(folder_.path().size() + 1),
                          bytes.substr(0, static_cast<std::size_t>(trailer.signed_length)));
        folder_.WriteFile(signature_path.substr(folder_.path().size() + 1), trailer.signature_text);
    }

    // Signs `installer` with minisign and the secret key file at `secret_key`, feeding
    // `password` on its standard input, with our trusted comment for `build`.
    ProcessResult MinisignSign(const std::string& secret_key, const std::string& installer,
                               const std::string& password, std::int32_t build) {
        // The values reach the shell as positional parameters, not as part of the script text, so
        // spaces as in "correct horse" need no quoting by the caller. The "sh" after the script
        // fills $0, which makes the password $1 and the trusted comment $5. The exit status of the
        // pipeline is that of its last command, minisign, so a refused password is seen by the
        // caller.
        return RunProcess({"/bin/sh", "-c",
                           "printf '%s\\n' \"$1\" | \"$2\" -S -s \"$3\" -m \"$4\" -t \"$5\"", "sh",
                           password, VELLUMARK_MINISIGN, secret_key, installer,
                           InstallerTrustedComment(build)});
    }

    // What a user holds after checking out a release we signed for build 42: the installer
    // with its trailer split off into "installer.minisig", and the publisher's public key.
    struct SplitRelease {
        // Full path of the installer without its trailer. The signature has no field of its own,
        // because its path is this one plus ".minisig".
        std::string installer;
        std::string public_key;
    };
    // Signs a small file in place, then splits it. It returns a value, so GoogleTest's ASSERT
    // macros cannot be used here: a failure is only recorded, and the returned paths mean
    // something only after the caller has checked HasFailure().
    SplitRelease SignAndSplit(const TestPublisher& publisher) {
        const std::string signed_path = folder_.WriteFile("signed", "installer bytes\n");
        // The build number 42 goes into the trusted comment, where the verifying test looks for it
        // again.
        EXPECT_EQ(SignInstallerFile(signed_path, publisher.keys.secret_key, 42),
                  SignOutcome::kSigned);
        SplitRelease release{
            folder_.Child("installer"),
            folder_.WriteFile("key.pub", PublicKeyFileText(publisher.keys.public_key))};
        // Without an explicit signature path, minisign looks for the installer's name plus
        // ".minisig", so this suffix has to stay.
        SplitTrailer(signed_path, release.installer, release.installer + ".minisig");
        return release;
    }

    // Appends minisign's signature file of `installer` to it as our trailer.
    void AppendMinisignSignature(const std::string& installer) {
        // Append mode keeps the installer bytes that minisign signed and puts the trailer after
        // them. The stream closes when the helper returns, so the whole trailer is in the file
        // before a test verifies it.
        std::ofstream file(installer, std::ios::binary | std::ios::app);
        file << MakeTrailer(ReadWhole(installer + ".minisig"));
    }

    TempFolder folder_;
};

TEST_F(MinisignCrossCheckTest, MinisignVerifiesAnInstallerWeSigned) {
    const TestPublisher publisher;
    const auto [installer, public_key] = SignAndSplit(publisher);
    // Stops here if signing or splitting failed, since minisign would otherwise fail over missing
    // files and hide the real cause.
    ASSERT_FALSE(HasFailure());

    const ProcessResult result =
        RunProcess({VELLUMARK_MINISIGN, "-Vm", installer, "-p", public_key});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // The exit code alone proves the signature. This line also proves that the trusted comment,
    // which carries the build number, came through the trailer unchanged.
    EXPECT_THAT(result.out, HasSubstr("Trusted comment: " + InstallerTrustedComment(42)));
}

TEST_F(MinisignCrossCheckTest, MinisignRefusesOurSignatureOverChangedBytes) {
    const TestPublisher publisher;
    const auto [installer, public_key] = SignAndSplit(publisher);
    ASSERT_FALSE(HasFailure());
    // Overwrites the installer with text of the same length, one letter changed, and leaves the
    // signature file beside it as it was. The refusal thus comes from the content and not from a
    // different size.
    folder_.WriteFile("installer", "installer bytez\n");

    EXPECT_NE(RunProcess({VELLUMARK_MINISIGN, "-Vm", installer, "-p", public_key}).exit_code, 0);
}

TEST_F(MinisignCrossCheckTest, OurCheckAcceptsMinisignsSignatureOnceAppended) {
    const std::string public_key = folder_.Child("key.pub");
    const std::string secret_key = folder_.Child("key.sec");
    const ProcessResult keygen =
        RunProcess({VELLUMARK_MINISIGN, "-G", "-W", "-p", public_key, "-s", secret_key});
    ASSERT_EQ(keygen.exit_code, 0) << keygen.err;
    const std::string installer = folder_.WriteFile("installer", std::string(5000, 'i'));
    // The key has no password, so the empty one only puts a blank line on minisign's input. The 9
    // is the build that the two checks at the end are measured against.
    const ProcessResult sign = MinisignSign(secret_key, installer, "", 9);
    ASSERT_EQ(sign.exit_code, 0) << sign.err;
    AppendMinisignSignature(installer);

    const std::string public_key_text = ReadWhole(public_key);
    const std::optional<MinisignPublicKey> key = ParsePublicKeyFile(public_key_text);
    ASSERT_TRUE(key.has_value());
    // Written back as minisign wrote it, the key id in its comment included.
    EXPECT_EQ(PublicKeyFileText(*key), public_key_text);
    const std::vector<std::string> trusted = {PublicKeyBase64(*key)};
    // The last argument is the build the installer has to beat. A signature for build 9 passes
    // against 8 but not against 9: an equal build counts as not newer, although the signature
    // itself is good.
    EXPECT_EQ(VerifyInstaller(installer, trusted, 8), SignatureCheck::kValid);
    EXPECT_EQ(VerifyInstaller(installer, trusted, 9), SignatureCheck::kNotNewer);
}

TEST_F(MinisignCrossCheckTest, WeReadMinisignsUnencryptedSecretKey) {
    const std::string public_key = folder_.Child("key.pub");
    const std::string secret_key = folder_.Child("key.sec");
    ASSERT_EQ(
        RunProcess({VELLUMARK_MINISIGN, "-G", "-W", "-p", public_key, "-s", secret_key}).exit_code,
        0);
    // An unencrypted key needs no password, so an empty one is given.
    const SecretKeyRead read = ReadSecretKeyFile(ReadWhole(secret_key), "");
    ASSERT_EQ(read.outcome, SecretKeyOutcome::kRead);
    const std::string installer = folder_.WriteFile("installer", "abc");
    // Reading the key without an error does not prove that its parts landed in the right places.
    // Signing with it, then checking against the public key file minisign wrote, does: both files
    // must describe the same pair.
    ASSERT_EQ(SignInstallerFile(installer, read.key, 3), SignOutcome::kSigned);
    const std::optional<MinisignPublicKey> key = ParsePublicKeyFile(ReadWhole(public_key));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(VerifyInstaller(installer, {{PublicKeyBase64(*key)}}, 2), SignatureCheck::kValid);

    // minisign itself signs with such a key after a byte of it flipped (its checksum is all
    // zero); we refuse it.
    const std::string flipped =
        EditSecretKeyFile(ReadWhole(secret_key),
                          [](std::vector<unsigned char>& bytes) { bytes[Offsets::kSeed] ^= 0x01; });
    EXPECT_EQ(ReadSecretKeyFile(flipped, "").outcome, SecretKeyOutcome::kDamaged);
}

// Rows: our secret key file, encrypted or not, used by minisign to sign.
class MinisignReadsOurSecretKeyTest : public MinisignCrossCheckTest,
                                      public testing::WithParamInterface<bool> {};

// Our writer makes the key file, minisign reads it and signs, and our verifier checks the result
// with the publisher's own public key. A mistake in any field of the file that minisign uses
// breaks the chain.
TEST_P(MinisignReadsOurSecretKeyTest, AndItsSignaturePassesOurCheck) {
    const bool encrypted = GetParam();
    const TestPublisher publisher;
    // No value asks for an unencrypted file, which is not the same as an empty password.
    const std::optional<std::string> password =
        encrypted ? std::optional<std::string>("correct horse") : std::nullopt;
    const std::string secret_key = folder_.WriteFile(
        "key.sec", SecretKeyFileText(publisher.keys.secret_key, password, kQuickCost));
    const std::string installer = folder_.WriteFile("installer", "payload");

    if (encrypted) {
        // Tried before the real signing, so that the success below cannot come from minisign
        // ignoring the password. The failed attempt must also leave the installer usable, as the
        // next call signs the same file.
        EXPECT_NE(MinisignSign(secret_key, installer, "wrong horse", 7).exit_code, 0);
    }
    const ProcessResult sign = MinisignSign(secret_key, installer, password.value_or(""), 7);
    ASSERT_EQ(sign.exit_code, 0) << sign.err;
    AppendMinisignSignature(installer);
    // Signed for build 7 and checked against 6, so the build rule is met and only a bad signature
    // or key could fail this.
    EXPECT_EQ(VerifyInstaller(installer, publisher.TrustedKeys(), 6), SignatureCheck::kValid);
}

// The generator turns the flag into the last part of the test's name, giving ".../Encrypted" and
// ".../Unencrypted" where the default would be an index. Such names must be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Keys, MinisignReadsOurSecretKeyTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Encrypted" : "Unencrypted";
                         });

// Our own reading of what we wrote, with the wrong password and a damaged file.
TEST(SecretKeyFileTest, ReadsBackWhatItWroteAndRefusesAWrongPassword) {
    const TestPublisher publisher;
    const std::string encrypted =
        SecretKeyFileText(publisher.keys.secret_key, std::string("pw"), kQuickCost);
    const std::string plain = SecretKeyFileText(publisher.keys.secret_key, std::nullopt);

    EXPECT_TRUE(SecretKeyFileIsEncrypted(encrypted));
    EXPECT_FALSE(SecretKeyFileIsEncrypted(plain));
    const SecretKeyRead right = ReadSecretKeyFile(encrypted, "pw");
    ASSERT_EQ(right.outcome, SecretKeyOutcome::kRead);
    // The outcome says only that the file was accepted, so the key bytes and the key id are each
    // compared with what was written.
    EXPECT_EQ(right.key.key, publisher.keys.secret_key.key);
    EXPECT_EQ(right.key.key_id, publisher.keys.secret_key.key_id);
    // Differs from the real password in the case of one letter, so passwords are compared exactly.
    EXPECT_EQ(ReadSecretKeyFile(encrypted, "pW").outcome, SecretKeyOutcome::kWrongPassword);
    EXPECT_EQ(ReadSecretKeyFile(plain, "").key.key, publisher.keys.secret_key.key);
    // Has the right two-line shape, but four base64 characters with one pad hold just two bytes,
    // far too few for a key. The next case is a complete and valid key file of the wrong kind;
    // both count as malformed rather than damaged.
    EXPECT_EQ(ReadSecretKeyFile("untrusted comment: x\nRWQ=\n", "").outcome,
              SecretKeyOutcome::kMalformed);
    EXPECT_EQ(ReadSecretKeyFile(PublicKeyFileText(publisher.keys.public_key), "").outcome,
              SecretKeyOutcome::kMalformed);
}

// Key files with changed bytes: each is refused with its reason, and before scrypt runs when its
// limits are beyond minisign's (2^40 operations once ran for ever).
TEST(SecretKeyFileTest, RefusesDamagedKeyFiles) {
    using Bytes = std::vector<unsigned char>;
    const TestPublisher publisher;
    const std::string encrypted =
        SecretKeyFileText(publisher.keys.secret_key, std::string("pw"), kQuickCost);
    const std::string plain = SecretKeyFileText(publisher.keys.secret_key, std::nullopt);
    // A checksum of zeros means that none was stored, as in the unencrypted files minisign writes.
    // The rows that use this take the checksum out of play, so damage has to be found from the
    // key's two halves.
    const auto zero_checksum = [](Bytes& bytes) {
        std::fill_n(bytes.begin() + Offsets::kChecksum, Offsets::kChecksumBytes, 0);
    };
    struct Row {
        std::string name;
        std::string file;
        SecretKeyOutcome outcome;
    };
    // Each row edits one of the two good files above. In the encrypted file a flipped byte is
    // reported as a wrong password, the same outcome as a mistyped one, while in the unencrypted
    // file the same kind of damage is reported as damage.
    const std::vector<Row> rows = {
        {"operations beyond minisign's",
         EditSecretKeyFile(encrypted,
                           [](Bytes& bytes) {
                               // One more than the limit, so that a check which is off by one is
                               // caught.
                               PutLittleEndian64(bytes, Offsets::kOperations,
                                                 kMinisignKdfCost.operations + 1);
                           }),
         SecretKeyOutcome::kTooCostly},
        {"operations of 2^40",
         EditSecretKeyFile(
             encrypted,
             [](Bytes& bytes) { PutLittleEndian64(bytes, Offsets::kOperations, 1ULL << 40); }),
         SecretKeyOutcome::kTooCostly},
        {"memory beyond minisign's",
         EditSecretKeyFile(encrypted,
                           [](Bytes& bytes) {
                               PutLittleEndian64(bytes, Offsets::kMemory,
                                                 kMinisignKdfCost.memory_bytes + 1);
                           }),
         SecretKeyOutcome::kTooCostly},
        {"encrypted, a flipped byte",
         EditSecretKeyFile(encrypted, [](Bytes& bytes) { bytes[Offsets::kSeed] ^= 0x01; }),
         SecretKeyOutcome::kWrongPassword},
        {"unencrypted, a flipped checksum byte",
         EditSecretKeyFile(plain, [](Bytes& bytes) { bytes[Offsets::kChecksum] ^= 0x01; }),
         SecretKeyOutcome::kDamaged},
        {"unencrypted, a flipped key id byte",
         EditSecretKeyFile(plain, [](Bytes& bytes) { bytes[Offsets::kKeyId] ^= 0x01; }),
         SecretKeyOutcome::kDamaged},
        {"no checksum, a flipped seed byte",
         EditSecretKeyFile(plain,
                           [&](Bytes& bytes) {
                               zero_checksum(bytes);
                               // The top bit of the last byte of the 32-byte seed. The seed's
                               // first byte is flipped in the test with minisign's own key, so
                               // both ends are covered.
                               bytes[Offsets::kSeed + 31] ^= 0x80;
                           }),
         SecretKeyOutcome::kDamaged},
        {"no checksum, a flipped public half byte",
         EditSecretKeyFile(plain,
                           [&](Bytes& bytes) {
                               zero_checksum(bytes);
                               // Here the seed is intact and the stored public half is wrong, so
                               // the two disagree from the other side.
                               bytes[Offsets::kPublicHalf] ^= 0x01;
                           }),
         SecretKeyOutcome::kDamaged},
        {"no checksum, undamaged", EditSecretKeyFile(plain, zero_checksum),
         SecretKeyOutcome::kRead},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The password is given for the unencrypted rows too. The undamaged one still reads, so a
        // password that is not needed does no harm.
        EXPECT_EQ(ReadSecretKeyFile(row.file, "pw").outcome, row.outcome);
    }
}

// A signature is checked with the key's own public half before it is written: a key damaged in
// memory or on its way in signs nothing, and the installer keeps its bytes.
TEST(SignInstallerFileTest, DamagedKeySignsNothing) {
    const TempFolder folder;
    const TestPublisher publisher;
    // The secret key is the 32-byte seed followed by the public half. These four positions are the
    // first and last byte of each part.
    for (const std::size_t flipped :
         {std::size_t{0}, std::size_t{31}, std::size_t{32}, kSecretKeyBytes - 1}) {
        SCOPED_TRACE(flipped);
        // A fresh copy for each pass, so only one byte is wrong at a time.
        MinisignSecretKey damaged = publisher.keys.secret_key;
        damaged.key[flipped] ^= 0x01;
        const std::string installer = folder.WriteFile("setup", "installer bytes");
        EXPECT_EQ(SignInstallerFile(installer, damaged, 4), SignOutcome::kDoesNotVerify);
        // The outcome alone would not show a trailer that was written and then found bad, so the
        // file is read back.
        EXPECT_EQ(ReadWhole(installer), "installer bytes");
    }
    // The same bytes with the undamaged key do get signed, which shows that the refusals above
    // came from the flipped byte and not from the file or the build number.
    const std::string installer = folder.WriteFile("setup", "installer bytes");
    EXPECT_EQ(SignInstallerFile(installer, publisher.keys.secret_key, 4), SignOutcome::kSigned);
}

}  // namespace
}  // namespace vellumark::update
