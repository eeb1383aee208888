// The online update against a local HTTP server: a good signed release is found, downloaded
// and verified; every tampered or unfit manifest and installer is refused with its own
// reason before anything could run; progress only rises and stays 0 below 10240 bytes.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "local_http_server.h"
#include "release_signing.h"
#include "update/online_update.h"

namespace z472::update {
namespace {

using test::HttpFile;
using test::MakeManifest;
using test::ManifestFields;
using test::ReleaseKey;

constexpr std::int64_t kNow = 1765800000;  // 2025-12-15
// The spaces stay decoded here because LocalHttpServer percent-decodes each request path before it
// looks the path up in its table.
const QString kFolder = QStringLiteral("/download1707/WP/Dual Gaming Device/");
const QString kManifest = kFolder + QStringLiteral("latest.manifest");
const QString kSignature = kManifest + QStringLiteral(".minisig");

// Runs a local event loop in 5 ms slices until done() holds or the single-shot guard of `ms`
// milliseconds fires. Replies and OnlineUpdate's signals are delivered only while the loop runs.
// done() is asked once more at the end, so a condition met in the last slice still counts.
bool Wait(const std::function<bool()>& done, int ms = 10000) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(ms);
    while (!done() && guard.isActive()) {
        // A fresh timer per slice quits loop.exec() after 5 ms, so done() is polled even when no
        // other event arrives.
        QTimer tick;
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        tick.start(5);
        loop.exec();
    }
    return done();
}

// Deterministic bytes: since 131 is odd, every 256 positions cover all byte values, zero among
// them. For example, i=0 gives 7 and i=1 gives 138, so a cut or altered copy differs in size or
// hash.
std::string Installer(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return data;
}

class OnlineUpdateTest : public ::testing::Test {
protected:
    std::unique_ptr<OnlineUpdate> Make(const std::string& key) {
        OnlineUpdateConfig config;
        config.publicKey = key;
        config.serverBase = server_.Base();
        config.current = *ParseProgramVersion("1.0.0.0");
        config.now = [] { return kNow; };
        return std::make_unique<OnlineUpdate>(config);
    }

    // Publishes a release: the manifest (from `fields`), its signature by `signer`, and the
    // installer's bytes as served (which may differ from what the manifest describes).
    void Publish(const std::string& installer, const ManifestFields& fields,
                 const ReleaseKey& signer, const std::string& served) {
        // The manifest and its signature describe `installer`, while the file's path serves
        // `served`. Passing different bytes lets a test serve a changed installer under a valid
        // signature.
        const std::string manifest = MakeManifest(installer, fields);
        server_.Put(kManifest, HttpFile{QByteArray::fromStdString(manifest)});
        server_.Put(kSignature, HttpFile{QByteArray::fromStdString(signer.Sign(manifest))});
        server_.Put(kFolder + QString::fromStdString(fields.file),
                    HttpFile{QByteArray::fromStdString(served)});
    }

    // False when the check cannot even start; otherwise true only if Checking clears within Wait's
    // ten seconds.
    bool Check(OnlineUpdate& online) {
        if (!online.StartVersionCheck()) return false;
        return Wait([&] { return !online.Checking; });
    }

