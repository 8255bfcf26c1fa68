// A panel file: any text is read or refused with a message; a panel that is
// read must hold numerics whose values its own rules keep.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/uir_file.h"
#include "platform/ui/values.h"

namespace {

// Every numeric read must survive the coercion the run-time applies to it.
void exerciseNumerics(const ui::UirContents &contents)
{
    for (const auto &p : contents.panels)
        for (const auto &c : p.panel->controls) {
            for (double v : {-1e300, -1.0, 0.0, 0.5, 1.0, 1e300})
                if (ui::coerceNumber(*c, v) != ui::coerceNumber(*c, ui::coerceNumber(*c, v)))
                    std::abort();
            if (c->kind == ui::CTRL_NUMERIC && ui::coerceNumber(*c, c->number) != c->number)
                std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    ui::UirContents contents;
    std::string error;
    if (ui::readUirText(text, "fuzz.uir", &contents, &error) == 0)
        exerciseNumerics(contents);
    else if (error.rfind("fuzz.uir: ", 0) != 0)
        std::abort(); // a refusal names the file first
    return 0;
}
