// The editing side of the macro window without the window: it shows the working record of
// the macro store as the event list, records into it, edits it (delays, moves, deletes, the
// insert page) and commits every change into the selected store slot. The window draws the
// list, asks the enable states and forwards clicks, key events and the edits' texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/macro_event_list.h"
#include "core/macro_record.h"
#include "core/macro_recorder.h"

namespace z472 {

class MacroStore;

// How delays are recorded (bits 0 and 1 of the record options).
enum class DelayRecording { kOff, kMeasured, kFixed };

// Playback of the macro: offsets 38, 39, 40 of the record, exactly one of them set.
enum class PlaybackMode { kRepeatTimes, kUntilPressed, kWhileHeld };

// Insert page modes, in the order of the insert-mode popup.
enum class InsertMode { kRecordBefore = 0, kRecordAfter = 1, kDelayBefore = 2, kDelayAfter = 3 };

// What the popup menu of the event list shows.
struct EventMenuItems {
    bool record = false;       // Start Record before / after
    bool insertDelay = false;  // insert delay before / after
    bool editDelay = false;
    bool remove = false;
};

// Which event editing buttons are usable.
struct EventButtons {
    bool insertDelay = false;
    bool remove = false;
    bool up = false;
    bool down = false;
    bool insertPage = false;
    bool removeAll = false;
};

class MacroEditor {
public:
    static constexpr int kDefaultInsertedDelayMs = 20;
    static constexpr int kMaxDelayMs = 16383;
    static constexpr int kUnreadableDelayMs = 10;

    using KeyNamer = std::function<std::u16string(int usage)>;
    // Installs (true) or removes the keyboard capture; the window provides it.
    using HookSetter = std::function<void(bool install)>;

    // `keyName` names a key code for the list (default: KeyFromUsage with the installed
    // layout); `recorderLookup` names hook events (default: KeyFromHookEvent).
    explicit MacroEditor(MacroStore& store, KeyNamer keyName = {},
                         MacroRecorder::KeyLookup recorderLookup = {});

    MacroStore& store() { return store_; }
    const MacroEventList& list() const { return list_; }
    MacroEventList& list() { return list_; }
    MacroRecord& working();
    const MacroRecord& working() const;
    bool macroSelected() const;

    void setHookSetter(HookSetter setter) { hookSetter_ = std::move(setter); }
    // Installs or removes the capture; `remember` keeps the wish for when the program comes
    // back to the front. Always forgets the last captured key.
    void SetHookWanted(bool install, bool remember);
    bool hookWanted() const { return hookWanted_; }

    // Fills the event list from the working record: delays ("20 ms", which also switch
    // delay recording on), named keys and consumer keys, mouse buttons; words without a
    // name or meaning are left out. The repeat edit gets the repeat count.
    void ShowWorkingRecord();
    // Selects a macro of the store (-1: none) and shows it.
    void SelectMacro(int index);

    // The repeat edit's text; the commit reads the repeat count from it.
    const std::u16string& repeatText() const { return repeatText_; }
    void setRepeatText(std::u16string text) { repeatText_ = std::move(text); }

    void setDelayRecording(DelayRecording mode);
    DelayRecording delayRecording() const;
    void setRecordAfter(bool after);
    void setPlaybackMode(PlaybackMode mode);
    PlaybackMode playbackMode() const;
    void setFixedDelay(int ms) { working().setFixedDelay(ms); }

    // Writes the list and the playback choice into the working record and the selected
    // slot. False (nothing stored) without a selected macro or with more than 125 entries.
    bool Commit();
    // The commit of OK in the manager: also names every unnamed macro and saves the store,
    // whether or not the commit itself succeeded. Returns the commit's result.
    bool CommitAndSave();

    // Recording. StartRecording is refused (false) without a selected macro; an insert
    // position of -1 starts the whole macro afresh. Stopping commits what was recorded and
    // shows the stored macro again (a recording that caught nothing changes nothing).
    bool recording() const { return recorder_.recording(); }
    bool StartRecording(int insertPosition);
    void StopRecording();
    // A key event of the capture; stops the recording itself at 125 entries.
    CaptureOutcome CaptureKeyEvent(int virtualKey, int scanCode, std::uint32_t hookFlags,
                                   std::uint32_t timeMs, bool windowActive, bool editCapture);

    // The popup menu of the event list and the editing buttons.
    EventMenuItems menuItems() const;
    EventButtons buttons(bool haveInsertSkins) const;
    // The popup items; each ends with the current entry as the only selected one and a
    // commit. Start Record before / after start a recording at the current entry.
    bool StartRecordAt(bool after);
    // Inserts a 20 ms delay at (or after) the current entry and opens the delay editor on
    // it. Returns the new entry's index, -1 when refused.
    int InsertDelay(bool after);
    void RemoveSelected();
    void RemoveAll();  // after the user confirmed
    bool MoveSelected(int direction);

    // The delay editor over entry `index` (a delay). Closing with `accept` reads the typed
    // text (cut at "ms", 10 when not a number, clamped to 1..16383) and commits; without it
    // the entry keeps its value.
    bool OpenDelayEditor(int index);
    int delayEditorIndex() const { return delayEditor_; }
    void CloseDelayEditor(std::u16string_view text, bool accept);

    // The insert page.
    bool insertPageOpen() const { return insertPageOpen_; }
    InsertMode insertMode() const { return insertMode_; }
    void setInsertMode(InsertMode mode) { insertMode_ = mode; }
    bool insertPageRecordMode() const {
        return insertMode_ == InsertMode::kRecordBefore || insertMode_ == InsertMode::kRecordAfter;
    }
    bool inserting() const { return inserting_; }
    // The insert page's own delay choice and fixed delay: they govern the recordings made
    // from the page, so an insertion never changes the options of the macro itself.
    void setInsertDelayRecording(DelayRecording mode);
    DelayRecording insertDelayRecording() const;
    int insertFixedDelay() const { return insertFixedDelay_; }
    void setInsertFixedDelay(int ms) { insertFixedDelay_ = ms; }
    void OpenInsertPage(InsertMode mode);
    // The page's record button: starts (or stops) recording at the current entry, keeping a
    // backup of the macro the first time.
    void InsertPageToggleRecording();
    bool insertPageOkEnabled() const;
    // Ok: keeps what was inserted (in a delay mode, inserts the delay typed on the page).
    void InsertPageOk(int delayMs);
    // Cancel: puts the macro back exactly as it was before the insertion started.
    void InsertPageCancel();

private:
    struct InsertionBackup {
        MacroRecord record;
        MacroListView view;
        int count = 0;
    };
    void closeInsertPage();
    int entryIndexOrZero() const;

    MacroStore& store_;
    KeyNamer keyName_;
    MacroEventList list_;
    MacroRecorder recorder_;
    HookSetter hookSetter_;
    bool hookWanted_ = false;
    std::u16string repeatText_ = u"1";
    int delayEditor_ = -1;
    bool insertPageOpen_ = false;
    InsertMode insertMode_ = InsertMode::kRecordAfter;
    bool inserting_ = false;
    std::optional<InsertionBackup> backup_;
    std::uint8_t insertOptions_ = MacroRecord::kOptRecordDelays;
    int insertFixedDelay_ = 20;
};

}  // namespace z472
