/*
 * Converts between the instance requests and their 8-byte wire record, reads the start switches
 * from the arguments, and turns the switches plus whether another instance runs into a start plan.
 * A start runs ParseStartSwitches, PlanStart and RequestOfPlan in that order. A request that comes
 * out of this is encoded by the record constructor and decoded by Parse on the receiving side.
 */
#include "core/instance_request.h"

namespace z472 {

InstanceRequestRecord::InstanceRequestRecord(InstanceRequest request) {
    // The close values are the defaults, so the Close case assigns nothing and CloseAndDelete
    // changes only the code.
    std::uint16_t message = kMsgInstanceClose;
    std::uint16_t code = kInstanceCloseCode;
    switch (request) {
        case InstanceRequest::Show:
            message = kMsgInstanceShow;
            code = kInstanceShowCode;
            break;
        case InstanceRequest::Close:
            break;
        case InstanceRequest::CloseAndDelete:
            code = kInstanceCloseDeleteCode;
            break;
    }
    PutU16(bytes_.data() + kMessageOffset, message);
    PutU16(bytes_.data() + kCodeOffset, code);
    PutU32(bytes_.data() + kMarkerOffset, kInstanceMarker);
}

std::optional<InstanceRequest> InstanceRequestRecord::Parse(ByteSpan bytes) {
    if (bytes.size() != kSize) return std::nullopt;
    if (GetU32(bytes.data() + kMarkerOffset) != kInstanceMarker) return std::nullopt;
    const std::uint16_t message = GetU16(bytes.data() + kMessageOffset);
    const std::uint16_t code = GetU16(bytes.data() + kCodeOffset);
    if (message == kMsgInstanceShow) {
        if (code == kInstanceShowCode) return InstanceRequest::Show;
        // The show and close codes are equal, so the message alone tells Show from Close. A show
        // message carrying the close-and-delete code is rejected here rather than falling through
        // to the close checks.
        return std::nullopt;
    }
    if (message == kMsgInstanceClose) {
        if (code == kInstanceCloseCode) return InstanceRequest::Close;
        if (code == kInstanceCloseDeleteCode) return InstanceRequest::CloseAndDelete;
    }
    return std::nullopt;
}

StartSwitches ParseStartSwitches(const std::vector<std::string>& arguments) {
    StartSwitches switches;
    for (const std::string& argument : arguments) {
        // The tests are separate, so one argument sets at most one flag, and repeating a switch
        // changes nothing.
        if (argument == "Destroy") switches.destroy = true;
        if (argument == "DestroyDelete") switches.destroyDelete = true;
        if (argument == "Hide") switches.hide = true;
        if (argument == "Demo") switches.demo = true;
        if (argument == "Beta") switches.beta = true;
    }
    return switches;
}

StartPlan PlanStart(const StartSwitches& switches, bool anotherInstanceRuns) {
    if (switches.destroy) {
        if (!anotherInstanceRuns) return StartPlan::EndQuietly;
        return switches.destroyDelete ? StartPlan::SendCloseAndDelete : StartPlan::SendClose;
    }
    return anotherInstanceRuns ? StartPlan::SendShow : StartPlan::RunProgram;
}

std::optional<InstanceRequest> RequestOfPlan(StartPlan plan) {
    switch (plan) {
        case StartPlan::SendShow:
            return InstanceRequest::Show;
        case StartPlan::SendClose:
            return InstanceRequest::Close;
        case StartPlan::SendCloseAndDelete:
            return InstanceRequest::CloseAndDelete;
        case StartPlan::RunProgram:
        case StartPlan::EndQuietly:
            break;
    }
    return std::nullopt;
}

}  // namespace z472
