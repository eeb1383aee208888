#include "hid/collection_caps.h"
#include "hid/bridge_backend.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QEventLoop>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>

#include "core/bridge_frame.h"
#include "core/hid_report_descriptor.h"
#include "core/utf16.h"

namespace z472::hid {

namespace {

Q_LOGGING_CATEGORY(lcBridge, "z472.bridge")

// Input reports waiting to be delivered (during a transfer, or while a handler runs). A device
// that floods faster than the program takes its reports loses the newest ones, as a hidraw
// node's report buffer does when nobody reads it.
constexpr std::size_t kMaxQueuedInputs = 1024;
constexpr std::size_t kMaxQueuedInputBytes = 1u << 20;
// What the socket may hold unread, and what is taken from it at once: bounds the memory a
// connection uses and lets other connections and timers run between two chunks.
constexpr qint64 kSocketReadBuffer = 256 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;
// Requests the device has not read yet. A device that stops reading gets its transfers
// failed instead of the program buffering requests for it without end.
constexpr qint64 kMaxUnsentBytes = 1 << 20;
// When the process is out of file descriptors, accepting waits a moment before it tries again.
constexpr int kAcceptRetryMs = 200;

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

bool MakeAddress(const QString& path, sockaddr_un& address, QString* why) {
    const QByteArray encoded = path.toLocal8Bit();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || static_cast<std::size_t>(encoded.size()) >= sizeof address.sun_path) {
        if (why)
            *why = QStringLiteral("socket path \"%1\" must have 1..%2 bytes")
                       .arg(path)
                       .arg(sizeof address.sun_path - 1);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    return true;
}

// Whether a program is accepting connections on the socket file at `address`: true when a
// connection succeeds, false when it is refused (nobody listens: a stale file). Other
// failures are reported in `why`.
enum class Probe { Live, Stale, Failed };

Probe ProbeSocket(const sockaddr_un& address, QString* why) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = "socket: " + ErrnoText(errno);
        return Probe::Failed;
    }
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (result == 0 || error == EAGAIN) return Probe::Live;  // EAGAIN: listening, backlog full
    if (error == ECONNREFUSED) return Probe::Stale;
    if (why) *why = "cannot probe the existing socket: " + ErrnoText(error);
    return Probe::Failed;
}

}  // namespace

class BridgeHidDevice;

// One connection to the bridge socket: one plugged-in device (one HidDevice per top-level
// collection of its descriptor). Never deleted while one of its transfers waits for a reply.
class BridgeConnection : public QObject {
public:
    BridgeConnection(BridgeBackend* backend, int fd, int number);
    ~BridgeConnection() override;

    QString location() const { return QStringLiteral("bridge:%1").arg(number_); }
    bool isReady() const { return state_ == State::Ready; }
    bool awaitsHello() const { return state_ == State::AwaitingHello; }
    bool isClosed() const { return state_ == State::Closed; }

    // Sends one request and waits for its reply, whose payload (already checked) goes to
    // `reply`. False with a reason when the device is gone, another transfer is waiting, or
    // no reply came in time.
    bool request(BridgeMessageType type, ByteSpan payload, BridgeMessageType replyType,
                 std::vector<std::uint8_t>& reply, QString* why);

    // The backend goes away: close without announcing anything.
    void shutDown();

private:
    enum class State { AwaitingHello, Ready, Closed };
    struct PendingInput {
        std::shared_ptr<BridgeHidDevice> device;
        std::uint8_t id = 0;
        QByteArray data;
    };

    void onReadyRead();
    void readAvailable();
    void handle(const BridgeMessage& message);
    void handleHello(const BridgeMessage& message);
    void handleInput(const BridgeMessage& message);
    void handleReply(const BridgeMessage& message);
    void close(const QString& reason);
    void finishClose();
    void postDelivery();
    void deliverPending();

    QPointer<BridgeBackend> backend_;
    const int number_;
    const int replyWaitMs_;
    QLocalSocket* socket_;
    QTimer helloTimer_;
    BridgeFrameDecoder decoder_;
    State state_ = State::AwaitingHello;
    QString closeReason_;
    bool closeAnnounced_ = false;
    std::vector<std::shared_ptr<BridgeHidDevice>> collections_;

