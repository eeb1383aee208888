/*
 * Runs the online update's network side: a version check fetches a signed manifest and its
 * minisign signature, and a download writes the installer the manifest names into a ".part" file,
 * then verifies it. Each failure goes through Refuse, which stores an UpdateRefusal and a reason
 * and logs them to stderr; a success clears both. Reply handlers run from Qt signals and track the
 * flags Checking and Downloading, emitting stateChanged whenever they change. StartDownload needs
 * a manifest from an earlier successful check, and Cancel aborts the running replies so that their
 * finished handlers record the failure.
 */
#include "update/online_update.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

#include "update/update_signature.h"

namespace z472::update {

const char* RefusalText(UpdateRefusal refusal) {
    switch (refusal) {
        case UpdateRefusal::None:
            return "";
        case UpdateRefusal::Off:
            return "the online update is off in this build";
        case UpdateRefusal::InsecureServer:
            return "the update server is not an https address (plain http only on this computer)";
        case UpdateRefusal::Network:
            return "the update server cannot be reached";
        case UpdateRefusal::BadSignature:
            return "the manifest's signature is not valid";
        case UpdateRefusal::BadManifest:
            return "the manifest cannot be read";
        case UpdateRefusal::Expired:
            return "the manifest has expired";
        case UpdateRefusal::NotNewer:
            return "the offered version is not newer than this one";
        case UpdateRefusal::TooLarge:
            return "the download is larger than the manifest says";
        case UpdateRefusal::TooSmall:
            return "the download is smaller than the manifest says";
        case UpdateRefusal::HashMismatch:
            return "the download's SHA-256 differs from the manifest's";
        case UpdateRefusal::WrongFile:
            return "the download is not the manifest's installer";
    }
    // Reached only for a value outside the enumerators, which the switch does not cover.
    return "";
}

bool IsAllowedUpdateUrl(const QUrl& url) {
    // A URL with no host, such as "https:" alone, is refused before the scheme is looked at.
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int DownloadPercent(qint64 received, qint64 total) {
    const qint64 unit = OnlineUpdate::kProgressUnit;
    // Totals below one unit, negative counts and counts past the total all give 0.
    if (total < unit || received < 0 || received > total) return 0;
    // Both values are reduced to whole 10240-byte units before dividing. For received 51200 and
    // total 102400 this gives 5 * 100 / 10 = 50.
    return static_cast<int>(std::min<qint64>(100, (received / unit) * 100 / (total / unit)));
}

OnlineUpdate::OnlineUpdate(OnlineUpdateConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
    // The first failing check sets offReason_ and stops the chain, so only one reason is ever
    // kept; an empty offReason_ is what Enabled() reports as on.
    std::string why;
    if (config_.publicKey.empty()) {
        offReason_ = QStringLiteral("no update key was given to this build");
    } else if (!(key_ = ParseMinisignPublicKey(config_.publicKey, &why))) {
        offReason_ = QStringLiteral("the update key of this build is not usable: ") +
                     QString::fromStdString(why);
    } else if (config_.serverBase.isEmpty()) {
        offReason_ = QStringLiteral("no update server address is set");
    } else if (!IsAllowedUpdateUrl(QUrl(config_.serverBase))) {
        offReason_ = QString::fromLatin1(RefusalText(UpdateRefusal::InsecureServer));
    } else if (!SodiumReady()) {
        offReason_ = QStringLiteral("libsodium cannot be initialised");
    }
    // Until a check finds a newer manifest, the latest version is the program's own.
    latest_ = config_.current;
}

OnlineUpdate::~OnlineUpdate() {
    // Replies belong to the access manager; a partial file is removed.
    Cancel();
}

QUrl OnlineUpdate::FileUrl(const QString& fileName) const {
    QUrl url(config_.serverBase);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    path += QString::fromLatin1(kDownloadPath);
    if (config_.beta) path += QString::fromLatin1(kBetaFolder);
    url.setPath(path + fileName);
    return url;
}

QNetworkReply* OnlineUpdate::Get(const QUrl& url) {
    // The access manager is created lazily on the first request and then reused.
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // A redirect never leaves the server (nor drops from https to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    // A transfer with no data for 30 s is aborted and ends with an error, which is then refused as
    // Network.
    request.setTransferTimeout(30000);
    return network_->get(request);
}

void OnlineUpdate::Refuse(UpdateRefusal refusal, const QString& detail) {
    refusal_ = refusal;
    reason_ = QString::fromLatin1(RefusalText(refusal));
    // The detail is appended after a colon, for example "the manifest's signature is not valid: "
    // followed by the checker's text.
    if (!detail.isEmpty()) reason_ += QStringLiteral(": ") + detail;
    std::fprintf(stderr, "brimvale-z472: online update: %s\n", qPrintable(reason_));
}

bool OnlineUpdate::StartVersionCheck() {
    if (!Enabled()) {
        Refuse(UpdateRefusal::Off, offReason_);
        return false;
    }
    // A second check or a check during a download is refused without touching the current
    // transfers.
    if (Checking || Downloading) return false;
    manifestData_.clear();
    signatureData_.clear();
    Checking = true;
    const QString name = QString::fromLatin1(kManifestName);
    // Both files are requested at once; each reply's finished signal goes to CheckReplyDone, which
    // waits for the second one.
    manifestReply_ = Get(FileUrl(name));
    signatureReply_ = Get(FileUrl(name + QString::fromLatin1(kSignatureSuffix)));
    for (QNetworkReply* reply : {manifestReply_.data(), signatureReply_.data()}) {
        // Nothing larger than a manifest is read.
        connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
            // An abort makes the reply finish with an error, so an oversized manifest ends up as a
            // Network refusal.
            if (received > kMaxManifestBytes) reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, &OnlineUpdate::CheckReplyDone);
    }
    emit stateChanged();
    return true;
}

void OnlineUpdate::CheckReplyDone() {
    if (!Checking || !manifestReply_ || !signatureReply_) return;
    // The first reply to finish returns here; only the second one goes on.
    if (!manifestReply_->isFinished() || !signatureReply_->isFinished()) return;
    const bool ok = manifestReply_->error() == QNetworkReply::NoError &&
                    signatureReply_->error() == QNetworkReply::NoError;
    // When both replies failed, the manifest's error string is the one reported.
    const QString error = manifestReply_->error() != QNetworkReply::NoError
                              ? manifestReply_->errorString()
                              : signatureReply_->errorString();
    const QByteArray manifest = ok ? manifestReply_->readAll() : QByteArray();
    const QByteArray signature = ok ? signatureReply_->readAll() : QByteArray();
    // The replies are inside their own finished signal, so they are deleted later rather than at
    // once.
    manifestReply_->deleteLater();
    signatureReply_->deleteLater();
    manifestReply_ = nullptr;
    signatureReply_ = nullptr;
    // A program that is ending treats even a complete check as a Network failure and evaluates
    // nothing.
    if (!ok || (config_.terminating && config_.terminating()))
        Refuse(UpdateRefusal::Network, error);
    else
        EvaluateManifest(manifest, signature);
    Checking = false;
    emit stateChanged();
    emit checkFinished(newVersion_);
}

void OnlineUpdate::EvaluateManifest(const QByteArray& manifest, const QByteArray& signature) {
    std::string why;
    const std::string_view text(manifest.constData(), static_cast<std::size_t>(manifest.size()));
    // The signature is checked before the text is parsed, so unsigned bytes never reach the
    // manifest parser.
    if (CheckMinisign(*key_, text, std::string_view(signature.constData(), signature.size()),
                      &why) != SignatureCheck::Good) {
        Refuse(UpdateRefusal::BadSignature, QString::fromStdString(why));
        return;
    }
    std::optional<UpdateManifest> parsed = ParseUpdateManifest(text, &why);
    if (!parsed) {
        Refuse(UpdateRefusal::BadManifest, QString::fromStdString(why));
        return;
    }
    // Without a clock, now is 0.
    const std::int64_t now = config_.now ? config_.now() : 0;
    if (now >= parsed->expires) {
        Refuse(UpdateRefusal::Expired);
        return;
    }
    // Equal versions count as not newer. A failed check leaves the manifest_ and newVersion_ found
    // by an earlier check unchanged.
    if (parsed->version <= config_.current) {
        Refuse(UpdateRefusal::NotNewer, QString::fromStdString(parsed->version.text()));
        return;
    }
    refusal_ = UpdateRefusal::None;
    reason_.clear();
    manifest_ = std::move(parsed);
    latest_ = manifest_->version;
    newVersion_ = true;
}

bool OnlineUpdate::StartDownload(const QString& targetFile) {
    if (!newVersion_ || !manifest_ || Downloading || Checking) return false;
    DownloadOk = false;
    DownloadFailed = false;
    cutOff_ = false;
    written_ = 0;
    lastPercent_ = 0;
    target_ = targetFile;
    // The data goes only to the ".part" file; Truncate drops anything left from an earlier
    // attempt.
    part_ = std::make_unique<QFile>(targetFile + QStringLiteral(".part"));
    if (!part_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // A part file that cannot be opened is reported as WrongFile, and DownloadFailed is set at
        // once because no transfer starts.
        Refuse(UpdateRefusal::WrongFile, part_->errorString());
        part_.reset();
        DownloadFailed = true;
        emit stateChanged();
        return false;
    }
    downloadUrl_ = FileUrl(QString::fromStdString(manifest_->fileName));
    Downloading = true;
    downloadReply_ = Get(downloadUrl_);
    connect(downloadReply_, &QNetworkReply::readyRead, this, &OnlineUpdate::DownloadData);
    connect(downloadReply_, &QNetworkReply::downloadProgress, this,
            &OnlineUpdate::DownloadProgress);
    connect(downloadReply_, &QNetworkReply::finished, this, &OnlineUpdate::DownloadDone);
    emit stateChanged();
    return true;
}

void OnlineUpdate::DownloadData() {
    if (!downloadReply_ || !part_) return;
    const QByteArray data = downloadReply_->readAll();
    // The limit is checked before writing: with a manifest size of 1000 and 900 bytes written, a
    // 200-byte chunk is dropped whole and the transfer is aborted.
    if (written_ + data.size() > static_cast<qint64>(manifest_->size)) {
        // Not one byte past what the manifest promises is kept.
        cutOff_ = true;
        Refuse(UpdateRefusal::TooLarge);
        // The abort leads to DownloadDone, which keeps TooLarge instead of replacing it with
        // Network.
        downloadReply_->abort();
        return;
    }
    if (part_->write(data) != data.size()) {
        Refuse(UpdateRefusal::WrongFile, part_->errorString());
        downloadReply_->abort();
        return;
    }
    written_ += data.size();
}

// The byte count given by the reply is ignored; written_, the bytes actually kept, is measured
// against the total.
void OnlineUpdate::DownloadProgress(qint64, qint64 total) {
    if (!Downloading) return;
    if (config_.terminating && config_.terminating()) {
        Cancel();
        return;
    }
    // Without an announced total the manifest's size stands for it.
    if (total <= 0) total = static_cast<qint64>(manifest_->size);
    const int percent = DownloadPercent(written_, total);
    // Percent values only rise; repeated or lower values emit nothing.
    if (percent > lastPercent_) {
        lastPercent_ = percent;
        emit progress(percent);
    }
}

void OnlineUpdate::DownloadDone() {
    if (!downloadReply_) return;
    QNetworkReply* reply = downloadReply_;
    // The member is cleared first, so a second finished call returns at once and DownloadData
    // stops using the reply.
    downloadReply_ = nullptr;
    // Bytes still buffered when the reply finishes are read here, and may still trigger the size
    // cut-off.
    if (reply->error() == QNetworkReply::NoError) DownloadData();
    const bool transferred = reply->error() == QNetworkReply::NoError && !cutOff_;
    // A TooLarge or WrongFile reason recorded during the transfer is kept; any other failure
    // becomes Network with the reply's error text.
    if (!transferred && refusal_ != UpdateRefusal::TooLarge && refusal_ != UpdateRefusal::WrongFile)
        Refuse(UpdateRefusal::Network, reply->errorString());
    reply->deleteLater();
    if (part_) part_->close();
    bool ok = false;
    if (transferred) {
        const QString name = QString::fromStdString(manifest_->fileName);
        // An old file with the final name is removed first, because QFile::rename fails when the
        // destination exists.
        QFile::remove(target_);
        ok = QFile::rename(target_ + QStringLiteral(".part"), target_) &&
             VerifyDownload(downloadUrl_, name);
        if (!ok && refusal_ == UpdateRefusal::None) Refuse(UpdateRefusal::WrongFile);
    }
    if (!ok) {
        // On any failure neither the part file nor the renamed file is left behind.
        QFile::remove(target_ + QStringLiteral(".part"));
        QFile::remove(target_);
    }
    part_.reset();
    DownloadOk = ok;
    DownloadFailed = !ok;
    Downloading = false;
    // A download that finished before the last progress step still shows 100 percent.
    if (ok && lastPercent_ < 100) {
        lastPercent_ = 100;
        emit progress(100);
    }
    emit stateChanged();
    emit downloadFinished(ok);
}

bool OnlineUpdate::VerifyDownload(const QUrl& url, const QString& fileName) {
    // The name, the address and the target's file name must all match the manifest's installer
    // before the file itself is read.
    if (!manifest_ || fileName.toStdString() != manifest_->fileName ||
        url != FileUrl(QString::fromStdString(manifest_->fileName)) ||
        QFileInfo(target_).fileName() != fileName) {
        Refuse(UpdateRefusal::WrongFile);
        return false;
    }
    const qint64 size = QFileInfo(target_).size();
    // The size must match exactly; a shorter file is TooSmall and reports both byte counts.
    if (size < static_cast<qint64>(manifest_->size)) {
        Refuse(UpdateRefusal::TooSmall,
               QStringLiteral("%1 of %2 bytes").arg(size).arg(manifest_->size));
        return false;
    }
    if (size > static_cast<qint64>(manifest_->size)) {
        Refuse(UpdateRefusal::TooLarge);
        return false;
    }
    std::array<std::uint8_t, 32> digest{};
    std::string why;
    if (!Sha256OfFile(target_.toStdString(), &digest, &why)) {
        Refuse(UpdateRefusal::WrongFile, QString::fromStdString(why));
        return false;
    }
    // Only a digest identical to the manifest's 32 bytes accepts the file.
    if (digest != manifest_->sha256) {
        Refuse(UpdateRefusal::HashMismatch);
        return false;
    }
    refusal_ = UpdateRefusal::None;
    reason_.clear();
    return true;
}

// Aborting makes each running reply finish, so CheckReplyDone or DownloadDone then records the
// failure and resets the flags.
void OnlineUpdate::Cancel() {
    if (manifestReply_) manifestReply_->abort();
    if (signatureReply_) signatureReply_->abort();
    if (downloadReply_) downloadReply_->abort();
}

}  // namespace z472::update
