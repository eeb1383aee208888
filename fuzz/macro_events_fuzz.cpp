// Macro records from outside (macro.zep, .macro files, profiles, the keyboard) shown in the
// macro window and its editors: any 300 bytes must show as at most 125 list entries that
// commit back to exactly their own words, show the same again, survive the editing
// operations, and give every editor and caption without a crash. Bytes after the first 300
// drive the editing operations.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/assignment_editors.h"
#include "core/key_names.h"
#include "core/macro_editor.h"
#include "core/macro_store.h"

using namespace z472;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MacroRecord record;
    std::memcpy(record.bytes.data(), data, std::min(size, MacroRecord::kSize));
    const std::uint8_t* ops = size > MacroRecord::kSize ? data + MacroRecord::kSize : nullptr;
    const std::size_t opCount = ops ? size - MacroRecord::kSize : 0;

    PlatformKeyNameSource fixedNames;
    const KeyCodeNamer namer = [&](int code) { return KeyFromUsage(code, fixedNames).name; };
    const EditorTextLookup text = [](int) { return std::u16string(u"t"); };
    for (int mode = 0; mode <= 4; ++mode) MacroWindowCaption(mode, record, namer, text);
    KeyComboState combo = ShowKeyCombo(record, namer);
    FireState fire = ShowFire(record, namer);
    MacroRecord scratch = record;
    CommitKeyCombo(combo, scratch);
    CommitMouseFire(fire, scratch);
    CommitKeyFire(fire, scratch);

    // Nothing is read or written: the store works in memory.
    MacroStore store("/nonexistent-z472-fuzz/");
    MacroEditor editor(store, namer, [&](int vk, int scan, std::uint32_t flags) {
        return KeyFromHookEvent(vk, scan, flags, fixedNames);
    });
    Check(store.AddMacro(u"F") == 0);
    store.working() = record;
    store.StoreWorkingRecord(0);
    editor.SelectMacro(0);
    const std::vector<std::uint16_t> shown = editor.list().words();
    Check(editor.list().size() <= MacroEventList::kMaxEntries);
    Check(editor.Commit());
    const KeyAction committed = store.slot(0).action();
    Check(committed.wordCount() == shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) Check(committed.word(i) == shown[i]);
    editor.SelectMacro(0);
    Check(editor.list().words() == shown);

    for (std::size_t i = 0; i < opCount; ++i) {
        const std::uint8_t op = ops[i];
        const int index = editor.list().empty() ? -1 : op % editor.list().size();
        switch (op % 7) {
            case 0:
                editor.list().selectOnly(index);
                break;
            case 1:
                editor.list().setSelected(index, true);
                break;
            case 2:
                editor.MoveSelected((op & 0x80) ? 1 : -1);
                break;
            case 3:
                editor.RemoveSelected();
                break;
            case 4:
                if (editor.InsertDelay(op & 0x80) >= 0)
                    editor.CloseDelayEditor(std::u16string(1, char16_t(u'0' + op % 10)), true);
                break;
            case 5:
                editor.CaptureKeyEvent(0, op & 0x7F, (op & 0x80) ? 0x80 : 0, i * 7u, true, false);
                break;
            case 6:
                if (editor.recording())
                    editor.StopRecording();
                else
                    editor.StartRecordAt(op & 0x80);
                break;
        }
        Check(editor.list().size() <= MacroEventList::kMaxEntries);
        Check(editor.list().current() < editor.list().size());
    }
    if (editor.recording()) editor.StopRecording();
    Check(editor.Commit());
    return 0;
}