    std::deque<PendingInput> pending_;
    std::size_t pendingBytes_ = 0;
    std::size_t droppedInputs_ = 0;
    bool deliveryPosted_ = false;

    bool inRequest_ = false;
    std::uint8_t expectedReply_ = 0;
    std::optional<std::vector<std::uint8_t>> reply_;
    QEventLoop* waitLoop_ = nullptr;
};

// One top-level collection of a bridge device, as the device layer sees it.
class BridgeHidDevice : public HidDevice {
public:
    BridgeHidDevice(BridgeConnection* connection, HidCollectionReports reports, QString location,
                    HidAttributes attributes, std::u16string productName)
        : connection_(connection),
          reports_(std::move(reports)),
          location_(std::move(location)),
          attributes_(attributes),
          productName_(std::move(productName)) {}

    QString location() const override { return location_; }
    HidAttributes attributes() const override { return attributes_; }
    std::u16string productName() const override { return productName_; }
    HidCaps caps() const override { return CapsOfCollection(reports_); }
    std::vector<std::uint8_t> reportIds(ReportType type) const override {
        return ReportIdsOfCollection(reports_, type);
    }

    bool writeOutput(const std::uint8_t* data, std::size_t length, std::size_t* written) override {
        if (written) *written = 0;
        if (!usable(data, length)) return false;
        std::vector<std::uint8_t> reply;
        QString why;
        if (!connection_->request(BridgeMessageType::Output, ByteSpan(data, length),
                                  BridgeMessageType::OutputDone, reply, &why))
            return failed("output report: " + why);
        if (reply[0] != kBridgeStatusOk)
            return failed(
                QStringLiteral("output report refused by the device (status %1)").arg(reply[0]));
        if (written) *written = length;
        return true;
    }

    bool getFeature(std::uint8_t* buffer, std::size_t length, std::size_t* got) override {
        if (got) *got = 0;
        if (!usable(buffer, length)) return false;
        const std::uint8_t id = buffer[0];
        const auto request = EncodeBridgeGetFeature({id, static_cast<std::uint16_t>(length)});
        std::vector<std::uint8_t> reply;
        QString why;
        if (!connection_->request(BridgeMessageType::GetFeature, request,
                                  BridgeMessageType::FeatureData, reply, &why))
            return failed(QStringLiteral("feature report %1: ").arg(id) + why);
        BridgeFeatureData data;
        if (!DecodeBridgeFeatureData(reply, data, nullptr) || data.status != kBridgeStatusOk)
            return failed(
                QStringLiteral("feature report %1 not read (status %2)").arg(id).arg(data.status));
        // The device may send less than asked (never more reaches the caller), as the
        // ioctl's return count tells.
        const std::size_t n = std::min(data.report.size(), length);
        std::copy_n(data.report.begin(), n, buffer);
        if (got) *got = n;
        return true;
    }

    bool setFeature(const std::uint8_t* data, std::size_t length) override {
        if (!usable(data, length)) return false;
        std::vector<std::uint8_t> reply;
        QString why;
        if (!connection_->request(BridgeMessageType::SetFeature, ByteSpan(data, length),
                                  BridgeMessageType::SetFeatureDone, reply, &why))
            return failed(QStringLiteral("feature report %1: ").arg(data[0]) + why);
        if (reply[0] != kBridgeStatusOk)
            return failed(QStringLiteral("feature report %1 refused by the device (status %2)")
                              .arg(data[0])
                              .arg(reply[0]));
        return true;
    }

