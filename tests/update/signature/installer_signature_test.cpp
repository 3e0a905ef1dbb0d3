// SPDX-License-Identifier: GPL-3.0-or-later
// The check a downloaded installer must pass before it is started: one signed installer, spoiled
// in one way per row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/signed_installer.h"
#include "tests/support/temp_folder.h"
#include "update/signature/installer_signature.h"
#include "update/signature/minisign_keys.h"
#include "update/signature/minisign_signature.h"
#include "update/signature/signature_trailer.h"

namespace vellumark::update {

// Checks that a signed installer is accepted only with an unspoiled signature by a trusted key and
// a build above the running one. Each table row makes its bytes from one deterministic installer,
// writes them to a temporary folder, and has them verified once by path and once through an open
// descriptor. Separate tests cover what stands at the path, the splitting of the trusted key list
// and the text form of key ids. Results print as text because this printer shares a namespace with
// the enum, where googletest looks it up.
void PrintTo(SignatureCheck check, std::ostream* out) {
    *out << ToText(check);
}

namespace {

using testing_support::SignedBytesWithComment;
using testing_support::SignedInstallerBytes;
using testing_support::TestPublisher;
using vellumark::testing_support::TempFolder;

// The two builds differ by one, the smallest step that counts as newer: 6 passes against 5, while
// 5 against 5 gives kNotNewer.
constexpr std::int32_t kRunningBuild = 5;
constexpr std::int32_t kNewerBuild = 6;

// One key pair serves the whole test program. The trusted list is taken when the table is built
// and the signatures are made later, so a new pair on each call would make them disagree.
const TestPublisher& Publisher() {
    static const TestPublisher publisher;
    return publisher;
}

// A second key pair for the rows where the signer is not trusted; it too is made once and kept.
const TestPublisher& Stranger() {
    static const TestPublisher stranger;
    return stranger;
}

// Byte `at` is (at * 7 + 3) mod 256: 3, 10, 17 and so on, with 255 at index 36 and 6 at index 37.
// Equal sizes give equal bytes, so a row can rebuild the installer without its trailer. Size 0
// gives an empty string.
std::string Installer(std::size_t size = 1000) {
    std::string bytes(size, '\0');
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<char>((at * 7 + 3) & 0xFF);
    return bytes;
}

Trailer Trailed(const std::string& signed_bytes) {
    return FindTrailer(signed_bytes, static_cast<std::int64_t>(signed_bytes.size()));
}

// The installer's bytes with their signature changed by `change` and written back.
std::string WithSignature(const std::string& signed_bytes,
                          const std::function<void(MinisignSignature&)>& change) {
    // The bytes before signed_length are copied unchanged, so only the signature differs from a
    // valid installer. A signature that does not parse throws, which keeps a broken fixture from
    // passing as an expected refusal.
    const Trailer trailer = Trailed(signed_bytes);
    std::optional<MinisignSignature> signature = ParseSignatureText(trailer.signature_text);
    if (!signature) throw std::logic_error("the test installer's signature does not parse");
    change(*signature);
    return signed_bytes.substr(0, static_cast<std::size_t>(trailer.signed_length)) +
           MakeTrailer(FormatSignatureText(*signature));
}

// The installer's bytes with the signature text replaced by `edit` of it, the length field
// following the new text.
std::string WithSignatureText(const std::string& signed_bytes,
                              const std::function<std::string(std::string)>& edit) {
    // The text is edited without being parsed, so the result may be malformed. MakeTrailer is
    // given the edited text, which leaves the edit itself as the only thing wrong.
    const Trailer trailer = Trailed(signed_bytes);
    return signed_bytes.substr(0, static_cast<std::size_t>(trailer.signed_length)) +
           MakeTrailer(edit(trailer.signature_text));
}

// Bit 0 is the lowest and bit 7 flips 0x80. An index past the end throws from at() instead of
// writing outside the string.
std::string FlipBit(std::string bytes, std::size_t at, int bit = 0) {
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ (1 << bit));
    return bytes;
}

struct CheckCase {
    std::string name;
    // A function, so that signing happens when the row's test runs and not while the table is
    // built.
    std::function<std::string()> installer_bytes;
    std::vector<std::string> trusted_keys;
    std::int32_t current_build;
    SignatureCheck expected;
};

// Failure messages show the row by its name.
std::ostream& operator<<(std::ostream& out, const CheckCase& check_case) {
    return out << check_case.name;
}

// The defaults give 1000 bytes signed as build 6, which the running build 5 accepts.
// TruncatedMarker takes the length from one call and the bytes from another, so equal arguments
// must give results of equal length.
std::string Signed(std::int32_t build = kNewerBuild, std::size_t size = 1000) {
    return SignedInstallerBytes(Installer(size), Publisher().keys, build);
}

// Rows mostly spoil one thing and leave the rest valid, so the expected result points at one
// check. An empty trusted list gives kNoTrustedKeys, but a list holding only malformed keys gives
// kUnknownKey: such entries match nothing and do not stop the search for a good one.
std::vector<CheckCase> CheckCases() {
    const std::vector<std::string> trusted = Publisher().TrustedKeys();
    // A trusted key with the publisher's key id but another key, as a forger might present it.
    MinisignPublicKey impostor = Stranger().keys.public_key;
    // With the publisher's id the key is found and the signature itself has to fail, giving
    // kBadSignature. Under the stranger's own id the result would be kUnknownKey.
    impostor.key_id = Publisher().keys.public_key.key_id;
    // Index 999, the last installer byte. It depends on the default size in Signed; with a smaller
    // installer the flip would land in the trailer.
    const std::size_t kBeforeTrailer = 1000 - 1;

    return {
        {"Valid", [] { return Signed(); }, trusted, kRunningBuild, SignatureCheck::kValid},
        {"ValidBeyondOneReadBlock", [] { return Signed(kNewerBuild, 200'000); }, trusted,
         kRunningBuild, SignatureCheck::kValid},
        {"ValidEmptyInstaller", [] { return Signed(kNewerBuild, 0); }, trusted, kRunningBuild,
         SignatureCheck::kValid},
        {"ValidAmongSeveralTrustedKeys",
         [] { return Signed(); },
         {Stranger().PublicKey(), "not a key", Publisher().PublicKey()},
         kRunningBuild,
         SignatureCheck::kValid},
        {"NoTrustedKeys",
         [] { return Signed(); },
         {},
         kRunningBuild,
         SignatureCheck::kNoTrustedKeys},
        {"UnknownKey", [] { return Signed(); }, Stranger().TrustedKeys(), kRunningBuild,
         SignatureCheck::kUnknownKey},
        {"TrustedListOfMalformedKeys",
         [] { return Signed(); },
         {"RWQ", "", "!!"},
         kRunningBuild,
         SignatureCheck::kUnknownKey},
        {"SameKeyIdOtherKey",
         [] { return Signed(); },
         {PublicKeyBase64(impostor)},
         kRunningBuild,
         SignatureCheck::kBadSignature},
        {"FlippedBitInInstallerStart", [] { return FlipBit(Signed(), 0); }, trusted, kRunningBuild,
         SignatureCheck::kBadSignature},
        {"FlippedBitInInstallerEnd", [=] { return FlipBit(Signed(), kBeforeTrailer, 7); }, trusted,
         kRunningBuild, SignatureCheck::kBadSignature},
        {"FlippedBitInLargeInstaller",
         [] { return FlipBit(Signed(kNewerBuild, 200'000), 150'000); }, trusted, kRunningBuild,
         SignatureCheck::kBadSignature},
        {"InstallerByteAppendedBeforeTrailer",
         [] {
             const std::string bytes = Signed();
             const std::size_t trailer = static_cast<std::size_t>(
                 FindTrailer(bytes, static_cast<std::int64_t>(bytes.size())).signed_length);
             // The trailer stays whole and is still found at the end, but signed_length becomes
             // 1001, so the signature is checked over one byte too many.
             return bytes.substr(0, trailer) + "X" + bytes.substr(trailer);
         },
         trusted, kRunningBuild, SignatureCheck::kBadSignature},
        {"FlippedBitInSignature",
         [] { return WithSignature(Signed(), [](MinisignSignature& s) { s.signature[10] ^= 1; }); },
         trusted, kRunningBuild, SignatureCheck::kBadSignature},
        {"FlippedBitInGlobalSignature",
         [] {
             // This signature covers the trusted comment. The one over the installer still
             // matches, hence kBadTrustedComment and not kBadSignature.
             return WithSignature(Signed(),
                                  [](MinisignSignature& s) { s.global_signature[63] ^= 0x80; });
         },
         trusted, kRunningBuild, SignatureCheck::kBadTrustedComment},
        {"FlippedBitInTrustedComment",
         [] {
             // "build:6" becomes "build:7": a newer build, but not the signed one.
             return WithSignature(Signed(),
                                  [](MinisignSignature& s) { s.trusted_comment.back() ^= 1; });
         },
         trusted, kRunningBuild, SignatureCheck::kBadTrustedComment},
        {"UntrustedCommentChangedStillValid",
         [] {
             // Neither signature covers the untrusted comment, so changing it must not alter the
             // result.
             return WithSignature(Signed(),
                                  [](MinisignSignature& s) { s.untrusted_comment = "anything"; });
         },
         trusted, kRunningBuild, SignatureCheck::kValid},
        {"MalformedBase64InSignature",
         [] {
             return WithSignatureText(Signed(), [](std::string text) {
                 // The fifth character of the second line, the base64 of the signature. '!' is
                 // outside the base64 alphabet.
                 text[text.find('\n') + 5] = '!';
                 return text;
             });
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"MalformedBase64InGlobalSignature",
         [] {
             return WithSignatureText(Signed(), [](std::string text) {
                 // The text ends in a newline, so size() - 2 is the last character before it. 64
                 // bytes encode to 88 characters ending in "=="; the change leaves "=A", padding
                 // in the wrong place.
                 text[text.size() - 2] = 'A';  // the padding "=" of the last line
                 return text;
             });
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"LegacyNonPrehashedAlgorithm",
         [] {
             // Bytes 0x45 0x44 begin with base64 values 17 and 20, 'R' and 'U'; 0x45 0x64 begin
             // with 17 and 22, 'R' and 'W'. One changed character therefore switches the algorithm
             // and leaves the key id and signature bytes alone.
             return WithSignatureText(Signed(), [](std::string text) {
                 // "RUR..." (ED) becomes "RWR..." (Ed): the form that signs the data itself.
                 text[text.find('\n') + 2] = 'W';
                 return text;
             });
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"SignatureTextMissingItsLastLine",
         [] {
             return WithSignatureText(Signed(), [](std::string text) {
                 // The final newline goes first, so that rfind stops at the end of the third line.
                 // Otherwise it would find that final newline and return the whole text.
                 text.pop_back();
                 return text.substr(0, text.rfind('\n') + 1);
             });
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"TextAfterTheFourLines",
         [] {
             return WithSignatureText(Signed(),
                                      [](const std::string& text) { return text + "x\n"; });
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"SignatureTextOverOneKiB",
         [] {
             // A well-formed signature, made too long by its untrusted comment.
             std::string text = Trailed(Signed()).signature_text;
             // Inserted right after the prefix, the filler keeps the four lines well formed, so
             // only the length is at fault.
             text.insert(std::string_view("untrusted comment: ").size(), kMaxSignatureTextBytes,
                         'c');
             const auto length = static_cast<std::uint32_t>(text.size());
             // The trailer is laid out by hand: text, four length bytes with the highest first,
             // then the marker. A text of 1300 bytes, 0x514, would have the length bytes 00 00 05
             // 14.
             return Installer() + text +
                    std::string{
                        static_cast<char>(length >> 24), static_cast<char>((length >> 16) & 0xFF),
                        static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)} +
                    std::string(kTrailerMarker);
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"LengthFieldOverOneKiB",
         [] {
             std::string bytes = Signed();
             const std::size_t field = bytes.size() - kTrailerMarker.size() - 4;
             // The explicit count of 4 keeps the leading zero bytes, at which a plain literal
             // would end. More than 1025 bytes stand before the field, so the limit is exceeded
             // but not the file.
             bytes.replace(field, 4, std::string("\0\0\x04\x01", 4));  // 1025
             return bytes;
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"LengthFieldZero",
         [] {
             std::string bytes = Signed();
             // The marker is present, so this counts as a malformed signature and not as a missing
             // one.
             bytes.replace(bytes.size() - kTrailerMarker.size() - 4, 4, std::string(4, '\0'));
             return bytes;
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"LengthFieldBeyondTheFile",
         [] {
             // The field claims 256 bytes of text where none stand before it.
             return std::string("\0\0\x01\x00", 4) + std::string(kTrailerMarker);  // 256 bytes
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"TrailerCutInsideTheSignatureText",
         [] {
             std::string bytes = Signed();
             // Ten bytes vanish from the last line, but the length field still counts them. The
             // text it describes now starts ten bytes early, inside the installer.
             bytes.erase(bytes.size() - kTrailerMarker.size() - 4 - 30, 10);
             return bytes;
         },
         trusted, kRunningBuild, SignatureCheck::kMalformedSignature},
        {"TruncatedMarker", [] { return Signed().substr(0, Signed().size() - 1); }, trusted,
         kRunningBuild, SignatureCheck::kNoSignature},
        {"NoTrailer", [] { return Installer(); }, trusted, kRunningBuild,
         SignatureCheck::kNoSignature},
        {"EmptyFile", [] { return std::string(); }, trusted, kRunningBuild,
         SignatureCheck::kNoSignature},
        {"BytesAfterTheTrailer", [] { return Signed() + "junk"; }, trusted, kRunningBuild,
         SignatureCheck::kNoSignature},
        {"OlderBuild", [] { return Signed(kRunningBuild - 1); }, trusted, kRunningBuild,
         SignatureCheck::kNotNewer},
        {"EqualBuild", [] { return Signed(kRunningBuild); }, trusted, kRunningBuild,
         SignatureCheck::kNotNewer},
        {"BuildAboveProgramWithoutVersion", [] { return Signed(1); }, trusted, 0,
         SignatureCheck::kValid},
        {"OtherFileName",
         [] {
             // Build 9 is newer than 5 and the signatures are genuine, so only the file name can
             // be refused.
             return SignedBytesWithComment(Installer(), Publisher().keys, "file:setup.exe build:9");
         },
         trusted, kRunningBuild, SignatureCheck::kWrongFileName},
        {"MinisignDefaultComment",
         [] {
             return SignedBytesWithComment(Installer(), Publisher().keys,
                                           "timestamp:1700000000\tfile:x.exe\thashed");
         },
         trusted, kRunningBuild, SignatureCheck::kUnknownTrustedComment},
        {"BuildWithSign",
         [] {
             // The build must be bare digits: a sign, which many number parsers accept, is
             // refused.
             return SignedBytesWithComment(Installer(), Publisher().keys,
                                           "file:VellumarkSctiptCreatorInstall.exe build:+9");
         },
         trusted, kRunningBuild, SignatureCheck::kUnknownTrustedComment},
        {"BuildWithTrailingSpace",
         [] {
             return SignedBytesWithComment(Installer(), Publisher().keys,
                                           "file:VellumarkSctiptCreatorInstall.exe build:9 ");
         },
         trusted, kRunningBuild, SignatureCheck::kUnknownTrustedComment},
        {"BuildBeyond32Bits",
         [] {
             // This is 2^32 + 6. Cut to 32 bits it would read as 6 and pass as newer than 5, so
             // overflow has to be detected.
             return SignedBytesWithComment(
                 Installer(), Publisher().keys,
                 "file:VellumarkSctiptCreatorInstall.exe build:4294967302");
         },
         trusted, kRunningBuild, SignatureCheck::kUnknownTrustedComment},
    };
}

class InstallerCheckTest : public testing::TestWithParam<CheckCase> {
protected:
    TempFolder folder_;
};

TEST_P(InstallerCheckTest, GivesTheExpectedResult) {
    const CheckCase& check_case = GetParam();
    const std::string path = folder_.WriteFile("installer", check_case.installer_bytes());
    EXPECT_EQ(VerifyInstaller(path, check_case.trusted_keys, check_case.current_build),
              check_case.expected);
    // The same file checked through a descriptor open on it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(VerifyInstallerDescriptor(fd, check_case.trusted_keys, check_case.current_build),
              check_case.expected);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Rows, InstallerCheckTest, testing::ValuesIn(CheckCases()),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                             // The row name becomes part of the test name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return info.param.name;
                         });

// What stands at the path, rather than what the file holds.
class InstallerPathTest : public testing::Test {
protected:
    std::string WriteValidInstaller() { return folder_.WriteFile("installer", Signed()); }
    SignatureCheck Verify(const std::string& path) {
        return VerifyInstaller(path, Publisher().TrustedKeys(), kRunningBuild);
    }
    TempFolder folder_;
};

TEST_F(InstallerPathTest, SymbolicLinkToAValidInstallerIsRefused) {
    const std::string target = WriteValidInstaller();
    const std::string link = folder_.Child("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // The target is shown to be valid first, so the refusal below can only come from the link.
    ASSERT_EQ(Verify(target), SignatureCheck::kValid);
    EXPECT_EQ(Verify(link), SignatureCheck::kNotARegularFile);
}

// A descriptor is checked for the bytes it reads: a file put in the path's place afterwards
// changes nothing. (The update server checks its own copy of the installer so.)
TEST_F(InstallerPathTest, ADescriptorIsCheckedForItsOwnBytesWhateverStandsAtThePath) {
    const std::string path = WriteValidInstaller();
    // Opened before the rename: the descriptor stays on the original file when another takes over
    // its name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string tampered = Signed();
    tampered[0] ^= 1;
    const std::string other = folder_.WriteFile("other", tampered);
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);

    // Confirms that the spoiled file now stands at the path, without which the next check would
    // prove nothing.
    EXPECT_EQ(Verify(path), SignatureCheck::kBadSignature);
    EXPECT_EQ(VerifyInstallerDescriptor(fd, Publisher().TrustedKeys(), kRunningBuild),
              SignatureCheck::kValid);
    // The bytes that just passed are refused once no key is trusted.
    EXPECT_EQ(VerifyInstallerDescriptor(fd, {}, kRunningBuild), SignatureCheck::kNoTrustedKeys);
    ::close(fd);
    // A descriptor of anything but a regular file is refused as the path would be.
    const int folder = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(VerifyInstallerDescriptor(folder, Publisher().TrustedKeys(), kRunningBuild),
              SignatureCheck::kNotARegularFile);
    ::close(folder);
}

TEST_F(InstallerPathTest, MissingFileFolderAndPipeAreRefused) {
    const std::string fifo = folder_.Child("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Verify(folder_.Child("missing")), SignatureCheck::kNotARegularFile);
    EXPECT_EQ(Verify(folder_.MakeFolder("folder")), SignatureCheck::kNotARegularFile);
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait
    // forever. The check must return without that wait.
    EXPECT_EQ(Verify(fifo), SignatureCheck::kNotARegularFile);
}

TEST(SplitTrustedKeysTest, SplitsOnBlanksCommasAndSemicolons) {
    EXPECT_EQ(SplitTrustedKeys(""), std::vector<std::string>{});
    EXPECT_EQ(SplitTrustedKeys(" ,; "), std::vector<std::string>{});
    EXPECT_EQ(SplitTrustedKeys("RWa"), std::vector<std::string>{"RWa"});
    // Separators at the ends or in a row produce no empty entries, and tab and newline count as
    // blanks.
    EXPECT_EQ(SplitTrustedKeys(" RWa, RWb;RWc\tRWd\n"),
              (std::vector<std::string>{"RWa", "RWb", "RWc", "RWd"}));
}

// Key ids are written into key and signature files' comments as minisign writes them, which
// leaves leading zeros out; the real minisign's own comments are compared in
// minisign_cross_check_test.
TEST(KeyIdTextTest, IsTheLittleEndianNumberInHexWithoutLeadingZeros) {
    // The last byte is the most significant. In the first row 01 leads and loses its zero, giving
    // 15 digits; F1 in the second gives all 16. An id of zero keeps one digit.
    const struct {
        KeyId id;
        const char* text;
    } cases[] = {
        {{0x44, 0x94, 0x01, 0x7C, 0xA8, 0xD6, 0xD5, 0x01}, "1D5D6A87C019444"},
        {{0x44, 0x94, 0x01, 0x7C, 0xA8, 0xD6, 0xD5, 0xF1}, "F1D5D6A87C019444"},
        {{0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "A"},
        {{}, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyIdText(c.id), c.text);
    MinisignPublicKey key;
    key.key_id = cases[0].id;
    // Only the first line is compared; the key's own bytes were not set here.
    EXPECT_EQ(PublicKeyFileText(key).substr(0, PublicKeyFileText(key).find('\n')),
              "untrusted comment: minisign public key 1D5D6A87C019444");
}

}  // namespace
}  // namespace vellumark::update
