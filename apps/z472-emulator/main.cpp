// z472-emulator: the emulated Z472-PLT keyboard as an out-of-process HID device. It plugs
// into a program listening on a HID bridge socket (brimvale-z472 --hid-bridge PATH, z472ctl
// --hid-bridge PATH) and is driven from stdin, one command per line, so that a user or a
// test can press its keys, change its settings on the keyboard side and unplug it.
// Exit status: 0 done, 1 failure (reason on stderr), 2 usage error.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config_folder.h"
#include "core/utf16.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/keyboard_memory.h"
#include "hid/bridge_client.h"

namespace {

using namespace z472;
using namespace z472::emulator;

// The three statuses the help text lists at its end; ParseCommandLine and main return them.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The 'help' command prints this text only from its "Commands on stdin" heading onward, which it
// finds with strstr, so that heading has to stay worded as it is or the whole text is printed.
constexpr const char* kHelp =
    "Usage: z472-emulator --connect PATH [options]\n"
    "\n"
    "Plugs an emulated Z472-PLT keyboard into the HID bridge socket PATH (a program started\n"
    "with --hid-bridge PATH listens there). The keyboard keeps its memory across runs in\n"
    "the folder emulated/ of the configuration folder.\n"
    "\n"
    "Options:\n"
    "  --connect PATH            the bridge socket to plug into (required)\n"
    "  --firmware-version V      firmware version (bcdDevice), e.g. 0x0099 or 153; default:\n"
    "                            the version kept with the memory, else 0x0005\n"
    "  --product-name TEXT       the USB product string\n"
    "  --config-dir DIR          configuration folder (default: $Z472_CONFIG_DIR, else\n"
    "                            $XDG_CONFIG_HOME/brimvale-z472/); memory in DIR/emulated/\n"
    "  --no-timing               answer at once instead of taking the USB transfer times of a\n"
    "                            full-speed keyboard (the timing model is on by default)\n"
    "  --fault COMMAND:KIND[:once]\n"
    "                            misbehave on a command, every time or only once. COMMAND is\n"
    "                            a code (0x05) or report-settings, begin-write, read-memory,\n"
    "                            write-action, write-setting, end-write, begin-preview,\n"
    "                            end-preview, resync, reset-profile; KIND is no-ack (carried\n"
    "                            out, never acknowledged), wrong-echo, truncated,\n"
    "                            wrong-report-id or corrupt (reply data inverted). Repeatable.\n"
    "  --delay MS                delay every report the keyboard sends by MS milliseconds\n"
    "  --unplug-after N          unplug after N transfers\n"
    "  --wrong-sums BLOCKS       make stored block sums wrong at start: a comma list of\n"
    "                            settings, matrix, key0, key1, key2, key3, or all\n"
    "  --isp-fault STEP:KIND[:once][:N]\n"
    "                            misbehave while being flashed. STEP is unlock, enter, erase,\n"
    "                            write, verify or restart; KIND is lost-reply, wrong-sum,\n"
    "                            verify-mismatch (erase, write, verify), unplug or delay (not\n"
    "                            unlock; the reply or the restart comes 2 s late); N is the\n"
    "                            packet of the step it starts at (default 0); without 'once'\n"
    "                            the fault lasts for every later packet of the step. Repeatable.\n"
    "  --trace                   print every report exchanged, as it happens, on stdout\n"
    "                            (\"OUT 08 02 ...\", \"IN ...\", \"GET ...\", \"SET ...\")\n"
    "  --help                    this text\n"
    "  --version                 the emulator's version\n"
    "\n"
    "Commands on stdin, one per line:\n"
    "  press N                   press programmable key N (0..3): its launch and text\n"
    "                            actions ask the computer to act (report 0x11)\n"
    "  fn-brightness-up          Fn brightness keys: the setting changes on the keyboard,\n"
    "  fn-brightness-down        which tells the computer (reports 0x01 and 0x72)\n"
    "  setting INDEX VALUE       change settings byte INDEX (0..21) on the keyboard side\n"
    "  state-light NAME on|off   numlock, capslock, scrolllock, winlock or backlight\n"
    "  isp-fault STEP:KIND[:once][:N]  add a flashing fault (as --isp-fault)\n"
    "  isp-clear                 remove every fault\n"
    "  delay MS                  from now on delay every report the keyboard sends by MS ms\n"
    "  unplug                    pull the keyboard out (it stays ready for 'plug')\n"
    "  plug                      plug it in again\n"
    "  quit                      unplug and end\n"
    "  help                      list the commands\n"
    "\n"
    "The emulator ends when the program closes the connection, or at the end of stdin while\n"
    "unplugged. Exit status: 0 done, 1 failure, 2 usage error.\n";

// Flushes after every line, so a test or program reading the emulator through a pipe sees each
// answer as soon as it is written, not when the buffer fills.
void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Complain(const std::string& message) {
    std::fputs(("z472-emulator: " + message + "\n").c_str(), stderr);
}

// Base 0 lets strtol take decimal, 0x hexadecimal and leading-zero octal, so "0x0099" and "153"
// are the same value and "010" is 8. Empty text, trailing characters ("12ms"), overflow (errno
// set) and values outside low..high all give nullopt. errno is cleared first because strtol only
// sets it on error.
std::optional<long> ParseNumber(const std::string& text, long low, long high) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

// Empty parts are kept: "a::b" gives {"a", "", "b"}, a trailing separator gives an empty last part
// and empty text gives {""}, so callers see and refuse them.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Runs of blanks collapse and no empty word is produced. CR counts as a blank so lines ending in
// CRLF work, and a blank line gives an empty vector, which run ignores.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// COMMAND is looked up as a name first, then as a number 0..255; "0x05:truncated:once" gives
// command 5, Truncated, Once. On false, fault may already be partly filled.
bool ParseFault(const std::string& text, CommandFault& fault) {
    static const std::map<std::string, std::uint8_t> commands = {
        {"report-settings", kCmdReportSettings},
        {"begin-write", kCmdBeginWrite},
        {"read-memory", kCmdReadMemory},
        {"write-action", kCmdWriteActionMemory},
        {"write-setting", kCmdWriteSettingMemory},
        {"end-write", kCmdEndWrite},
        {"begin-preview", kCmdBeginPreview},
        {"end-preview", kCmdEndPreview},
        {"resync", kCmdResync},
        {"reset-profile", kCmdResetProfile},
    };
    static const std::map<std::string, ReplyFault> kinds = {
        {"no-ack", ReplyFault::NoAcknowledgement}, {"wrong-echo", ReplyFault::WrongEcho},
        {"truncated", ReplyFault::Truncated},      {"wrong-report-id", ReplyFault::WrongReportId},
        {"corrupt", ReplyFault::CorruptData},
    };
    const auto parts = Split(text, ':');
    // "begin-write" alone, or with four parts, is refused.
    if (parts.size() < 2 || parts.size() > 3) return false;
    if (const auto named = commands.find(parts[0]); named != commands.end()) {
        fault.command = named->second;
    } else if (const auto code = ParseNumber(parts[0], 0, 255)) {
        fault.command = static_cast<std::uint8_t>(*code);
    } else {
        return false;
    }
    const auto kind = kinds.find(parts[1]);
    if (kind == kinds.end()) return false;
    fault.kind = kind->second;
    // Without a third part the fault hits every matching command.
    fault.repeat = FaultRepeat::Always;
    if (parts.size() == 3) {
        if (parts[2] != "once") return false;
        fault.repeat = FaultRepeat::Once;
    }
    return true;
}

// "key2" becomes kBlockAction0 << 2, so the four key blocks must be consecutive bits starting at
// kBlockAction0. A name given twice only sets its bit again. One unknown name (or an empty list,
// which Split turns into {""}) refuses the whole list, with blocks possibly partly set.
bool ParseBlocks(const std::string& text, std::uint32_t& blocks) {
    blocks = 0;
    for (const std::string& name : Split(text, ',')) {
        if (name == "settings")
            blocks |= kBlockSettings;
        else if (name == "matrix")
            blocks |= kBlockMatrix;
        else if (name == "all")
            blocks |= kAllBlocks;
        else if (name.size() == 4 && name.compare(0, 3, "key") == 0 && name[3] >= '0' &&
                 name[3] <= '3')
            blocks |= kBlockAction0 << (name[3] - '0');
        else
            return false;
    }
    // A list that set no bit at all also counts as bad.
    return blocks != 0;
}

// What the command line yields; configDir is handed to ResolveConfigFolder as given, empty or not.
struct Settings {
    QString connectPath;
    std::string configDir;
    bool trace = false;
    EmulatorOptions emulator;
};

// Parses the command line; returns -1 when it is good, else the exit status.
int ParseCommandLine(int argc, char** argv, Settings& settings) {
    // Options are applied in the order given, so the last --delay or --firmware-version wins,
    // while --fault and --isp-fault add to their lists. --no-timing swaps in a default-constructed
    // UsbTiming.
    settings.emulator.timing = UsbTiming::FullSpeed();
    auto usage = [](const std::string& message) {
        Complain(message + " (see --help)");
        return kExitUsage;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (option == "--version") {
            std::printf("z472-emulator %s\n", Z472_VERSION);
            return kExitOk;
        }
        if (option == "--no-timing") {
            settings.emulator.timing = UsbTiming{};
            continue;
        }
        if (option == "--trace") {
            settings.trace = true;
            continue;
        }
        // Checked before a value is taken, so an unknown option is reported as unknown instead of
        // consuming the next word.
        static const char* const withValue[] = {
            "--connect", "--firmware-version", "--product-name", "--config-dir", "--fault",
            "--delay",   "--unplug-after",     "--wrong-sums",   "--isp-fault"};
        if (std::find_if(std::begin(withValue), std::end(withValue),
                         [&](const char* known) { return option == known; }) == std::end(withValue))
            return usage("unknown option " + option);
        if (i + 1 >= argc) return usage(option + " needs a value");
        // The value is taken whatever it looks like, so "--product-name --trace" sets the product
        // name to "--trace".
        const std::string value = argv[++i];
        if (option == "--connect") {
            // Converted from the locale's 8-bit encoding, as for a file-system path.
            settings.connectPath = QString::fromLocal8Bit(value.c_str());
        } else if (option == "--firmware-version") {
            const auto v = ParseNumber(value, 0, 0xFFFF);
            if (!v) return usage("bad firmware version " + value + " (0..0xFFFF)");
            settings.emulator.version = static_cast<std::uint16_t>(*v);
        } else if (option == "--product-name") {
            // The product name is kept as UTF-16, the form USB string descriptors use.
            settings.emulator.productName = Utf8ToUtf16(value);
        } else if (option == "--config-dir") {
            settings.configDir = value;
        } else if (option == "--fault") {
            CommandFault fault;
            if (!ParseFault(value, fault)) return usage("bad fault " + value);
            settings.emulator.faults.commandFaults.push_back(fault);
        } else if (option == "--delay") {
            const auto v = ParseNumber(value, 0, 60000);
            if (!v) return usage("bad delay " + value + " (0..60000 ms)");
            settings.emulator.faults.ackDelayMs = static_cast<int>(*v);
        } else if (option == "--unplug-after") {
            // At least one transfer; 0 is refused.
            const auto v = ParseNumber(value, 1, 1000000000);
            if (!v) return usage("bad transfer count " + value);
            settings.emulator.faults.unplugAfterTransfers = static_cast<int>(*v);
        } else if (option == "--isp-fault") {
            const auto fault = ParseIspFault(value);
            if (!fault) return usage("bad flashing fault " + value);
            settings.emulator.ispFaults.push_back(*fault);
        } else if (option == "--wrong-sums") {
            if (!ParseBlocks(value, settings.emulator.faults.wrongSumBlocks))
                return usage("bad block list " + value);
        }
    }
    // Checked after the loop, so --connect may appear anywhere, and --help or --version still end
    // the parse without it.
    if (settings.connectPath.isEmpty()) return usage("--connect PATH is required");
    // -1 is never an exit status, so main can tell "carry on" from "end with this status" by the
    // sign alone.
    return -1;
}

// SIGINT and SIGTERM end the emulator through the event loop, so its memory is saved.
int gSignalPipe[2] = {-1, -1};

// Only write(), which may be called from a signal handler; the notifier on the other end of the
// pair ends the event loop. A failed write is ignored: if bytes are already waiting, the loop is
// woken anyway.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &byte, 1);
}

