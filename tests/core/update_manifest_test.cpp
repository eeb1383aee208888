// The update manifest, the release notes of the version information text and minisign's file
// formats: what a release may say, and every way a text is refused.
#include <string>

#include <gtest/gtest.h>

#include "core/minisign.h"
#include "core/release_notes.h"
#include "core/update_manifest.h"

namespace z472 {
namespace {

const std::string kHash(64, 'a');

std::string Manifest(const std::string& body) {
    return "Z472-UPDATE-MANIFEST 1\n" + body + "\n[notes]\n";
}
std::string Fields(const std::string& version = "1.2.3.4", const std::string& file = "z.deb",
                   const std::string& size = "10", const std::string& hash = kHash,
                   const std::string& expires = "2027-02-28T23:59:59Z") {
    return "version=" + version + "\nfile=" + file + "\nsize=" + size + "\nsha256=" + hash +
           "\nexpires=" + expires + "\n";
}

TEST(UpdateManifest, ReadsEveryFieldAndKeepsTheNotes) {
    std::string why;
    const auto m = ParseUpdateManifest(Manifest(Fields("1.2", "app-1.2.AppImage")), &why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->version.text(), "1.2.0.0");
    EXPECT_EQ(m->fileName, "app-1.2.AppImage");
    EXPECT_EQ(m->kind, InstallerKind::AppImage);
    EXPECT_EQ(m->size, 10u);
    EXPECT_EQ(m->sha256[0], 0xAA);
    EXPECT_EQ(m->expires, 1803859199);  // date -d 2027-02-28T23:59:59Z +%s
    EXPECT_EQ(m->versionInformation, "[notes]\n");
    // CR LF line ends read the same.
    std::string crlf = Manifest(Fields());
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    EXPECT_TRUE(ParseUpdateManifest(crlf, &why)) << why;
}

TEST(UpdateManifest, RefusesAnythingItDoesNotFullyUnderstand) {
    const std::string cases[] = {
        "",
        "Z472-UPDATE-MANIFEST 2\n" + Fields(),
        Manifest(Fields() + "version=1.2.3.4\n"),  // twice
        Manifest(Fields() + "channel=beta\n"),     // unknown key
        Manifest("no equals sign\n" + Fields()),
        Manifest(Fields().substr(Fields().find('\n') + 1)),  // no version
        Manifest(Fields("1.2.3.4.5")),
        Manifest(Fields("1..2")),
        Manifest(Fields("65536")),
        Manifest(Fields("-1")),
        Manifest(Fields("1.0", "../z.deb")),
        Manifest(Fields("1.0", "sub/z.deb")),
        Manifest(Fields("1.0", "-oAPT::x.deb")),  // an option for apt-get
        Manifest(Fields("1.0", ".deb")),
        Manifest(Fields("1.0", "z.exe")),
        Manifest(Fields("1.0", "z.deb\t")),
        Manifest(Fields("1.0", "z.deb", "0")),
        Manifest(Fields("1.0", "z.deb", "2147483649")),
        Manifest(Fields("1.0", "z.deb", "1e3")),
        Manifest(Fields("1.0", "z.deb", "10", std::string(63, 'a'))),
        Manifest(Fields("1.0", "z.deb", "10", std::string(63, 'a') + "g")),
        Manifest(Fields("1.0", "z.deb", "10", kHash, "2027-02-29T00:00:00Z")),  // no such day
        Manifest(Fields("1.0", "z.deb", "10", kHash, "2027-02-28 23:59:59Z")),
        Manifest(Fields("1.0", "z.deb", "10", kHash, "2027-02-28T24:00:00Z")),
        Manifest(Fields("1.0", "z.deb", "10", kHash, "2027-02-28T23:59:59")),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string why;
        EXPECT_FALSE(ParseUpdateManifest(text, &why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(UpdateManifest, VersionsCompareByParts) {
    EXPECT_LT(*ParseProgramVersion("1.0.0"), *ParseProgramVersion("1.0.0.1"));
    EXPECT_LT(*ParseProgramVersion("1.9"), *ParseProgramVersion("1.10"));
    EXPECT_EQ(*ParseProgramVersion("1"), *ParseProgramVersion("1.0.0.0"));
    EXPECT_EQ(ParseUtcTime("2000-02-29T00:00:00Z"), 951782400);
    EXPECT_FALSE(ParseUtcTime("1900-02-29T00:00:00Z"));
}

TEST(ReleaseNotes, FindsTheFilesLanguageAndFallsBackToEnglish) {
    const std::string text =
        "header line\n"
        "[a.deb]\n"
        "<EN>\n"
        "\n"
        "First\r\n"
        "\n"
        "Second\n"
        "\n"
        "<ZH-TW>\n"
        "繁體\n"
        "[QV-x.hex] [b.hex]\n"
        "<ZH-CN>\n"
        "简体\n"
        "[c.hex]\n"
        "<EN>\n";
    EXPECT_EQ(ReleaseNotes(text, "a.deb", "EN"), "First\n\nSecond");
    EXPECT_EQ(ReleaseNotes(text, "a.deb", "ZH-TW"), "繁體");
    EXPECT_EQ(ReleaseNotes(text, "a.deb", "ZH-CN"), "First\n\nSecond");  // none: English
    EXPECT_EQ(ReleaseNotes(text, "b.hex", "ZH-CN"), "简体");             // second name on the line
    EXPECT_EQ(ReleaseNotes(text, "b.hex", "EN"), "");  // the next entry's <EN> is not b's
    EXPECT_EQ(ReleaseNotes(text, "c.hex", "EN"), "");
    EXPECT_EQ(ReleaseNotes(text, "missing.deb", "EN"), "");
    EXPECT_EQ(ReleaseNotes(text, "", "EN"), "");
}

TEST(Minisign, ParsesKeysAndSignaturesAndRefusesOthers) {
    std::string key = "Ed" + std::string(8, '\1') + std::string(32, '\2');
    const std::string line =
        EncodeBase64(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    std::string why;
    ASSERT_TRUE(ParseMinisignPublicKey(line, &why)) << why;
    ASSERT_TRUE(
        ParseMinisignPublicKey("untrusted comment: minisign public key\n" + line + "\n", &why));
    EXPECT_FALSE(ParseMinisignPublicKey(line.substr(1), &why));
    EXPECT_FALSE(ParseMinisignPublicKey(line + "\n" + line, &why));
    EXPECT_EQ(DecodeBase64("YWJj"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(DecodeBase64("YQ=="), (std::vector<std::uint8_t>{'a'}));
    EXPECT_FALSE(DecodeBase64("Y==="));
    EXPECT_FALSE(DecodeBase64("YQ==YWJj"));
    EXPECT_FALSE(DecodeBase64("YW J"));
    // Bits left over by the padding must be zero: "YR==" and "YWK=" would also read as "a"
    // and "ab", so one signature could be written many ways.
    EXPECT_EQ(DecodeBase64("YWI="), (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_FALSE(DecodeBase64("YR=="));
    EXPECT_FALSE(DecodeBase64("YWK="));

    const std::string sig = "ED" + std::string(8, '\1') + std::string(64, '\3');
    const std::string global(64, '\4');
    const auto b64 = [](const std::string& s) {
        return EncodeBase64(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    const std::string text =
        "untrusted comment: x\n" + b64(sig) + "\ntrusted comment: t c\n" + b64(global) + "\n";
    const auto parsed = ParseMinisignSignature(text, &why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(parsed->prehashed);
    EXPECT_EQ(parsed->trustedComment, "t c");
    EXPECT_FALSE(ParseMinisignSignature(text.substr(text.find('\n') + 1), &why));
    EXPECT_FALSE(ParseMinisignSignature("untrusted comment: x\n" + b64("EX" + sig.substr(2)) +
                                            "\ntrusted comment: t\n" + b64(global) + "\n",
                                        &why));
}

}  // namespace
}  // namespace z472