    // Whether an input report (byte 0 = id when ids are used) belongs to this collection.
    bool carriesInput(const std::vector<std::uint8_t>& report) const {
        if (!reports_.usesReportIds) return true;
        return !report.empty() && reports_.input.count(report[0]) != 0;
    }
    bool usesReportIds() const { return reports_.usesReportIds; }
    // Data bytes after the id that the device layer gets with every input report.
    qsizetype inputDataLength() const {
        return std::max<qsizetype>(0, qsizetype{reports_.maxInputLength()} - 1);
    }
    bool isOpen() const { return open_; }
    void deliver(std::uint8_t id, const QByteArray& data) {
        if (open_) emit inputReport(id, data);
    }
    void detach() { connection_ = nullptr; }

protected:
    bool open() override {
        if (!connection_ || !connection_->isReady()) {
            setLastError(location_ + ": unplugged");
            return false;
        }
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }

private:
    bool usable(const std::uint8_t* data, std::size_t length) {
        if (!open_) return failed("not open");
        if (!connection_ || !connection_->isReady()) return failed("unplugged");
        if (!data || length == 0) return failed("empty report");
        if (length > kBridgeMaxPayload)
            return failed(
                QStringLiteral("report of %1 bytes is too long for the bridge").arg(length));
        return true;
    }
    bool failed(const QString& why) {
        setLastError(location_ + ": " + why);
        return false;
    }

    QPointer<BridgeConnection> connection_;
    HidCollectionReports reports_;
    QString location_;
    HidAttributes attributes_;
    std::u16string productName_;
    bool open_ = false;
};

// ---- BridgeConnection ------------------------------------------------------------------

BridgeConnection::BridgeConnection(BridgeBackend* backend, int fd, int number)
    : QObject(backend),
      backend_(backend),
      number_(number),
      replyWaitMs_(backend->replyWaitMs()),
      socket_(new QLocalSocket(this)) {
    socket_->setReadBufferSize(kSocketReadBuffer);
    if (!socket_->setSocketDescriptor(fd)) {
        ::close(fd);
        state_ = State::Closed;
        closeReason_ = "cannot use the connection: " + socket_->errorString();
        closeAnnounced_ = true;
        return;
    }
    connect(socket_, &QLocalSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket_, &QLocalSocket::disconnected, this, [this] {
        readAvailable();  // what the device sent before it went away still counts
        close("closed by the device");
    });
    connect(socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError e) {
        // The peer closing is reported by `disconnected`.
        if (e != QLocalSocket::PeerClosedError &&
            socket_->state() != QLocalSocket::ConnectedState) {
            readAvailable();
            close("connection lost: " + socket_->errorString());
        }
    });
    helloTimer_.setSingleShot(true);
    connect(&helloTimer_, &QTimer::timeout, this, [this] {
        close(QStringLiteral("no HELLO within %1 ms").arg(backend_ ? backend_->helloLimitMs() : 0));
    });
    helloTimer_.start(backend->helloLimitMs());
    // Bytes that arrived before the descriptor was adopted.
    if (socket_->bytesAvailable() > 0) QTimer::singleShot(0, this, [this] { onReadyRead(); });
}

BridgeConnection::~BridgeConnection() {
    for (auto& c : collections_) c->detach();
}

void BridgeConnection::shutDown() {
    state_ = State::Closed;
    closeAnnounced_ = true;
    helloTimer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    for (auto& c : collections_) c->detach();
    if (waitLoop_) waitLoop_->quit();
}

void BridgeConnection::onReadyRead() {
    if (state_ == State::Closed) return;
    readAvailable();
    // Delivered from the event loop, not from inside this slot: the socket does not signal
    // readyRead again while one of its readyRead slots runs, so a handler that starts a
    // transfer on this device from here would never see the reply.
    if (!inRequest_ && !pending_.empty()) postDelivery();
}

void BridgeConnection::readAvailable() {
    while (state_ != State::Closed) {
        const QByteArray chunk = socket_->read(kReadChunk);
        if (chunk.isEmpty()) break;
        decoder_.feed(ByteSpan(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                               static_cast<std::size_t>(chunk.size())));
        BridgeMessage message;
        while (state_ != State::Closed) {
            const auto status = decoder_.next(message);
            if (status == BridgeFrameDecoder::Status::NeedMore) break;
            if (status == BridgeFrameDecoder::Status::Error) {
                close("protocol error: " + FromStd(decoder_.error()));
                break;
            }
            handle(message);
        }
    }
}