    ReleaseKey key_;
    test::LocalHttpServer server_;
    test::TempDir dir_;
};

// 50000 bytes spans several 10240-byte steps, so progress is emitted more than once and its order
// can be checked.
TEST_F(OnlineUpdateTest, GoodReleaseIsFoundDownloadedAndVerified) {
    const std::string installer = Installer(50000);
    Publish(installer, {}, key_, installer);
    auto online = Make(key_.PublicKeyLine());
    ASSERT_TRUE(online->Enabled()) << online->OffReason().toStdString();
    ASSERT_TRUE(Check(*online));
    EXPECT_EQ(online->LastRefusal(), UpdateRefusal::None) << online->LastReason().toStdString();
    ASSERT_TRUE(online->NewVersionAvailable());
    EXPECT_EQ(online->LatestVersion().text(), "1.1.0.0");
    EXPECT_EQ(online->InstallerFileName(), "brimvale-z472_1.1.0_amd64.deb");
    EXPECT_NE(online->VersionInformation().find("Faster flashing."), std::string::npos);

    std::vector<int> seen;
    QObject::connect(online.get(), &OnlineUpdate::progress, [&](int p) { seen.push_back(p); });
    const QString target = QString::fromStdString(dir_.folder()) + "brimvale-z472_1.1.0_amd64.deb";
    ASSERT_TRUE(online->StartDownload(target));
    ASSERT_TRUE(Wait([&] { return !online->Downloading; }));
    EXPECT_TRUE(online->DownloadOk) << online->LastReason().toStdString();
    EXPECT_FALSE(online->DownloadFailed);
    EXPECT_EQ(test::ReadText(target.toStdString()), installer);
    EXPECT_FALSE(QFile::exists(target + ".part"));
    // Progress only rises and ends at 100.
    ASSERT_FALSE(seen.empty());
    // The comparison is strictly greater, so a repeated percentage fails as well as a falling one.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_EQ(seen.back(), 100);
}

// An "Ed" signature covers the raw manifest rather than its hash, and the check must still find
// the release.
TEST_F(OnlineUpdateTest, PlainSignatureWithoutPrehashIsAcceptedToo) {
    const std::string installer = Installer(100);
    const std::string manifest = MakeManifest(installer);
    server_.Put(kManifest, HttpFile{QByteArray::fromStdString(manifest)});
    server_.Put(kSignature, HttpFile{QByteArray::fromStdString(key_.Sign(manifest, false))});
    auto online = Make(key_.PublicKeyLine());
    ASSERT_TRUE(Check(*online));
    EXPECT_TRUE(online->NewVersionAvailable()) << online->LastReason().toStdString();
}

// Manifests refused at the version check: nothing is offered and nothing is downloaded.
struct ManifestCase {
    const char* what;
    // Edits the fields before the manifest is written and signed, so the signature is valid over
    // the unfit content.
    std::function<void(ManifestFields&)> change;
    // Changes what is served after signing: the manifest's text or its signature.
    std::function<void(std::string& manifest, std::string& signature)> tamper;
    // When true, a fresh ReleaseKey signs, while the configured public key stays key_'s.
    bool otherSigner;
    UpdateRefusal expected;
};

TEST_F(OnlineUpdateTest, EachUnfitManifestIsRefusedForItsReason) {
    const std::string installer = Installer(4000);
    // Each case changes one thing: the fields before signing, the served text or signature after
    // signing, or the signer. The trusted-comment case only breaks the global signature, because
    // the signature over the manifest itself is untouched. The path case is well signed but still
    // has to be refused as BadManifest.
    const ManifestCase cases[] = {
        {"older version",
         [](ManifestFields& f) { f.version = "0.9.9.9"; },
         {},
         false,
         UpdateRefusal::NotNewer},
        {"equal version",
         [](ManifestFields& f) { f.version = "1.0.0.0"; },
         {},
         false,
         UpdateRefusal::NotNewer},
        {"expired",
         [](ManifestFields& f) { f.expires = "2025-12-15T00:00:00Z"; },
         {},
         false,
         UpdateRefusal::Expired},
        {"signed by another key", {}, {}, true, UpdateRefusal::BadSignature},
        {"manifest changed after signing",
         {},
         [](std::string& m, std::string&) { m.replace(m.find("1.1.0.0"), 7, "9.1.0.0"); },
         false,
         UpdateRefusal::BadSignature},
        {"trusted comment changed",
         {},
         [](std::string&, std::string& s) { s.replace(s.find("timestamp:"), 10, "timestamq:"); },
         false,
         UpdateRefusal::BadSignature},
        {"signature not minisign's format",
         {},
         [](std::string&, std::string& s) { s = "not a signature\n"; },
         false,
         UpdateRefusal::BadSignature},
        {"signed but not a manifest",
         [](ManifestFields& f) { f.file = "../../etc/passwd.deb"; },
         {},
         false,
         UpdateRefusal::BadManifest},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.what);
        ManifestFields fields;
        if (c.change) c.change(fields);
        std::string manifest = MakeManifest(installer, fields);
        // A new key is made on each pass but only used when otherSigner is set.
        const ReleaseKey other;
        std::string signature = (c.otherSigner ? other : key_).Sign(manifest);
        // Tampering after signing makes the served text or signature disagree with what was
        // signed.
        if (c.tamper) c.tamper(manifest, signature);
        // Put overwrites the previous case's entries, and a new OnlineUpdate is made for each
        // case, so no state carries over between cases.
        server_.Put(kManifest, HttpFile{QByteArray::fromStdString(manifest)});
        server_.Put(kSignature, HttpFile{QByteArray::fromStdString(signature)});
        auto online = Make(key_.PublicKeyLine());
        ASSERT_TRUE(Check(*online));
        EXPECT_FALSE(online->NewVersionAvailable());
        EXPECT_EQ(online->LastRefusal(), c.expected) << online->LastReason().toStdString();
        // After a refused check, StartDownload must refuse as well, so nothing is ever fetched.
        EXPECT_FALSE(online->StartDownload(QString::fromStdString(dir_.folder()) + "x.deb"));
    }
}

