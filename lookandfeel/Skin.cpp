/*
 * Keeps the current skin number and the constant palettes behind it. A painter calls palette(),
 * which passes currentSkin to getPalette and gets back a reference to one of three static tables,
 * so switching skins is a single integer write that the next paint picks up.
 */
#include "lookandfeel/Skin.h"

namespace vesk::pelquen
{
int currentSkin = kSkinLuzNegra;

juce::String getSkinName (int skin)
{
    switch (skin)
    {
        case kSkinVesk: return "VESK";
        case kSkinLuzNegra: return "LUZ NEGRA";
        case kSkinAcero: return "ACERO";
        default: return {};
    }
}

const Palette& getPalette (int skin) noexcept
{
    // Colours are ARGB in the role order of Palette; the two flags after them are
    // syncopateHeadings, then metal.
    static const Palette vesk { { 0xff1a1917, 0xff1f1e1b, 0xff35342f, 0xff131211, 0xff242320, 0xff504f49,
                                  0xff2e2d29, 0xff77756b, 0xffe4e2da, 0xff9fb8bf, 0xffd2b77a, 0xffc9a35a },
                                false, false };
    static const Palette luzNegra { { 0xff0b0a10, 0xff111018, 0xff2a2840, 0xff07060b, 0xff1a1924, 0xff46445e,
                                      0xff24222f, 0xff7c7a94, 0xffe6e6f0, 0xff5ff0c8, 0xff9d8cff, 0xffd8a24a },
                                    true, false };
    static const Palette acero { { 0xff27292c, 0xff313438, 0xffc9ccd0, 0xff0a0a0b, 0xff3b3e43, 0xff6a6e74,
                                   0xff4a4e54, 0xffa9adb3, 0xfff1f0ec, 0xffff3b26, 0xffffb02a, 0xffffb02a },
                                 false, true };

    if (skin == kSkinAcero)
        return acero;
    if (skin == kSkinLuzNegra)
        return luzNegra;
    return vesk;
}
} // namespace vesk::pelquen
