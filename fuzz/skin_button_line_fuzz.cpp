// The scanner of skin button lines and of the TransparentColor triple on arbitrary text.
// The first six bytes choose the picture size and the file offsets, the rest is the value.
// Every button it accepts must lie inside its picture with its text rectangle inside the
// button, and writing the button back as a plain line must give the same button.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/skin_button_line.h"

namespace {

bool Inside(const z472::SkinRect& inner, const z472::SkinRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.left <= inner.right && inner.top <= inner.bottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const int width = 1 + (data[0] | ((data[1] & 0x0F) << 8));   // 1..4096
    const int height = 1 + (data[2] | ((data[3] & 0x0F) << 8));  // 1..4096
    const int offsetX = static_cast<std::int8_t>(data[4]) * 64;
    const int offsetY = static_cast<std::int8_t>(data[5]) * 64;
    const std::string_view value(reinterpret_cast<const char*>(data + 6), size - 6);

    const z472::SkinButtonFields fields = z472::ScanSkinButtonFields(value);
    if (fields.scanned < 0 || fields.scanned > 10) std::abort();

    const auto button = z472::ParseSkinButtonLine(value, offsetX, offsetY, width, height);
    if (button) {
        const z472::SkinRect picture{0, 0, width - 1, height - 1};
        if (button->rect.isEmpty() || !Inside(button->rect, picture)) std::abort();
        if (!Inside(button->textRect, button->rect)) std::abort();
        if (button->name.empty() || button->name.size() > z472::SkinButtonFields::kMaxTextChars ||
            button->name.find(',') != std::string::npos ||
            button->name.find('\0') != std::string::npos)
            std::abort();
        if (button->once != (fields.flags.find("ONCE,") != std::string::npos)) std::abort();
        // The same button written as a plain line, without offsets.
        const z472::SkinRect& r = button->rect;
        const std::string line = button->name + (button->once ? ",ONCE," : ",,") +
                                 std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                 std::to_string(r.width()) + "," + std::to_string(r.height());
        const auto again = z472::ParseSkinButtonLine(line, 0, 0, width, height);
        if (!again || again->name != button->name || again->rect != r ||
            again->once != button->once || again->textRect != r || again->skewLeft != 0 ||
            again->skewRight != 0)
            std::abort();
    }

    const auto colour = z472::ParseSkinColourTriple(value);
    if (colour && *colour > 0xFFFFFFu) std::abort();
    return 0;
}
