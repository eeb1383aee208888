/*
 * Turns the [PAINT] section of a skin source into checked paint steps, and reads a whole skin
 * source (screen pictures, recipe, button positions) from an ini file. Each [PAINT] value is
 * "verb: items"; the items are split at commas outside double quotes, and each becomes an option
 * (word=value), a flag or a positional argument, as the verb's row in Verbs() and the kOptions
 * table allow. ParsePaintRecipe requires the first step, and only the first, to be window, and its
 * two numbers become the recipe size. ReadSkinSource parses [BUTTONPOS] against that size, so the
 * recipe is read before the buttons. The PaintStep accessors re-parse the stored strings with the
 * same parsers and fall back to defaults.
 */
#include "paint_recipe.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace z472::skinbuild {
namespace {

// How a verb's positional arguments are checked: Numbers must each be an integer within
// +-kMaxPictureSide, Names are button names that ReadSkinSource later looks up in [BUTTONPOS], and
// FileAndNumbers is a relative file name followed by numbers.
enum class ArgKind { Numbers, Names, FileAndNumbers };

// Chooses the check ValidOptionValue applies to an option's value.
enum class OptionType { Int, Range, Colours, Text, Glyph, Align };

// min and max are used only for Int options; their defaults span every int, so "value" takes any
// integer.
struct OptionSpec {
    std::string_view word;
    OptionType type;
    int min = std::numeric_limits<int>::min();
    int max = std::numeric_limits<int>::max();
};

// An option word must appear here and also in the verb's own options list; for example "size=80"
// fails because size is limited to 1..72.
constexpr std::array kOptions = {
    OptionSpec{"radius", OptionType::Int, 0, 200},
    OptionSpec{"title", OptionType::Int, 0, kMaxPictureSide},
    OptionSpec{"text", OptionType::Text},
    OptionSpec{"value", OptionType::Int},
    OptionSpec{"range", OptionType::Range},
    OptionSpec{"threshold", OptionType::Int, 0, 100},
    OptionSpec{"colour", OptionType::Colours},
    OptionSpec{"alpha", OptionType::Int, 0, 255},
    OptionSpec{"legend", OptionType::Text},
    OptionSpec{"show", OptionType::Text},
    OptionSpec{"items", OptionType::Int, 0, 1000},
    OptionSpec{"menu", OptionType::Text},
    OptionSpec{"glyph", OptionType::Glyph},
    OptionSpec{"size", OptionType::Int, 1, 72},
    OptionSpec{"align", OptionType::Align},
};

// minArgs and maxArgs count only positional arguments, left after options and flags are taken out;
// flag words count as flags only when unquoted.
struct VerbSpec {
    PaintVerb verb;
    std::string_view name;
    ArgKind args;
    std::size_t minArgs;
    std::size_t maxArgs;
    std::vector<std::string_view> flags;
    std::vector<std::string_view> options;
};

// Means "no upper bound"; the argument-count error then reads "N or more".
constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

// Built once, on the first call; SpecOf falls back to the front entry, so window must stay first.
const std::vector<VerbSpec>& Verbs() {
    static const std::vector<VerbSpec> verbs = {
        {PaintVerb::Window, "window", ArgKind::Numbers, 2, 2, {"noframe"}, {"radius", "title"}},
        {PaintVerb::Panel, "panel", ArgKind::Numbers, 4, 4, {"raised"}, {"radius"}},
        {PaintVerb::Line, "line", ArgKind::Numbers, 4, 4, {}, {}},
        {PaintVerb::Button,
         "button",
         ArgKind::Names,
         1,
         kAny,
         {"primary", "checked", "disabled"},
         {"text", "glyph"}},
        {PaintVerb::Flat, "flat", ArgKind::Names, 1, kAny, {"disabled"}, {"glyph", "text"}},
        {PaintVerb::Tab, "tab", ArgKind::Names, 1, kAny, {"checked", "disabled"}, {"text"}},
        {PaintVerb::Check, "check", ArgKind::Names, 1, kAny, {"checked", "disabled"}, {"text"}},
        {PaintVerb::Radio, "radio", ArgKind::Names, 1, kAny, {"checked", "disabled"}, {"text"}},
        {PaintVerb::Number, "number", ArgKind::Names, 1, kAny, {"disabled"}, {"value", "range"}},
        {PaintVerb::Slider,
         "slider",
         ArgKind::Names,
         1,
         kAny,
         {"reversed", "side", "alwaysfill", "nothumb", "disabled"},
         {"value", "range"}},
        {PaintVerb::Progress,
         "progress",
         ArgKind::Names,
         1,
         kAny,
         {"reversed", "percent"},
         {"value", "range", "threshold"}},
        {PaintVerb::Swatch,
         "swatch",
         ArgKind::Names,
         1,
         kAny,
         {"rainbow", "recolour", "checked", "disabled"},
         {"colour"}},
        {PaintVerb::Key,
         "key",
         ArgKind::Names,
         1,
         kAny,
         {"checked", "disabled", "joined", "lit"},
         {"legend", "colour", "alpha"}},
        {PaintVerb::LightBar,
         "lightbar",
         ArgKind::Names,
         1,
         kAny,
         {"fixed"},
         {"colour", "alpha", "legend"}},
        {PaintVerb::Frame, "frame", ArgKind::Names, 1, kAny, {}, {"show"}},
        {PaintVerb::List, "list", ArgKind::Names, 1, kAny, {}, {"items"}},
        {PaintVerb::Edit, "edit", ArgKind::Names, 1, kAny, {"disabled"}, {"text"}},
        {PaintVerb::Dropdown, "dropdown", ArgKind::Names, 1, kAny, {"disabled"}, {"text", "menu"}},
        {PaintVerb::Label,
         "label",
         ArgKind::Names,
         1,
         kAny,
         {"bold", "wrap", "disabled"},
         {"text", "size", "colour", "align"}},
        {PaintVerb::DevicePicture, "devicepicture", ArgKind::FileAndNumbers, 3, 3, {}, {}},
        {PaintVerb::Well, "well", ArgKind::Names, 1, kAny, {}, {}},
        {PaintVerb::Absent, "absent", ArgKind::Names, 1, kAny, {}, {}},
    };
    return verbs;
}

// Exact, case-sensitive match; nullptr lets ParsePaintStep report the unknown verb.
const VerbSpec* FindVerb(std::string_view name) {
    for (const VerbSpec& v : Verbs())
        if (v.name == name) return &v;
    return nullptr;
}

// A verb missing from the table gets the window row, so VerbName and TakesButtonNames always have
// a row to read.
const VerbSpec& SpecOf(PaintVerb verb) {
    for (const VerbSpec& v : Verbs())
        if (v.verb == verb) return v;
    return Verbs().front();
}

// Only finds the word; ParsePaintStep separately checks that the verb accepts it.
const OptionSpec* FindOption(std::string_view word) {
    for (const OptionSpec& o : kOptions)
        if (o.word == word) return &o;
    return nullptr;
}

// Only space and tab are blanks; any other whitespace counts as text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<int> ParseInt(std::string_view s) {
    s = Trim(s);
    // Anything longer than 12 characters is rejected before parsing; from_chars reports an
    // out-of-range value as an error too.
    if (s.empty() || s.size() > 12) return std::nullopt;
    int value = 0;
    const char* begin = s.data();
    // A leading '+' is rejected, while '-' is accepted, so " -5 " gives -5 and "+5" or "5px" give
    // nullopt.
    if (*begin == '+') return std::nullopt;
    const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// "lo..hi" split at the first ".."; both ends are trimmed by ParseInt, and equal ends are allowed,
// so "1..1" passes and "3..1" fails.
std::optional<std::pair<int, int>> ParseRange(std::string_view s) {
    const std::size_t dots = s.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    const auto lo = ParseInt(s.substr(0, dots));
    const auto hi = ParseInt(s.substr(dots + 2));
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    return std::make_pair(*lo, *hi);
}

// Always returns at least one part: "" gives one empty part and "a||b" gives "a", "", "b". The
// parts are views into s, so s must outlive them.
std::vector<std::string_view> SplitBar(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = s.find('|', start);
        parts.push_back(s.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return parts;
}

// -1 for any character that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" as red + green x 256 + blue x 65536.
std::optional<std::uint32_t> ParseColour(std::string_view s) {
    s = Trim(s);
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = HexDigit(s[1 + 2 * i]);
        const int lo = HexDigit(s[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channel[i] = hi * 16 + lo;
    }
    // Red lands in the low byte: "#FF0000" gives 0x0000FF and "#102030" gives 0x302010.
    return static_cast<std::uint32_t>(channel[0]) | (static_cast<std::uint32_t>(channel[1]) << 8) |
           (static_cast<std::uint32_t>(channel[2]) << 16);
}

bool ValidOptionValue(const OptionSpec& spec, std::string_view value) {
    switch (spec.type) {
        case OptionType::Int: {
            const auto n = ParseInt(value);
            return n && *n >= spec.min && *n <= spec.max;
        }
        case OptionType::Range:
            return ParseRange(value).has_value();
        // Every bar-separated part must be a colour, so "#000000|#FFFFFF" passes and "#000000|"
        // fails on its empty part.
        case OptionType::Colours:
            for (std::string_view c : SplitBar(value))
                if (!ParseColour(c)) return false;
            return true;
        case OptionType::Text:
            return true;
        case OptionType::Glyph:
            return value == "close" || value == "minimise" || value == "left" || value == "right" ||
                   value == "help" || value == "folder" || value == "up" || value == "down" ||
                   value == "copy";
        case OptionType::Align:
            return value == "left" || value == "centre" || value == "right";
    }
    // Reached only for an OptionType value the switch does not list.
    return false;
}

// One comma-separated item with its quotes removed.
struct Item {
    // Quotes removed, a doubled quote inside quotes kept as one, and blanks after the last
    // character outside quotes dropped.
    std::string text;
    bool quoted = false;                     // the whole item was one quoted string
    std::size_t equals = std::string::npos;  // an "=" outside quotes, as an index into text
};

// Splits the arguments at commas outside double quotes. nullopt with a reason for an empty
// item or an unterminated quote.
std::optional<std::vector<Item>> SplitItems(std::string_view s, std::string* why) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (true) {
        // Each pass of the outer loop builds one item, up to the next comma outside quotes.
        Item item;
        while (i < s.size() && IsBlank(s[i])) ++i;
        bool any = false;
        bool sawQuote = false;
        bool sawPlain = false;
        std::size_t trailingBlanks = 0;
        while (i < s.size() && s[i] != ',') {
            // A quoted segment may be followed or preceded by plain text within the same item;
            // both are appended to text.
            if (s[i] == '"') {
                sawQuote = true;
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    if (s[i] == '"') {
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            item.text += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    item.text += s[i++];
                }
                if (!closed) {
                    if (why) *why = "a quote is not closed";
                    return std::nullopt;
                }
                // Resetting the count after a closing quote keeps blanks that were inside the
                // quotes, even at the item's end.
                trailingBlanks = 0;
                any = true;
                continue;
            }
            // Only the first '=' outside quotes is recorded, so "text=a=b" gives the word "text"
            // and the value "a=b", and an '=' inside quotes never splits.
            if (s[i] == '=' && item.equals == std::string::npos) item.equals = item.text.size();
            trailingBlanks = IsBlank(s[i]) ? trailingBlanks + 1 : 0;
            if (!IsBlank(s[i])) sawPlain = true;
            item.text += s[i++];
            any = true;
        }
        item.text.resize(item.text.size() - trailingBlanks);
        // An item such as "a"b mixes plain text with a quote and is not treated as quoted.
        item.quoted = sawQuote && !sawPlain;
        // Catches "a,,b", a trailing comma and an empty argument list; "" alone is accepted as a
        // quoted empty item.
        if (!any || (item.text.empty() && !item.quoted)) {
            if (why) *why = "an item is empty";
            return std::nullopt;
        }
        items.push_back(std::move(item));
        if (i >= s.size()) break;
        ++i;  // the comma
    }
    return items;
}

bool Contains(const std::vector<std::string_view>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A file name the builder may write: relative, no "..", no empty part.
bool SafeRelativeFile(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    std::size_t start = 0;
    // The loop runs once past the last separator, so "a/" and "a//b" yield an empty part and fail;
    // both slash kinds separate parts.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    // An embedded NUL is rejected as well.
    return name.find('\0') == std::string_view::npos;
}

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Whether two rectangles share a piece of an edge (and do not overlap).
bool Touch(const SkinRect& a, const SkinRect& b) {
    // Edges are half-open: touching edges do not overlap. For a spanning x 0..10 and b spanning x
    // 10..20 with rows that overlap, a.right == b.left counts as touching; corner-only contact
    // fails, because then neither the rows nor the columns overlap.
    const bool rowsOverlap = a.top < b.bottom && b.top < a.bottom;
    const bool columnsOverlap = a.left < b.right && b.left < a.right;
    return ((a.right == b.left || b.right == a.left) && rowsOverlap) ||
           ((a.bottom == b.top || b.bottom == a.top) && columnsOverlap);
}

// The rectangles of a joined key form one cap: none overlaps another, and each after the
// first touches an earlier one.
bool JoinedRectanglesTouch(const SkinSource& source, const PaintStep& step, std::string* why) {
    std::vector<SkinRect> rects;
    for (const std::string& name : step.args) {
        // Dereferenced without a check, because ReadSkinSource has already confirmed each of this
        // step's names in [BUTTONPOS] before calling.
        const SkinRect r = source.findButton(name)->rect;
        // The first rectangle needs no neighbour; each later one must touch one that comes before
        // it in the argument list, so the order of the keys matters.
        bool touches = rects.empty();
        for (const SkinRect& earlier : rects) {
            if (r.left < earlier.right && earlier.left < r.right && r.top < earlier.bottom &&
                earlier.top < r.bottom) {
                if (why)
                    *why = "[PAINT] " + step.key + ": joined button " + Quote(name) +
                           " overlaps an earlier one";
                return false;
            }
            touches = touches || Touch(r, earlier);
        }
        if (!touches) {
            if (why)
                *why = "[PAINT] " + step.key + ": joined button " + Quote(name) +
                       " touches none of the earlier ones";
            return false;
        }
        rects.push_back(r);
    }
    return true;
}

}  // namespace

// nullptr when the option was not given; the pointer stays valid only while the step's options are
// unchanged.
const std::string* PaintStep::option(std::string_view word) const {
    const auto it = options.find(std::string(word));
    return it == options.end() ? nullptr : &it->second;
}

// 0 for an index past the arguments or for text that is not an integer.
int PaintStep::number(std::size_t index) const {
    if (index >= args.size()) return 0;
    return ParseInt(args[index]).value_or(0);
}

// def when the option is absent or its value does not parse.
int PaintStep::intOption(std::string_view word, int def) const {
    const std::string* v = option(word);
    return v ? ParseInt(*v).value_or(def) : def;
}

std::pair<int, int> PaintStep::rangeOption(std::string_view word, std::pair<int, int> def) const {
    const std::string* v = option(word);
    return v ? ParseRange(*v).value_or(def) : def;
}

// An index past the last bar-separated part gives the last part, so item 5 of "#000000|#FFFFFF" is
// "#FFFFFF"; parts is never empty, so size() - 1 does not wrap.
std::string PaintStep::listItem(std::string_view word, std::size_t i) const {
    const std::string* v = option(word);
    if (!v) return {};
    const auto parts = SplitBar(*v);
    return std::string(parts[std::min(i, parts.size() - 1)]);
}

// def when the option is absent or the chosen item is not a colour.
std::uint32_t PaintStep::colourItem(std::string_view word, std::size_t i, std::uint32_t def) const {
    if (!option(word)) return def;
    return ParseColour(listItem(word, i)).value_or(def);
}

std::string_view VerbName(PaintVerb verb) {
    return SpecOf(verb).name;
}

bool TakesButtonNames(PaintVerb verb) {
    return SpecOf(verb).args == ArgKind::Names;
}

std::optional<PaintStep> ParsePaintStep(std::string_view key, std::string_view value,
                                        std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<PaintStep> {
        if (why) *why = "[PAINT] " + std::string(key) + ": " + reason;
        return std::nullopt;
    };
    // Only the first colon ends the verb; later colons belong to the items.
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return fail("no ':' after the verb");
    const std::string_view verbName = Trim(value.substr(0, colon));
    const VerbSpec* spec = FindVerb(verbName);
    if (!spec) return fail("unknown verb " + Quote(verbName));

    PaintStep step;
    step.key = std::string(key);
    step.verb = spec->verb;
    std::string reason;
    const auto items = SplitItems(value.substr(colon + 1), &reason);
    if (!items) return fail(reason);
    // An unquoted item with '=' is always an option, so an unknown word is an error; then come
    // unquoted flag words; every other item, including a quoted flag word or a quoted "a=b", is a
    // positional argument.
    for (const Item& item : *items) {
        if (!item.quoted && item.equals != std::string::npos) {
            const std::string word(Trim(std::string_view(item.text).substr(0, item.equals)));
            const std::string optionValue(
                Trim(std::string_view(item.text).substr(item.equals + 1)));
            const OptionSpec* option = FindOption(word);
            if (!option || !Contains(spec->options, word))
                return fail(std::string(spec->name) + " has no option " + Quote(word));
            // An option given twice is an error.
            if (step.options.count(word)) return fail("option " + Quote(word) + " given twice");
            if (!ValidOptionValue(*option, optionValue))
                return fail("bad value " + Quote(optionValue) + " for " + Quote(word));
            step.options.emplace(word, optionValue);
        } else if (!item.quoted && Contains(spec->flags, item.text)) {
            step.flags.insert(item.text);
        } else {
            step.args.push_back(item.text);
        }
    }

    // For example, "panel takes 4 arguments, not 3", or "button takes 1 or more arguments, not 0".
    if (step.args.size() < spec->minArgs || step.args.size() > spec->maxArgs) {
        return fail(std::string(spec->name) + " takes " + std::to_string(spec->minArgs) +
                    (spec->maxArgs == spec->minArgs ? std::string()
                     : spec->maxArgs == kAny        ? " or more"
                                                    : " to " + std::to_string(spec->maxArgs)) +
                    " arguments, not " + std::to_string(step.args.size()));
    }
    std::size_t firstNumber = 0;
    if (spec->args == ArgKind::FileAndNumbers) {
        if (!SafeRelativeFile(step.args[0]))
            return fail("the file name " + Quote(step.args[0]) + " must stay inside the folder");
        firstNumber = 1;
    }
    // Runs for Numbers and FileAndNumbers verbs, starting after the file name for the latter.
    if (spec->args != ArgKind::Names) {
        for (std::size_t i = firstNumber; i < step.args.size(); ++i) {
            const auto n = ParseInt(step.args[i]);
            if (!n || *n < -kMaxPictureSide || *n > kMaxPictureSide)
                return fail(Quote(step.args[i]) + " is not a number within +-" +
                            std::to_string(kMaxPictureSide));
        }
    }
    // minArgs is at least 2 for these three verbs, so n - 2 is a valid index.
    if (spec->verb == PaintVerb::Window || spec->verb == PaintVerb::Panel ||
        spec->verb == PaintVerb::DevicePicture) {
        // The last two numbers are a size.
        const std::size_t n = step.args.size();
        if (step.number(n - 2) < 1 || step.number(n - 1) < 1)
            return fail("a size must be positive");
    }
    // The frame verb's show option names a file, so it gets the same path check as devicepicture.
    if (const std::string* show = step.option("show"); show && !SafeRelativeFile(*show))
        return fail("the file name " + Quote(*show) + " must stay inside the folder");
    // One key cannot be joined; the rectangles themselves are checked later, in ReadSkinSource.
    if (step.flag("joined") && step.args.size() < 2) return fail("joined takes two or more keys");
    return step;
}

std::optional<PaintRecipe> ParsePaintRecipe(
    const std::vector<std::pair<std::string, std::string>>& entries, std::string* why) {
    PaintRecipe recipe;
    for (const auto& [key, value] : entries) {
        auto step = ParsePaintStep(key, value, why);
        if (!step) return std::nullopt;
        const bool isWindow = step->verb == PaintVerb::Window;
        // True only when a window step comes after the first step, or a first step is not window;
        // for "panel, window" the panel fails with "the first step must be window".
        if (isWindow != recipe.steps.empty()) {
            if (why)
                *why = "[PAINT] " + key +
                       (isWindow ? ": only one window step" : ": the first step must be window");
            return std::nullopt;
        }
        recipe.steps.push_back(std::move(*step));
    }
    if (recipe.steps.empty()) {
        if (why) *why = "[PAINT] is missing or empty";
        return std::nullopt;
    }
    // Window's two numbers, already checked positive, give the picture size that button lines are
    // checked against.
    recipe.width = recipe.steps[0].number(0);
    recipe.height = recipe.steps[0].number(1);
    return recipe;
}

// Linear search that returns the first button with that exact name.
const SkinButtonDefinition* SkinSource::findButton(std::string_view name) const {
    for (const SkinButtonDefinition& b : buttons)
        if (b.name == name) return &b;
    return nullptr;
}

std::optional<SkinSource> ReadSkinSource(const IniFile& ini, std::string* why) {
    SkinSource source;
    for (std::string_view key : kScreenPictureKeys) {
        const std::string file = ini.value("SCREEN", key).value_or(std::string());
        // A missing or empty [SCREEN] key is skipped; only Normal is required.
        if (file.empty()) continue;
        if (!SafeRelativeFile(file)) {
            if (why)
                *why =
                    "[SCREEN] " + std::string(key) + ": the file name must stay inside the folder";
            return std::nullopt;
        }
        source.pictures.emplace(std::string(key), file);
    }
    if (!source.pictures.count("Normal")) {
        if (why) *why = "[SCREEN] names no Normal picture";
        return std::nullopt;
    }
    auto recipe = ParsePaintRecipe(ini.entries("PAINT"), why);
    if (!recipe) return std::nullopt;
    source.recipe = std::move(*recipe);

    // A missing or unparsable offset counts as 0.
    const int offsetX = ParseIniInteger(ini.value("SCREEN", "OffsetX").value_or("0")).value_or(0);
    const int offsetY = ParseIniInteger(ini.value("SCREEN", "OffsetY").value_or("0")).value_or(0);
    for (const auto& [key, value] : ini.entries("BUTTONPOS")) {
        // Empty values are skipped, and a line that ParseSkinButtonLine rejects is dropped without
        // an error.
        if (value.empty()) continue;
        if (auto b = ParseSkinButtonLine(value, offsetX, offsetY, source.recipe.width,
                                         source.recipe.height))
            source.buttons.push_back(std::move(*b));
    }

    // Every named button exists, and each is given one kind only.
    std::set<std::string> named;
    // The name set spans all steps, so a button named by two steps fails even when their verbs
    // differ.
    for (const PaintStep& step : source.recipe.steps) {
        if (!TakesButtonNames(step.verb)) continue;
        for (const std::string& name : step.args) {
            if (!source.findButton(name)) {
                if (why)
                    *why = "[PAINT] " + step.key + ": no button " + Quote(name) + " in [BUTTONPOS]";
                return std::nullopt;
            }
            if (!named.insert(name).second) {
                if (why)
                    *why = "[PAINT] " + step.key + ": button " + Quote(name) + " is painted twice";
                return std::nullopt;
            }
        }
        // Runs after this step's names were all found, which JoinedRectanglesTouch depends on.
        if (step.flag("joined") && !JoinedRectanglesTouch(source, step, why)) return std::nullopt;
    }
    return source;
}

}  // namespace z472::skinbuild
