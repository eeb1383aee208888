// The skin builder's [PAINT] recipe reader on arbitrary skin files. A whole file that reads
// as a skin source names only buttons it defines, each painted once, with pictures inside
// the size limit; every step a line holds that parses writes back (in a canonical form,
// every argument quoted) to a value that parses to the same step.
//
// The recipe reader is plain C++ living with the skin builder; it is compiled in here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "../tools/skinbuild/paint_recipe.cpp"

namespace {

using namespace z472;
using namespace z472::skinbuild;

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string Canonical(const PaintStep& step) {
    std::string value = std::string(VerbName(step.verb)) + ":";
    const char* separator = " ";
    auto add = [&](const std::string& item) {
        value += separator + item;
        separator = ", ";
    };
    for (const std::string& arg : step.args) add(Quoted(arg));
    for (const std::string& flag : step.flags) add(flag);
    for (const auto& [word, text] : step.options) add(word + "=" + Quoted(text));
    return value;
}

void CheckStep(std::string_view key, std::string_view value) {
    std::string why;
    const auto step = ParsePaintStep(key, value, &why);
    if (!step) {
        if (why.empty()) std::abort();  // a refusal always says why
        return;
    }
    const auto again = ParsePaintStep(key, Canonical(*step), &why);
    if (!again || again->verb != step->verb || again->args != step->args ||
        again->flags != step->flags || again->options != step->options)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string why;
    if (const auto source = ReadSkinSource(IniFile::Parse(text), &why)) {
        const PaintRecipe& recipe = source->recipe;
        if (recipe.width < 1 || recipe.height < 1 || recipe.width > kMaxPictureSide ||
            recipe.height > kMaxPictureSide || recipe.steps.empty() ||
            recipe.steps[0].verb != PaintVerb::Window || !source->pictures.count("Normal"))
            std::abort();
        std::set<std::string> painted;
        for (const PaintStep& step : recipe.steps) {
            if (!TakesButtonNames(step.verb)) continue;
            for (const std::string& name : step.args)
                if (!source->findButton(name) || !painted.insert(name).second) std::abort();
        }
        for (const SkinButtonDefinition& b : source->buttons)
            if (b.rect.isEmpty() || b.rect.right > recipe.width || b.rect.bottom > recipe.height)
                std::abort();
    } else if (why.empty()) {
        std::abort();
    }

    // Every line as one step.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) CheckStep(line.substr(0, eq), line.substr(eq + 1));
        start = end + 1;
    }
    return 0;
}
