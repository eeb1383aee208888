// The online program update's transfers and checks, without any window: the version check
// (the signed manifest and its minisign signature from the update server), the download of
// the installer it names with progress, the verification of what arrived, and the refusals.
//
// Nothing downloaded is believed until it checks out: the manifest's signature against the
// public key built into the program, its expiry, a version above the program's own; the
// installer's exact size (a transfer that runs past it is cut off at once) and its SHA-256.
// Each refusal has its own reason (UpdateRefusal). Only https servers are used, plain http
// only on the loopback interface (tests); redirects must stay on the same server.
//
// Without a public key or a server address the online update is off (Enabled() is false,
// OffReason() says why) and no request is ever made.
#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/minisign.h"
#include "core/update_manifest.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace z472::update {

enum class UpdateRefusal {
    None,
    Off,             // no public key or no server address in this build
    InsecureServer,  // not https (plain http only to the loopback interface)
    Network,         // no connection, an HTTP error, or the transfer was cancelled
    BadSignature,    // the manifest's signature is missing, malformed, of another key or wrong
    BadManifest,     // signed, but not a manifest this program understands
    Expired,         // the manifest's expiry has passed
    NotNewer,        // the manifest's version is not above the program's own
    TooLarge,        // the download ran past the manifest's size
    TooSmall,        // the download ended before the manifest's size
    HashMismatch,    // the download's SHA-256 differs from the manifest's
    WrongFile,       // a file other than the manifest's installer, or one that cannot be read
};

// A short English reason ("the manifest has expired").
const char* RefusalText(UpdateRefusal refusal);

struct OnlineUpdateConfig {
    // The base64 line of the minisign public key releases are signed with; empty: off.
    std::string publicKey;
    // The update server ("https://updates.example"); empty: off.
    QString serverBase;
    bool beta = false;
    ProgramVersion current;
    // Seconds since 1970 UTC (the manifest's expiry is compared with it).
    std::function<std::int64_t()> now;
    // The program is ending: transfers stop and count as failed.
    std::function<bool()> terminating;
};

class OnlineUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDownloadPath = "/download1707/WP/Dual Gaming Device/";
    static constexpr const char* kBetaFolder = "Beta/";
    static constexpr const char* kManifestName = "latest.manifest";
    static constexpr const char* kSignatureSuffix = ".minisig";
    static constexpr qint64 kMaxManifestBytes = 1 << 20;
    // Progress is reported in steps of this many bytes (below it, 0 until done).
    static constexpr qint64 kProgressUnit = 10240;

    explicit OnlineUpdate(OnlineUpdateConfig config, QObject* parent = nullptr);
    ~OnlineUpdate() override;

    bool Enabled() const { return offReason_.isEmpty(); }
    QString OffReason() const { return offReason_; }

    // The state of the transfers.
    bool Downloading = false;
    bool Checking = false;
    bool DownloadFailed = false;
    bool DownloadOk = false;

    // What the last good version check found.
    bool NewVersionAvailable() const { return newVersion_; }
    const ProgramVersion& LatestVersion() const { return latest_; }
    const std::string& InstallerFileName() const {
        return manifest_ ? manifest_->fileName : empty_;
    }
    InstallerKind InstallerType() const {
        return manifest_ ? manifest_->kind : InstallerKind::DebianPackage;
    }
    const std::string& VersionInformation() const {
        return manifest_ ? manifest_->versionInformation : empty_;
    }

    // Fetches the manifest and its signature (Checking meanwhile); checkFinished follows.
    // False (nothing started) when off or a transfer runs.
    bool StartVersionCheck();

    // Downloads the installer into `targetFile` (Downloading meanwhile; the data goes to
    // targetFile + ".part" and takes the final name only once verified); progress and
    // downloadFinished follow. False when there is no new version or a transfer runs.
    bool StartDownload(const QString& targetFile);

    // Stops any transfer (it counts as failed).
    void Cancel();

    // Whether a completed download is accepted: the address and name are the manifest's
    // installer's, and the file has exactly its size and SHA-256.
    bool VerifyDownload(const QUrl& url, const QString& fileName);

    // The address of a file under the download path.
    QUrl FileUrl(const QString& fileName) const;

    UpdateRefusal LastRefusal() const { return refusal_; }
    QString LastReason() const { return reason_; }

signals:
    void progress(int percent);
    void checkFinished(bool newVersion);
    void downloadFinished(bool ok);
    // Any of the flags changed (waits watch this).
    void stateChanged();

private:
    QNetworkReply* Get(const QUrl& url);
    void Refuse(UpdateRefusal refusal, const QString& detail = {});
    void CheckReplyDone();
    void DownloadData();
    void DownloadProgress(qint64 received, qint64 total);
    void DownloadDone();
    void EvaluateManifest(const QByteArray& manifest, const QByteArray& signature);

    OnlineUpdateConfig config_;
    QString offReason_;
    std::optional<MinisignPublicKey> key_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> manifestReply_, signatureReply_, downloadReply_;
    QByteArray manifestData_, signatureData_;
    std::optional<UpdateManifest> manifest_;
    ProgramVersion latest_;
    bool newVersion_ = false;
    std::unique_ptr<QFile> part_;
    QString target_;
    QUrl downloadUrl_;
    qint64 written_ = 0;
    int lastPercent_ = 0;
    bool cutOff_ = false;
    UpdateRefusal refusal_ = UpdateRefusal::None;
    QString reason_;
    std::string empty_;
};

// Whether `url` may be used for updates: https, or http to the loopback interface.
bool IsAllowedUpdateUrl(const QUrl& url);

// The progress of a download in percent as the window shows it: 0 for totals below the
// step, else whole steps read over whole steps of the total; never above 100.
int DownloadPercent(qint64 received, qint64 total);

}  // namespace z472::update