// Couples the emulated keyboard to one bridge connection and to the stdin commands.
// unplugRequested_ marks a disconnect the emulator chose itself (unplug command, unplug fault,
// restart) so onDisconnected keeps the process alive. restarting_ covers a restart's down time,
// and stdinEnded_ makes the next unplug the end.
class EmulatorApp {
public:
    EmulatorApp(QCoreApplication& app, const Settings& settings)
        : app_(app), path_(settings.connectPath), emulator_(settings.emulator) {
        // Only with --trace; each exchange is printed through Say as it happens.
        if (settings.trace)
            QObject::connect(&emulator_, &KeyboardEmulator::exchangeRecorded, &app_,
                             [](const Exchange& e) { Say(ExchangeLog::Describe(e)); });
        // The unplug fault: the keyboard goes away and waits for 'plug'.
        QObject::connect(&emulator_, &KeyboardEmulator::unplugRequested, &app_, [this] {
            // A request while already unplugged leaves the flag alone, so a later disconnect by
            // the program is not mistaken for a requested one.
            if (!client_ || !client_->isConnected()) return;
            unplugRequested_ = true;
            client_->disconnectFromBridge();
        });
        // The restart after flashing: off the bus, and plugged in again with the new firmware.
        QObject::connect(&emulator_, &KeyboardEmulator::reenumerateRequested, &app_,
                         [this](int downMs) {
                             // Set before disconnecting so that neither onDisconnected nor the
                             // end-of-stdin check ends the process while the keyboard is off the
                             // bus.
                             restarting_ = true;
                             if (client_ && client_->isConnected()) {
                                 unplugRequested_ = true;
                                 client_->disconnectFromBridge();
                             }
                             Say("restarting");
                             QTimer::singleShot(downMs, &app_, [this] {
                                 restarting_ = false;
                                 QString why;
                                 // A failed return is only reported; the process keeps running and
                                 // can be plugged in by hand with 'plug'.
                                 if (!plug(&why)) Say("error: not back: " + why.toStdString());
                             });
                         });
    }
    ~EmulatorApp() {
        // The emulator announces its end; nobody is left to hear it.
        QObject::disconnect(&emulator_, nullptr, &app_, nullptr);
        // The client is built on emulator_, so it is released before the emulator it drives.
        client_.reset();
    }

