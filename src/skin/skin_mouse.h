// The mouse handling of a skin. The skin's image control hands every press, move and
// release over it to MouseUpdate, which decides which button is hovered, pressed or
// clicked, calls the form's click handler once per completed click, shows balloon hints,
// sets the cursor, moves a borderless form dragged by its background (or draws a
// selection band over it), and starts a 100 ms hover watch that notices when the pointer
// has left the window without a further mouse event.
//
// Per part of a button (ButtonPart):
//   idle --pointer enters (active window, visible, enabled or truncated)--> hovered
//   hovered --left button down inside, enabled, not blocked as a once-button--> pressed+captured
//   pressed+captured --pointer leaves, button held--> captured only
//   captured only --pointer re-enters, button held--> pressed+captured
//   pressed+captured --released inside--> hovered+click pending --dispatch--> hovered
//   captured only --released outside, or window inactive--> idle
// At skin level: idle, one captured button (only it is tracked until its main part
// releases), or Dragging (window move or selection band) until the left button is
// released or the window becomes inactive.
#pragma once

#include <string_view>

#include "skin/skin.h"

namespace z472 {

// Routes the image control's mouse events to MouseUpdate and the hover watch's ticks to
// the skin. CreateSkin calls it once.
void AttachMouseHandling(TSkin* skin);

// One mouse event: x, y in picture coordinates; leftDown = the primary button is held;
// active = the form is the active window. Click handlers run inside this call, may open
// modal windows and may call any operation of the skin, including freeing it.
void MouseUpdate(TSkin* skin, int x, int y, bool leftDown, bool active);

// Tracks all parts of one button against a point; sets and returns b->Changed.
bool TrackMouse(TSkin* skin, TSkinButton* b, int x, int y, bool leftDown, bool active);

// Calls the skin's click handler with the named button exactly as a real click does (the
// click-handler count raised), without changing any state and without looking at Enabled
// or Visible.
void ClickButton(TSkin* skin, std::string_view name);

// A mouse update at (0, 0) with the left button up and the window inactive: clears every
// hover and press state.
void ResetHover(TSkin* skin);

// Whether a selection band reaches the middle of a button's rectangle on both axes.
bool SelectionBandCovers(const SkinRect& band, const SkinRect& r);

}  // namespace z472