TEST_F(OnlineUpdateTest, MissingSignatureOrServerCountsAsNoConnection) {
    const std::string installer = Installer(10);
    Publish(installer, {}, key_, installer);
    // The server now answers 404 for the signature, and the expected refusal is Network rather
    // than BadSignature.
    server_.Remove(kSignature);
    auto online = Make(key_.PublicKeyLine());
    ASSERT_TRUE(Check(*online));
    EXPECT_FALSE(online->NewVersionAvailable());
    EXPECT_EQ(online->LastRefusal(), UpdateRefusal::Network);
}

// Installers refused after the download: the file is removed, nothing is left to run.
struct DownloadCase {
    const char* what;
    std::function<std::string(const std::string&)> served;  // what the server sends
    UpdateRefusal expected;
};

TEST_F(OnlineUpdateTest, EachUnfitDownloadIsRefusedForItsReasonAndRemoved) {
    const std::string installer = Installer(30000);
    // Larger adds 11 bytes, smaller drops the last byte, and the third keeps the size but changes
    // one byte, so only the SHA-256 comparison can catch it.
    const DownloadCase cases[] = {
        {"larger", [](const std::string& i) { return i + "extra bytes"; }, UpdateRefusal::TooLarge},
        {"smaller", [](const std::string& i) { return i.substr(0, i.size() - 1); },
         UpdateRefusal::TooSmall},
        {"same size, other bytes",
         [](const std::string& i) {
             std::string t = i;
             // Flips the lowest bit of one byte well inside the 30000-byte installer.
             t[12345] ^= 0x01;
             return t;
         },
         UpdateRefusal::HashMismatch},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The signed manifest is the same in every case; only the bytes served for the installer
        // change.
        Publish(installer, {}, key_, c.served(installer));
        auto online = Make(key_.PublicKeyLine());
        ASSERT_TRUE(Check(*online));
        ASSERT_TRUE(online->NewVersionAvailable());
        const QString target =
            QString::fromStdString(dir_.folder()) + "brimvale-z472_1.1.0_amd64.deb";
        ASSERT_TRUE(online->StartDownload(target));
        ASSERT_TRUE(Wait([&] { return !online->Downloading; }));
        EXPECT_TRUE(online->DownloadFailed);
        EXPECT_FALSE(online->DownloadOk);
        EXPECT_EQ(online->LastRefusal(), c.expected) << online->LastReason().toStdString();
        // A refused download must leave neither the target nor its ".part" file behind.
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(target + ".part"));
    }
}

