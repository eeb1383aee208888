// A program that uses the single-instance service the way the shell does, for the tests:
//   instance_tool --folder F [--close-wait-ms N] [--kill-grace-ms N] [--idle-ms N]
//                 [--ignore-close] [--ignore-term] [SWITCHES...]
// It prints one line per event on standard output:
//   "first PID"             it became the running instance (it then waits for requests)
//   "unguarded REASON"      the guard cannot work here; it runs anyway
//   "show", "close", "close-delete"   a request arrived (a close ends it unless
//                                     --ignore-close)
//   "plan P forwarded F"    what a start that is not the program did (then it ends)
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "core/instance_request.h"
#include "platform/single_instance.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

const char* PlanName(z472::StartPlan plan) {
    switch (plan) {
        case z472::StartPlan::RunProgram:
            return "RunProgram";
        case z472::StartPlan::EndQuietly:
            return "EndQuietly";
        case z472::StartPlan::SendShow:
            return "SendShow";
        case z472::StartPlan::SendClose:
            return "SendClose";
        case z472::StartPlan::SendCloseAndDelete:
            return "SendCloseAndDelete";
    }
    return "?";
}

const char* ForwardedName(z472::SingleInstance::Forwarded forwarded) {
    using F = z472::SingleInstance::Forwarded;
    switch (forwarded) {
        case F::NoInstance:
            return "NoInstance";
        case F::Delivered:
            return "Delivered";
        case F::InstanceEnded:
            return "InstanceEnded";
        case F::InstanceTerminated:
            return "InstanceTerminated";
        case F::InstanceStillRuns:
            return "InstanceStillRuns";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string folder;
    z472::SingleInstanceTiming timing;
    bool ignoreClose = false;
    std::vector<std::string> words;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--folder" && hasValue) {
            folder = arguments[++i].toStdString();
        } else if (a == "--close-wait-ms" && hasValue) {
            timing.closeWaitMs = arguments[++i].toInt();
        } else if (a == "--kill-grace-ms" && hasValue) {
            timing.killGraceMs = arguments[++i].toInt();
        } else if (a == "--idle-ms" && hasValue) {
            timing.requestIdleMs = arguments[++i].toInt();
        } else if (a == "--ignore-close") {
            ignoreClose = true;
        } else if (a == "--ignore-term") {
            ::signal(SIGTERM, SIG_IGN);
        } else {
            words.push_back(a.toStdString());
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "instance_tool: --folder is required\n");
        return 2;
    }

    z472::SingleInstance instance(folder, timing);
    QObject::connect(&instance, &z472::SingleInstance::showRequested, [] { Say("show"); });
    QObject::connect(&instance, &z472::SingleInstance::closeRequested,
                     [ignoreClose](bool deleteUserData) {
                         Say(deleteUserData ? "close-delete" : "close");
                         if (!ignoreClose) QCoreApplication::quit();
                     });
    const auto result = instance.handleStart(z472::ParseStartSwitches(words));
    if (result.plan != z472::StartPlan::RunProgram) {
        Say(std::string("plan ") + PlanName(result.plan) + " forwarded " +
            ForwardedName(result.forwarded));
        return 0;
    }
    if (result.role != z472::SingleInstance::Role::First)
        Say("unguarded " + result.why);
    else
        Say("first " + std::to_string(::getpid()) + (instance.listening() ? "" : " deaf"));
    return app.exec();
}
