/*
 * Pulls single values out of sway's and Hyprland's JSON answers with Qt's JSON classes. Every
 * public function parses the raw payload through Parse, which gives a null document for bad input.
 * Any lookup of a missing or wrongly typed member then yields an empty value, so a malformed
 * answer falls through to nullopt or false instead of an error. Numbers go through PidOf or IntOf,
 * which turn away non-numbers and out-of-range values.
 */
#include "platform/compositor_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <limits>
#include <vector>

namespace z472 {

namespace {

QJsonDocument Parse(std::string_view payload) {
    // QJsonDocument takes at most 2^27 - 1 bytes... and any bytes at all: a parse error is
    // simply a null document.
    return QJsonDocument::fromJson(
        QByteArray::fromRawData(payload.data(), static_cast<qsizetype>(payload.size())));
}

// A JSON number that is a usable process id.
std::optional<pid_t> PidOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // Only whole numbers from 1 to pid_t's maximum pass. The round trip through pid_t rejects
    // fractions: 12.5 becomes 12, which differs from 12.5. The negated form also rejects NaN,
    // because every comparison with NaN is false.
    if (!(d >= 1 && d <= std::numeric_limits<pid_t>::max()) ||
        d != static_cast<double>(static_cast<pid_t>(d)))
        return std::nullopt;
    return static_cast<pid_t>(d);
}

std::optional<int> IntOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // The range is checked before the cast, since converting an out-of-range double to int is
    // undefined; a fraction such as 2.7 is truncated by the cast to 2.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(d);
}

}  // namespace

std::optional<pid_t> SwayFocusPidFromWindowEvent(std::string_view payload) {
    const QJsonObject event = Parse(payload).object();
    // A document that is not an object gives an empty object, whose missing "change" reads as an
    // empty string and so fails this test.
    if (event.value(QLatin1String("change")).toString() != QLatin1String("focus"))
        return std::nullopt;
    return PidOf(event.value(QLatin1String("container")).toObject().value(QLatin1String("pid")));
}

std::optional<pid_t> SwayFocusedPidFromTree(std::string_view payload) {
    const QJsonDocument tree = Parse(payload);
    if (!tree.isObject()) return std::nullopt;
    // Walked with a list rather than recursion: a hostile or broken tree may nest deeply
    // (Qt's parser already limits nesting; this keeps the walk's own stack flat too).
    std::vector<QJsonObject> pending{tree.object()};
    while (!pending.empty()) {
        const QJsonObject node = std::move(pending.back());
        pending.pop_back();
        if (node.value(QLatin1String("focused")).toBool()) {
            if (auto pid = PidOf(node.value(QLatin1String("pid")))) return pid;
        }
        // Tiled and floating children are both searched.
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(key)).toArray())
                if (child.isObject()) pending.push_back(child.toObject());
        }
    }
    return std::nullopt;
}

bool SwayCommandSucceeded(std::string_view payload, std::string* error) {
    const QJsonDocument document = Parse(payload);
    QJsonArray results;
    // A single object is treated as a one-element list, so both answer shapes go through the same
    // loop; any other document leaves the list empty.
    if (document.isArray())
        results = document.array();
    else if (document.isObject())
        results.append(document.object());
    if (results.isEmpty()) {
        if (error) *error = "no answer sway understood";
        return false;
    }
    for (const QJsonValue result : results) {
        // An entry that is not an object becomes an empty object, whose missing "success" reads as
        // false and fails the whole answer.
        const QJsonObject object = result.toObject();
        if (!object.value(QLatin1String("success")).toBool()) {
            if (error) {
                const QString text = object.value(QLatin1String("error")).toString();
                *error =
                    text.isEmpty() ? std::string("sway refused the command") : text.toStdString();
            }
            return false;
        }
    }
    return true;
}

std::optional<CompositorRepeat> SwayKeyboardRepeat(std::string_view payload) {
    for (const QJsonValue input : Parse(payload).array()) {
        const QJsonObject object = input.toObject();
        if (object.value(QLatin1String("type")).toString() != QLatin1String("keyboard")) continue;
        const auto delay = IntOf(object.value(QLatin1String("repeat_delay")));
        const auto rate = IntOf(object.value(QLatin1String("repeat_rate")));
        // A keyboard that lacks either value is skipped and the next keyboard is tried.
        if (delay && rate) return CompositorRepeat{*delay, *rate};
    }
    return std::nullopt;
}

std::optional<pid_t> HyprlandClientPid(std::string_view payload, const std::string& address) {
    const QString wanted = QString::fromStdString(address);
    for (const QJsonValue client : Parse(payload).array()) {
        const QJsonObject object = client.toObject();
        // Compared without case, so an address in either hex letter case matches; the first match
        // decides, even when its pid is unusable.
        if (object.value(QLatin1String("address"))
                .toString()
                .compare(wanted, Qt::CaseInsensitive) == 0)
            return PidOf(object.value(QLatin1String("pid")));
    }
    return std::nullopt;
}

std::optional<int> HyprlandOptionInt(std::string_view payload) {
    // A missing "int" member or a non-number value gives nullopt.
    return IntOf(Parse(payload).object().value(QLatin1String("int")));
}

}  // namespace z472