TEST_F(OnlineUpdateTest, ProgressBelowTheStepStaysZeroUntilDone) {
    // 10239 bytes is one short of a 10240-byte step, so no nonzero percentage is reached before
    // the end and only the final 100 is emitted.
    const std::string installer = Installer(10239);
    Publish(installer, {}, key_, installer);
    auto online = Make(key_.PublicKeyLine());
    ASSERT_TRUE(Check(*online));
    std::vector<int> seen;
    QObject::connect(online.get(), &OnlineUpdate::progress, [&](int p) { seen.push_back(p); });
    ASSERT_TRUE(online->StartDownload(QString::fromStdString(dir_.folder()) +
                                      "brimvale-z472_1.1.0_amd64.deb"));
    ASSERT_TRUE(Wait([&] { return !online->Downloading; }));
    ASSERT_TRUE(online->DownloadOk);
    EXPECT_EQ(seen, std::vector<int>{100});  // nothing before the end
    // The formula itself: below one step 0; whole steps over whole steps.
    EXPECT_EQ(DownloadPercent(10000, 10239), 0);
    // 10240 of 20480 is one whole step out of two, so the result is 50.
    EXPECT_EQ(DownloadPercent(10240, 20480), 50);
    // 20479 bytes is still one whole step, since a partial step is dropped, so the result stays
    // 50.
    EXPECT_EQ(DownloadPercent(20479, 20480), 50);
    // Received more than the total yields 0 instead of a figure over 100.
    EXPECT_EQ(DownloadPercent(30000, 20480), 0);  // more than announced: no figure
}

TEST(OnlineUpdateConfigTest, OffWithoutKeyOrServerAndNeverOverPlainHttpElsewhere) {
    ReleaseKey key;
    OnlineUpdateConfig config;
    config.serverBase = QStringLiteral("https://updates.example");
    {
        // With no public key, the object is disabled, and StartVersionCheck records Off as its
        // refusal.
        OnlineUpdate online(config);
        EXPECT_FALSE(online.Enabled());
        EXPECT_FALSE(online.StartVersionCheck());
        EXPECT_EQ(online.LastRefusal(), UpdateRefusal::Off);
    }
    config.publicKey = key.PublicKeyLine();
    EXPECT_TRUE(OnlineUpdate(config).Enabled());
    config.serverBase.clear();
    EXPECT_FALSE(OnlineUpdate(config).Enabled());
    // Plain http to a host that is not loopback disables updates even with a valid key.
    config.serverBase = QStringLiteral("http://updates.example");
    EXPECT_FALSE(OnlineUpdate(config).Enabled());
    config.publicKey = "not a key";
    config.serverBase = QStringLiteral("https://updates.example");
    EXPECT_FALSE(OnlineUpdate(config).Enabled());

    EXPECT_TRUE(IsAllowedUpdateUrl(QUrl("https://updates.example/x")));
    EXPECT_TRUE(IsAllowedUpdateUrl(QUrl("http://127.0.0.1:8080/x")));
    EXPECT_TRUE(IsAllowedUpdateUrl(QUrl("http://[::1]:8080/x")));
    EXPECT_TRUE(IsAllowedUpdateUrl(QUrl("http://localhost/x")));
    EXPECT_FALSE(IsAllowedUpdateUrl(QUrl("http://192.168.1.2/x")));
    EXPECT_FALSE(IsAllowedUpdateUrl(QUrl("http://127.0.0.1.example/x")));
    EXPECT_FALSE(IsAllowedUpdateUrl(QUrl("ftp://updates.example/x")));
    EXPECT_FALSE(IsAllowedUpdateUrl(QUrl("file:///tmp/x")));
}

TEST(OnlineUpdateConfigTest, BetaLooksInTheBetaFolder) {
    OnlineUpdateConfig config;
    config.serverBase = QStringLiteral("https://updates.example/base/");
    config.beta = true;
    OnlineUpdate online(config);
    // The beta flag adds a Beta folder after the fixed path, and FullyEncoded shows each space as
    // %20.
    EXPECT_EQ(online.FileUrl("a b.deb").toString(QUrl::FullyEncoded).toStdString(),
              "https://updates.example/base/download1707/WP/Dual%20Gaming%20Device/Beta/a%20b.deb");
}

}  // namespace
}  // namespace z472::update