void BridgeConnection::handle(const BridgeMessage& message) {
    const auto type = static_cast<BridgeMessageType>(message.type);
    if (state_ == State::AwaitingHello) {
        if (type != BridgeMessageType::Hello)
            close("protocol error: " + FromStd(BridgeMessageName(message.type)) + " before HELLO");
        else
            handleHello(message);
        return;
    }
    switch (type) {
        case BridgeMessageType::Input:
            handleInput(message);
            return;
        case BridgeMessageType::FeatureData:
        case BridgeMessageType::SetFeatureDone:
        case BridgeMessageType::OutputDone:
            handleReply(message);
            return;
        case BridgeMessageType::Hello:
            close("protocol error: a second HELLO");
            return;
        default:
            close("protocol error: unexpected message " + FromStd(BridgeMessageName(message.type)));
            return;
    }
}

void BridgeConnection::handleHello(const BridgeMessage& message) {
    BridgeHello hello;
    std::string why;
    if (!DecodeBridgeHello(message.payload, hello, &why)) {
        close("malformed HELLO: " + FromStd(why));
        return;
    }
    HidReportDescriptorInfo info;
    if (!ParseHidReportDescriptor(hello.descriptor, info, &why)) {
        close("malformed HELLO: report descriptor: " + FromStd(why));
        return;
    }
    if (info.collections.empty()) {
        close("malformed HELLO: the report descriptor has no top-level collection");
        return;
    }
    const HidAttributes attributes{hello.vendorId, hello.productId, hello.version};
    const std::u16string product = Utf8ToUtf16(hello.productUtf8);
    for (std::size_t i = 0; i < info.collections.size(); ++i) {
        QString location = this->location();
        if (info.collections.size() > 1) location += "." + QString::number(i);
        collections_.push_back(std::make_shared<BridgeHidDevice>(this, info.collections[i],
                                                                 location, attributes, product));
    }
    state_ = State::Ready;
    helloTimer_.stop();
    // Announced from the event loop, so that whatever the device layer does on arrival (it
    // claims the device and starts talking to it) does not run inside this read.
    QMetaObject::invokeMethod(
        backend_,
        [backend = backend_, devices = collections_] {
            if (!backend) return;
            for (const auto& d : devices) emit backend->deviceArrived(d);
        },
        Qt::QueuedConnection);
}

void BridgeConnection::handleInput(const BridgeMessage& message) {
    for (const auto& c : collections_) {
        if (!c->carriesInput(message.payload)) continue;
        if (!c->isOpen()) return;  // nobody has claimed the collection
        if (pending_.size() >= kMaxQueuedInputs ||
            pendingBytes_ + message.payload.size() > kMaxQueuedInputBytes) {
            if (droppedInputs_++ == 0)
                qCWarning(lcBridge) << location() << "input reports come faster than they are"
                                    << "taken; the newest are dropped";
            return;
        }
        const auto* bytes = reinterpret_cast<const char*>(message.payload.data());
        const auto size = static_cast<qsizetype>(message.payload.size());
        PendingInput input;
        input.device = c;
        if (c->usesReportIds()) {
            input.id = message.payload[0];
            input.data = QByteArray(bytes + 1, size - 1);
        } else {
            input.data = QByteArray(bytes, size);
        }
        // Every report reaches the device layer with the collection's input length, as
        // hidraw reports arrive on Windows.
        input.data.resize(c->inputDataLength(), '\0');
        pendingBytes_ += static_cast<std::size_t>(input.data.size());
        pending_.push_back(std::move(input));
        return;
    }
}

void BridgeConnection::handleReply(const BridgeMessage& message) {
    std::string why;
    bool wellFormed;
    if (message.type == static_cast<std::uint8_t>(BridgeMessageType::FeatureData)) {
        BridgeFeatureData data;
        wellFormed = DecodeBridgeFeatureData(message.payload, data, &why);
    } else {
        std::uint8_t status;
        wellFormed = DecodeBridgeStatus(message.payload, status, &why);
    }
    if (!wellFormed) {
        close("protocol error: malformed " + FromStd(BridgeMessageName(message.type)) + ": " +
              FromStd(why));
        return;
    }
    if (inRequest_ && !reply_ && message.type == expectedReply_) {
        reply_ = message.payload;
        if (waitLoop_) waitLoop_->quit();
        return;
    }
    // A reply nobody waits for: the late answer to a transfer that already failed.
    qCDebug(lcBridge) << location() << "late" << BridgeMessageName(message.type).c_str()
                      << "ignored";
}