    // Each call builds a fresh BridgeClient, dropping the old one; why may be null. Fails while
    // connected, or when connectTo fails, with the reason in why.
    bool plug(QString* why) {
        if (client_ && client_->isConnected()) {
            if (why) *why = "already plugged in";
            return false;
        }
        // After an unplug the emulator stays marked unplugged until it is plugged back in, which
        // must happen before a new client uses it.
        if (emulator_.isUnplugged()) emulator_.plugBackIn();
        client_ = std::make_unique<hid::BridgeClient>(emulator_);
        // Connected before connectTo, so a disconnect during or right after connecting still
        // reaches onDisconnected.
        QObject::connect(client_.get(), &hid::BridgeClient::disconnected, &app_,
                         [this](const QString& reason) { onDisconnected(reason); });
        if (!client_->connectTo(path_, why)) return false;
        Say("plugged in: " + path_.toStdString());
        return true;
    }

    // main calls this only after the first plug succeeded, so commands are read only once the
    // keyboard is in.
    void watchStdin() {
        // Read once per notification (it does not block then), without switching stdin to
        // non-blocking mode: a terminal's mode is shared with the shell that started us.
        stdin_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdin_.get(), &QSocketNotifier::activated, &app_, [this] { readStdin(); });
    }

private:
    // exit() only makes exec return later, so the flag reset and the check below still run.
    void onDisconnected(const QString& reason) {
        Say("unplugged: " + reason.toStdString());
        // The program went away (or broke the protocol): nothing is left to emulate for.
        if (!unplugRequested_) app_.exit(kExitOk);
        unplugRequested_ = false;
        // A restart comes back by itself; any other unplug with stdin at its end is the end.
        if (stdinEnded_ && !restarting_) app_.exit(kExitOk);
    }

    // Exactly one read per notification. End of file (0) or an error other than EINTR disables the
    // notifier, because a stream at its end keeps reporting itself readable.
    void readStdin() {
        char buffer[4096];
        ssize_t n;
        do {
            n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            // When more than 64 KiB arrive with no newline they are dropped; the rest of that line
            // up to its newline is then run as a line of its own.
            pending_.append(buffer, static_cast<std::size_t>(n));
            // One line may not grow without bound.
            if (pending_.size() > 64 * 1024 && pending_.find('\n') == std::string::npos)
                pending_.clear();
        } else {
            stdin_->setEnabled(false);
            stdinEnded_ = true;
        }
        std::size_t end;
        // Every complete line runs in order; a trailing partial line stays in pending_ until its
        // newline arrives or stdin ends.
        while ((end = pending_.find('\n')) != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            run(Words(line));
        }
        if (stdinEnded_) {
            // A last line without a newline still runs.
            if (!pending_.empty()) run(Words(pending_));
            pending_.clear();
            // At end of stdin the process ends only while unplugged and not restarting; while
            // plugged in it keeps serving, and the program's disconnect then ends it through
            // onDisconnected.
            if ((!client_ || !client_->isConnected()) && !restarting_) app_.exit(kExitOk);
        }
    }

    // Dispatches on the first word. A wrong form answers "error: usage: ..." on stdout, where a
    // driver reads the answers, and changes nothing; extra words also make a form wrong.
    void run(const std::vector<std::string>& words) {
        if (words.empty()) return;
        const std::string& verb = words[0];
        auto wrong = [&](const std::string& form) { Say("error: usage: " + form); };
        if (verb == "press") {
            const auto key = words.size() == 2 ? ParseNumber(words[1], 0, 3) : std::nullopt;
            if (!key) return wrong("press N (N = 0..3)");
            // sent is the count of reports the keyboard sent to the computer for this key.
            const int sent = emulator_.pressProgrammableKey(static_cast<int>(*key));
            Say("pressed key " + std::to_string(*key) + ": " + std::to_string(sent) +
                " report(s) to the computer");
        } else if (verb == "fn-brightness-up" || verb == "fn-brightness-down") {
            if (verb == "fn-brightness-up")
                emulator_.pressFnBrightnessUp();
            else
                emulator_.pressFnBrightnessDown();
            Say("ok " + verb);
        } else if (verb == "setting") {
            // The highest index follows kSettingsDataBytes, so the accepted range tracks the
            // settings size.
            constexpr long kLastIndex = static_cast<long>(kSettingsDataBytes) - 1;
            const auto index =
                words.size() == 3 ? ParseNumber(words[1], 0, kLastIndex) : std::nullopt;
            const auto value = words.size() == 3 ? ParseNumber(words[2], 0, 255) : std::nullopt;
            if (!index || !value)
                return wrong("setting INDEX VALUE (INDEX 0.." + std::to_string(kLastIndex) +
                             ", VALUE 0..255)");
            emulator_.changeSettingOnKeyboard(static_cast<std::size_t>(*index),
                                              static_cast<std::uint8_t>(*value));
            // Echoes the words as typed, so "setting 0x03 10" answers with "0x03", not 3.
            Say("ok setting " + words[1] + " = " + words[2]);
        } else if (verb == "state-light") {
            static const std::map<std::string, StateLight> lights = {
                {"numlock", StateLight::NumLock},       {"capslock", StateLight::CapsLock},
                {"scrolllock", StateLight::ScrollLock}, {"winlock", StateLight::WindowsLock},
                {"backlight", StateLight::Backlight},
            };
            // words[2] is read only when the lookup succeeded, which needs three words, so the ||
            // below never indexes past the end.
            const auto light = words.size() == 3 ? lights.find(words[1]) : lights.end();
            if (light == lights.end() || (words[2] != "on" && words[2] != "off"))
                return wrong("state-light numlock|capslock|scrolllock|winlock|backlight on|off");
            emulator_.setStateLight(light->second, words[2] == "on");
            Say("ok " + words[1] + " " + words[2]);
        } else if (verb == "delay") {
            const auto ms = words.size() == 2 ? ParseNumber(words[1], 0, 60000) : std::nullopt;
            if (!ms) return wrong("delay MS (0..60000)");
            // The same field --delay sets; it applies to every report sent from now on.
            emulator_.faults().ackDelayMs = static_cast<int>(*ms);
            Say("ok delay " + words[1]);
        } else if (verb == "isp-fault") {
            const auto fault = words.size() == 2 ? ParseIspFault(words[1]) : std::nullopt;
            if (!fault) return wrong("isp-fault STEP:KIND[:once][:N]");
            emulator_.isp().addFault(*fault);
            Say("ok isp-fault " + words[1]);
        } else if (verb == "isp-clear") {
            emulator_.clearFaults();
            Say("ok isp-clear");
        } else if (verb == "unplug") {
            // The flag goes up before the disconnect so onDisconnected keeps the process running
            // and the keyboard waits for 'plug'.
            if (!client_ || !client_->isConnected()) return Say("error: not plugged in");
            unplugRequested_ = true;
            client_->disconnectFromBridge();
        } else if (verb == "plug") {
            QString why;
            if (!plug(&why)) Say("error: " + why.toStdString());
        } else if (verb == "quit") {
            // Only ends the loop; the memory is saved and the keyboard unplugged when EmulatorApp
            // leaves its scope in main.
            app_.exit(kExitOk);
        } else if (verb == "help") {
            // The stdin part of the help, or all of it should its heading ever change.
            const char* commands = std::strstr(kHelp, "Commands on stdin");
            // fputs does not flush, so the flush keeps this output in step with the Say answers.
            std::fputs(commands ? commands : kHelp, stdout);
            std::fflush(stdout);
        } else {
            Say("error: unknown command " + verb + " (try help)");
        }
    }

    // client_ is declared after emulator_, which it is built on; pending_ holds bytes read from
    // stdin whose line has not ended yet.
    QCoreApplication& app_;
    QString path_;
    KeyboardEmulator emulator_;
    std::unique_ptr<hid::BridgeClient> client_;
    std::unique_ptr<QSocketNotifier> stdin_;
    std::string pending_;
    bool stdinEnded_ = false;
    bool unplugRequested_ = false;
    bool restarting_ = false;
};

}  // namespace

