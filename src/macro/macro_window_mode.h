// One mode of the macro window (key combination, mouse-button fire, key fire, macro manager,
// macro selection): what differs between the modes, behind one small interface. The window
// (TFormSetup, form_setup.h) does what all modes share: it opens, creates and places the
// skin, hides every edit and list, runs modally, answers Ok / Cancel / Exit and ends the
// keyboard hook on every way out. A mode lays its own controls on its skin elements, shows
// the working record, handles the clicks on its other elements and writes the record on OK.
#pragma once

#include <cstdint>
#include <string>

namespace z472 {
struct TSkin;
struct TSkinButton;
}  // namespace z472

namespace z472::macro {

class MacroWindowMode {
public:
    virtual ~MacroWindowMode() = default;

    // Before the skin is created: builds the mode's popup list (the mouse buttons, the
    // macro names). False: the window does not open (result 2, nothing shown).
    virtual bool Prepare() { return true; }
    // The skin is created and placed, every edit and list of the window hidden: lays the
    // mode's controls on their elements (TFormSetup::PlaceOnElement: a control whose element
    // the skin lacks stays hidden), makes the toggles, sets the captions.
    virtual void Layout(TSkin* skin) = 0;
    // Shows the working record (TFormSetup::Working()). False: the window closes at once
    // with 2 before it is shown (the macro selection with an empty store).
    virtual bool Show() = 0;
    // Whether the keyboard hook runs for as long as the window is open (the single-key edit
    // takes its keys from it).
    virtual bool WantsKeyboardHook() const { return false; }
    // Whether a key the keyboard hook catches now goes to the mode's single-key edit (it is
    // shown and has the window's focus); HookKey then gets the key's name and press word.
    virtual bool TakesHookKey() const { return false; }
    virtual void HookKey(const std::u16string& /*name*/, std::uint16_t /*word*/) {}
    // A click on an element of the skin other than Ok, Cancel and Exit.
    virtual void Click(TSkinButton* button) = 0;
    // Ok: writes what the window shows into the working record. True: the window returns 1
    // and the caller's record takes the working record; false: it returns 2.
    virtual bool Commit() = 0;
    // The window is ending, whichever way (Ok, Cancel, Exit, the window manager's close, the
    // program ending): stop what the mode runs (a recording, an open editor).
    virtual void Closing() {}
    // The skin is about to be freed: forget pointers into it.
    virtual void SkinFreed() {}
};

}  // namespace z472::macro
