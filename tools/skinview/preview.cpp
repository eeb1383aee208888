/*
 * Turns the button steps of a recipe into live skin controls, and formats a clicked button's state
 * for the log. ApplyPreview walks the steps in order and gives each named button its kind through
 * the skin setters. Buttons that carry text are captioned through Caption, which takes its
 * alignment from AlignOf. Tab and radio steps share a running group number. ButtonValue reads only
 * the button's own fields.
 */
#include "preview.h"

#include <vector>

#include "skin/skin_setters.h"
#include "skin/skin_value.h"

namespace z472::skinview {
namespace {

using skinbuild::PaintStep;
using skinbuild::PaintVerb;

// Point size of a caption when its step gives no "size" option.
constexpr int kItemTextSize = 9;

// Any "align" value other than "left" or "right" gives 0, so a misspelt value does not fall back
// to def.
int AlignOf(const PaintStep& step, int def) {
    const std::string* align = step.option("align");
    if (!align) return def;
    return *align == "left" ? -1 : *align == "right" ? 1 : 0;
}

// The caption of the i-th button of a step, in the four item colours (labels: their own
// colour, when given, in every look).
void Caption(TSkin* skin, const PaintStep& step, std::size_t i, int align) {
    const std::string text = step.listItem("text", i);
    // A step without a "text" option leaves the button's caption untouched.
    if (!step.option("text")) return;
    std::array<SkinColour, 4> colours = kItemColours;
    // Only labels take a recipe colour; a button or tab with "colour" keeps the four item colours.
    // A label item without its own colour gets 0xC0C0C0 in every look.
    if (step.option("colour") && step.verb == PaintVerb::Label) {
        const SkinColour c = step.colourItem("colour", i, 0xC0C0C0);
        colours = {c, c, c, c};
    }
    const int size = step.intOption("size", kItemTextSize);
    const std::uint8_t style = step.flag("bold") ? fsBold : 0;
    SetLabel4Colours(skin, step.args[i], QString::fromStdString(text), AlignOf(step, align), size,
                     colours, style, /*disabled=*/false, step.flag("wrap"), /*fitHitArea=*/false);
}

}  // namespace

void ApplyPreview(TSkin* skin, const skinbuild::SkinSource& source, const std::string& folder) {
    // The counter rises only after a tab or radio step, so the first such step is group 0 and the
    // next is 1, and each step's buttons toggle only among themselves. Check boxes stay out of any
    // group with -1.
    int group = 0;
    for (const PaintStep& step : source.recipe.steps) {
        if (!skinbuild::TakesButtonNames(step.verb)) continue;
        const std::vector<std::string>& names = step.args;
        // Without "range" the bounds are 0 and 100; without "value" the control starts at the
        // lower bound, so a range of 10 to 50 starts at 10.
        const auto [min, max] = step.rangeOption("range", {0, 100});
        const int value = step.intOption("value", min);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            switch (step.verb) {
                case PaintVerb::Button:
                case PaintVerb::Flat:
                    Caption(skin, step, i, 0);
                    break;
                case PaintVerb::Dropdown:
                    Caption(skin, step, i, -1);
                    break;
                case PaintVerb::Label:
                    Caption(skin, step, i, -1);
                    break;
                case PaintVerb::Tab:
                    MakeToggle(skin, name, group, false);
                    Caption(skin, step, i, 0);
                    break;
                case PaintVerb::Radio:
                    MakeToggle(skin, name, group, false);
                    Caption(skin, step, i, -1);
                    break;
                case PaintVerb::Check:
                    MakeToggle(skin, name, -1, false);
                    Caption(skin, step, i, -1);
                    break;
                case PaintVerb::Number:
                    MakeNumberBox(skin, name, min, max, value, true, QString());
                    SetTextColour(skin, name, kItemColours[0], true);
                    break;
                case PaintVerb::Slider:
                    MakeSlider(skin, name, min, max, value, step.flag("reversed"),
                               !step.flag("nothumb"), step.flag("side"), SkinRect{},
                               step.flag("alwaysfill"));
                    break;
                case PaintVerb::Progress:
                    MakeProgress(skin, name, min, max, value, step.intOption("threshold", 100),
                                 step.flag("percent"), step.flag("reversed"));
                    SetTextColour(skin, name, 0xFFFFFF, true);
                    break;
                case PaintVerb::Swatch:
                    MakeSwatch(skin, name, step.flag("recolour"));
                    // A swatch item with no colour keeps kNoColour, which ButtonValue logs as
                    // colour=none.
                    SetButtonColour(skin, name, step.colourItem("colour", i, kNoColour), 0, true);
                    if (step.flag("rainbow")) SetButtonRainbow(skin, name, true);
                    break;
                case PaintVerb::Key:
                case PaintVerb::LightBar: {
                    // The zone's alpha, 100 when not given, is passed again with its colour.
                    const int alpha = step.intOption("alpha", 100);
                    MakeTintZone(skin, name, alpha);
                    if (step.option("colour"))
                        SetButtonColour(skin, name, step.colourItem("colour", i, 0), alpha, true);
                    break;
                }
                case PaintVerb::Frame:
                    MakeImageFrame(skin, name, "");
                    if (const std::string* show = step.option("show"))
                        ShowFrameImage(skin, name, folder, *show);
                    break;
                default:  // lists: the viewer lays a list box over them
                    break;
            }
            // The "disabled" flag applies to every name of the step.
            if (step.flag("disabled")) SetButtonEnabled(skin, name, false);
        }
        // Only the step's first name is checked, so a group starts with one checked member.
        if (step.flag("checked") && !names.empty()) SetButtonChecked(skin, names.front(), true);
        if (step.verb == PaintVerb::Tab || step.verb == PaintVerb::Radio) ++group;
    }
    // A single repaint once every step has been applied.
    Repaint(skin, "", false);
}

QString ButtonValue(const TSkinButton& b) {
    switch (b.Kind) {
        case bkToggle:
            return QStringLiteral("checked=%1").arg(b.Checked ? 1 : 0);
        case bkNumberBox:
            return QStringLiteral("value=%1").arg(b.NumberValue);
        case bkSlider:
            return QStringLiteral("value=%1").arg(b.SliderValue);
        case bkProgress:
            return QStringLiteral("value=%1").arg(b.ProgressValue);
        case bkSwatch:
        case bkTintZone:
            // Rainbow is tested first, so a rainbow button logs colour=rainbow whatever its stored
            // colour.
            if (b.Rainbow) return QStringLiteral("colour=rainbow");
            if (b.SwatchColour == kNoColour) return QStringLiteral("colour=none");
            // As the recipe writes colours: #RRGGBB.
            return QStringLiteral("colour=") + SkinColourToQColor(b.SwatchColour).name().toUpper();
        default:
            return {};
    }
}

}  // namespace z472::skinview