bool BridgeConnection::request(BridgeMessageType type, ByteSpan payload,
                               BridgeMessageType replyType, std::vector<std::uint8_t>& reply,
                               QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (state_ != State::Ready) return fail("unplugged");
    if (inRequest_) return fail("another transfer on this device is waiting for its reply");
    if (socket_->bytesToWrite() > kMaxUnsentBytes)
        return fail("the device does not take in what is sent to it");
    std::vector<std::uint8_t> frame;
    if (!AppendBridgeFrame(frame, type, payload))
        return fail(QStringLiteral("%1 bytes do not fit a bridge message").arg(payload.size()));
    // Take in what has already arrived (also what is still in the kernel's buffer), so that
    // a late reply to an earlier transfer is not taken for this transfer's reply.
    socket_->waitForReadyRead(0);
    readAvailable();
    if (state_ != State::Ready) return fail("unplugged: " + closeReason_);

    socket_->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    socket_->flush();
    inRequest_ = true;
    expectedReply_ = static_cast<std::uint8_t>(replyType);
    reply_.reset();

    // The wait: this connection's socket is read as it becomes readable (input reports are
    // queued, the reply ends the wait). It ends early when the device goes away or the
    // application quits (QCoreApplication::exit ends every running event loop).
    QPointer<BridgeConnection> self(this);
    bool timedOut = false;
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(replyWaitMs_);
        waitLoop_ = &loop;
        if (!reply_ && state_ != State::Closed) loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!self) return fail("unplugged");
        waitLoop_ = nullptr;
    }
    inRequest_ = false;
    std::optional<std::vector<std::uint8_t>> got = std::move(reply_);
    reply_.reset();
    if (state_ == State::Closed)
        finishClose();
    else if (!pending_.empty())
        postDelivery();  // the input that arrived during the wait, after this transfer returns

    if (got) {
        reply = std::move(*got);
        return true;
    }
    if (state_ == State::Closed) return fail("unplugged: " + closeReason_);
    if (timedOut) return fail(QStringLiteral("no reply within %1 ms").arg(replyWaitMs_));
    return fail("the wait for the reply was ended (the program is quitting)");
}

void BridgeConnection::close(const QString& reason) {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    closeReason_ = reason;
    helloTimer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    if (waitLoop_) waitLoop_->quit();
    if (!inRequest_) finishClose();  // else when the transfer has returned
}

void BridgeConnection::finishClose() {
    if (closeAnnounced_) return;
    closeAnnounced_ = true;
    qCInfo(lcBridge).noquote() << location() << "closed:" << closeReason_;
    for (auto& c : collections_) c->detach();
    // Input that arrived before the end is still delivered, then the device is unplugged.
    std::deque<PendingInput> pending = std::move(pending_);
    pending_.clear();
    pendingBytes_ = 0;
    QMetaObject::invokeMethod(
        backend_,
        [backend = backend_, devices = collections_, pending = std::move(pending),
         location = location(), reason = closeReason_] {
            for (const auto& input : pending) input.device->deliver(input.id, input.data);
            if (!backend) return;
            for (const auto& d : devices) emit backend->deviceRemoved(d.get());
            emit backend->connectionClosed(location, reason);
        },
        Qt::QueuedConnection);
    deleteLater();
}

void BridgeConnection::postDelivery() {
    if (deliveryPosted_) return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            deliveryPosted_ = false;
            deliverPending();
        },
        Qt::QueuedConnection);
}

void BridgeConnection::deliverPending() {
    // A handler may start a transfer on this device (then the rest waits until it returned
    // and is delivered from the event loop) or even end the connection.
    QPointer<BridgeConnection> self(this);
    while (self && !inRequest_ && !pending_.empty()) {
        PendingInput input = std::move(pending_.front());
        pending_.pop_front();
        pendingBytes_ -= static_cast<std::size_t>(input.data.size());
        input.device->deliver(input.id, input.data);
    }
}

// ---- BridgeBackend ---------------------------------------------------------------------

BridgeBackend::BridgeBackend(QString socketPath, int helloLimitMs, int replyWaitMs, QObject* parent)
    : path_(std::move(socketPath)), helloLimitMs_(helloLimitMs), replyWaitMs_(replyWaitMs) {
    setParent(parent);
}