// Qt is started only once the command line and the configuration folder are good; the emulator's
// memory lives in emulated/ below that folder.
int main(int argc, char** argv) {
    Settings settings;
    // Zero or more means end now: 0 after --help or --version, 2 for a usage error.
    if (const int status = ParseCommandLine(argc, argv, settings); status >= 0) return status;

    const std::string configFolder = ResolveConfigFolder(settings.configDir);
    std::string why;
    if (!EnsureConfigFolder(configFolder, &why)) {
        Complain(why);
        return kExitFailure;
    }
    settings.emulator.memoryFolder = configFolder + "emulated/";

    QCoreApplication app(argc, argv);
    // A socket pair serves as the signal pipe, closed on exec. If it cannot be made, no handlers
    // are installed, and SIGINT or SIGTERM keep their default action, ending the process without
    // saving the memory.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app,
                         [&app] { app.exit(kExitOk); });
        // sa_flags stays zero, so no SA_RESTART: an interrupted read returns EINTR, which
        // readStdin retries.
        struct sigaction action {};
        action.sa_handler = OnSignal;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    // Set inside the block so EmulatorApp is destroyed, saving and unplugging, before main returns
    // the status.
    int status;
    {
        EmulatorApp emulator(app, settings);
        QString reason;
        // A failed first plug ends with status 1; the early return still runs the destructor.
        if (!emulator.plug(&reason)) {
            Complain(reason.toStdString());
            return kExitFailure;
        }
        emulator.watchStdin();
        status = app.exec();
    }  // the emulator saves its memory and unplugs here
    return status;
}
