// A compositor's event connection read from the event loop: a non-blocking Unix socket with
// a QSocketNotifier, no polling. The owner gets every chunk of bytes and hears once when the
// connection ends (the compositor quit or closed it).
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace z472 {

class CompositorEventStream final : public QObject {
    Q_OBJECT
public:
    using BytesHandler = std::function<void(std::string_view bytes)>;
    using EndHandler = std::function<void(const std::string& why)>;

    CompositorEventStream(BytesHandler onBytes, EndHandler onEnd, QObject* parent = nullptr);
    ~CompositorEventStream() override;

    // Connects to `socketPath` and sends `hello` (may be empty). False with the reason.
    bool Open(const std::string& socketPath, std::string_view hello, std::string* why);
    void Close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void readAvailable();

    BytesHandler onBytes_;
    EndHandler onEnd_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace z472