BridgeBackend::~BridgeBackend() {
    for (auto& c : connections_) {
        if (!c) continue;
        c->shutDown();
        delete c.data();
    }
    connections_.clear();
    if (listenFd_ < 0) return;
    delete acceptNotifier_;
    ::close(listenFd_);
    // Remove the socket file unless another program has replaced it meanwhile.
    struct stat st;
    const QByteArray encoded = path_.toLocal8Bit();
    if (::lstat(encoded.constData(), &st) == 0 && st.st_dev == socketDev_ &&
        st.st_ino == socketIno_)
        ::unlink(encoded.constData());
}

int BridgeBackend::connectedCount() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c && c->isReady(); }));
}

bool BridgeBackend::start(QString* why) {
    if (listenFd_ >= 0) return true;
    auto fail = [&](const QString& text) {
        if (why) *why = "HID bridge " + path_ + ": " + text;
        return false;
    };
    sockaddr_un address;
    QString reason;
    if (!MakeAddress(path_, address, &reason)) return fail(reason);

    // An existing file: a live socket belongs to another program, a stale one (nobody
    // accepts on it) is what a crashed run left behind, anything else is not ours to delete.
    struct stat st;
    if (::lstat(address.sun_path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail("exists and is not a socket");
        switch (ProbeSocket(address, &reason)) {
            case Probe::Live:
                return fail("another program is already listening on it");
            case Probe::Failed:
                return fail(reason);
            case Probe::Stale:
                if (::unlink(address.sun_path) != 0 && errno != ENOENT)
                    return fail("cannot remove the stale socket: " + ErrnoText(errno));
                break;
        }
    } else if (errno != ENOENT) {
        return fail(ErrnoText(errno));
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail("socket: " + ErrnoText(errno));
    // The socket file takes its mode from the socket's inode at bind time (minus the umask),
    // so it never exists with wider permissions than owner read and write.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("cannot restrict the socket's permissions: " + ErrnoText(error));
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) return fail("another program created it just now");
        return fail("bind: " + ErrnoText(error));
    }
    // Exactly 0600, also under an unusual umask that took the owner's write bit away.
    if (::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::lstat(address.sun_path, &st) != 0 ||
        (st.st_mode & 0777) != (S_IRUSR | S_IWUSR)) {
        const int error = errno;
        ::close(fd);
        ::unlink(address.sun_path);
        return fail("cannot make the socket owner-only: " + ErrnoText(error));
    }
    if (::listen(fd, 16) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(address.sun_path);
        return fail("listen: " + ErrnoText(error));
    }
    listenFd_ = fd;
    socketDev_ = st.st_dev;
    socketIno_ = st.st_ino;
    acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, [this] { onIncoming(); });
    return true;
}

void BridgeBackend::onIncoming() {
    connections_.erase(std::remove(connections_.begin(), connections_.end(), nullptr),
                       connections_.end());
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors or memory: the pending connection stays in the backlog; try
            // again later instead of spinning on a notifier that keeps firing.
            qCWarning(lcBridge).noquote() << path_ << "accept:" << ErrnoText(errno);
            acceptNotifier_->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] { acceptNotifier_->setEnabled(true); });
            return;
        }
        // The file is owner-only; the peer's user is checked as well, so a descriptor passed
        // on by another user's process cannot plug devices in either.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            (peer.uid != ::geteuid() && peer.uid != 0)) {
            qCWarning(lcBridge).noquote() << path_ << "connection of another user refused";
            ::close(fd);
            continue;
        }
        const auto waiting = std::count_if(connections_.begin(), connections_.end(),
                                           [](const auto& c) { return c && c->awaitsHello(); });
        if (waiting >= kMaxConnectionsWithoutHello) {
            qCWarning(lcBridge).noquote()
                << path_ << "too many connections without HELLO; one refused";
            ::close(fd);
            continue;
        }
        auto* connection = new BridgeConnection(this, fd, nextNumber_++);
        if (connection->isClosed()) {
            delete connection;
            continue;
        }
        connections_.emplace_back(connection);
    }
}

}  // namespace z472::hid
