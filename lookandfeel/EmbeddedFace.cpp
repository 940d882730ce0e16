/*
 * Builds a typeface from font bytes in memory and reads the font's own character map to decide,
 * character by character, where each glyph comes from. makeEmbeddedFace parses the map and lets
 * JUCE create the face, then wraps both in a custom typeface that copies outlines on demand. A
 * covered character is copied from the embedded face, another from a system face that is created
 * at its first use. The map is a sorted list of ranges filled once in the constructor, and lookups
 * rely on that order.
 */
#include "lookandfeel/EmbeddedFace.h"

namespace vesk::pelquen
{
namespace
{
// Big-endian reads over bytes it does not own. A read that would pass the end yields 0, so
// truncated data looks like zeros.
struct Reader
{
    const juce::uint8* bytes;
    size_t size;

    // Compares length with size - offset instead of adding the two, because a huge offset plus
    // length could wrap round and pass.
    bool has (size_t offset, size_t length) const noexcept { return offset <= size && length <= size - offset; }
    juce::uint32 u16 (size_t o) const noexcept { return has (o, 2) ? (juce::uint32) (bytes[o] << 8 | bytes[o + 1]) : 0; }
    juce::uint32 u32 (size_t o) const noexcept { return has (o, 4) ? (u16 (o) << 16 | u16 (o + 2)) : 0; }
};

// Each format 4 segment is a covered range; the closing 0xffff segment every table
// ends with covers nothing.
void readFormat4 (const Reader& r, size_t at, juce::Array<juce::Range<juce::uint32>>& out)
{
    // The field stores twice the segment count. With 3 segments it holds 6, the end codes begin at
    // byte 14, and the start codes at 14 + 6 + 2 = 22, past a two-byte pad.
    const auto segments = r.u16 (at + 6) / 2;
    const auto ends = at + 14;
    const auto starts = ends + 2 * segments + 2;

    for (juce::uint32 s = 0; s < segments; ++s)
    {
        const auto end = r.u16 (ends + 2 * s);
        const auto start = r.u16 (starts + 2 * s);
        if (start <= end && start != 0xffff)
            out.add ({ start, end + 1 });
    }
}

void readFormat12 (const Reader& r, size_t at, juce::Array<juce::Range<juce::uint32>>& out)
{
    const auto groups = r.u32 (at + 12);
    // The bounds test also ends the loop when the stated count exceeds the data, so a damaged
    // count cannot cause billions of passes.
    for (juce::uint32 g = 0; g < groups && r.has (at + 16 + 12 * (size_t) g, 12); ++g)
    {
        const auto start = r.u32 (at + 16 + 12 * (size_t) g);
        const auto end = r.u32 (at + 20 + 12 * (size_t) g);
        // Drops groups that run past the last Unicode code point, 0x10ffff. The stored end is one
        // past the last character, so 0x20 to 0x7e becomes 0x20 up to 0x7f.
        if (start <= end && end < 0x110000)
            out.add ({ start, end + 1 });
    }
}

class EmbeddedFace : public juce::CustomTypeface
{
public:
    EmbeddedFace (juce::Typeface::Ptr faceToUse, CharacterMap mapToUse)
        : face (std::move (faceToUse)), map (std::move (mapToUse))
    {
        // Reads the member, since faceToUse has already been moved from. Name, style and ascent
        // match the wrapped face.
        setCharacteristics (face->getName(), face->getStyle(), face->getAscent(), L' ');
    }

    // The base class calls this for a character it holds no glyph for yet. Once added, the glyph
    // is kept, so each source is asked once per character added.
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        auto source = map.covers (c) ? face : fallback();
        if (source == nullptr)
            return false;

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        source->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        // One character gives two offsets, its left edge and the position after it. The second
        // serves as the advance width.
        if (glyphs.isEmpty() || offsets.size() < 2)
            return false;

        juce::Path shape;
        // Glyph numbers have meaning only within the face that issued them, so the outline must
        // come from the same source.
        source->getOutlineForGlyph (glyphs.getFirst(), shape);
        addGlyph (c, shape, offsets[1]);
        return true;
    }

private:
    // The system's own sans-serif face, asked for by its real name so that it never
    // resolves back to this face through the look and feel.
    juce::Typeface::Ptr fallback()
    {
        if (systemFace == nullptr)
        {
            const juce::Font sans (juce::Font::getDefaultSansSerifFontName(), "Regular", 10.0f);
            systemFace = juce::Font::getDefaultTypefaceForFont (sans);
        }
        return systemFace;
    }

    juce::Typeface::Ptr face, systemFace;
    CharacterMap map;
};
} // namespace

CharacterMap::CharacterMap (const void* data, size_t size)
{
    // Null data counts as size 0, so all reads give 0, no table is found and the map stays
    // invalid.
    const Reader r { static_cast<const juce::uint8*> (data), data == nullptr ? 0 : size };
    const auto tables = r.u16 (4);
    size_t cmap = 0;

    // Table records are 16 bytes each from byte 12, with the tag first and the table's offset 8
    // bytes in.
    for (juce::uint32 t = 0; t < tables; ++t)
        if (r.u32 (12 + 16 * (size_t) t) == 0x636d6170) // 'cmap'
            cmap = r.u32 (12 + 16 * (size_t) t + 8);

    if (cmap == 0)
        return;

    // Prefer a full-repertoire table (format 12), then the Unicode BMP one (format 4).
    size_t best = 0;
    juce::uint32 bestFormat = 0;
    const auto subtables = r.u16 (cmap + 2);
    for (juce::uint32 s = 0; s < subtables; ++s)
    {
        const auto platform = r.u16 (cmap + 4 + 8 * (size_t) s);
        const auto encoding = r.u16 (cmap + 6 + 8 * (size_t) s);
        // Subtable offsets count from the start of the cmap table, not of the font.
        const auto at = cmap + r.u32 (cmap + 8 + 8 * (size_t) s);
        const auto format = r.u16 (at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        // Format 12 wins in either order: with formats 4, 12, 4 the first is taken, the second
        // replaces it and the third is passed over.
        if (unicode && (format == 12 || (format == 4 && bestFormat != 12)))
        {
            best = at;
            bestFormat = format;
        }
    }

    if (bestFormat == 12)
        readFormat12 (r, best, ranges);
    else if (bestFormat == 4)
        readFormat4 (r, best, ranges);

    // covers() gives up at the first range that starts beyond the code, so unsorted ranges would
    // hide covered characters.
    std::sort (ranges.begin(), ranges.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
}

bool CharacterMap::covers (juce::juce_wchar c) const noexcept
{
    const auto code = (juce::uint32) c;
    for (auto& range : ranges)
    {
        // With ranges 0x20 to 0x7f and 0xa0 to 0x100, code 0x80 misses the first and lies below
        // the second, so the search ends there.
        if (code < range.getStart())
            return false;
        if (range.contains (code))
            return true;
    }
    return false;
}

juce::Typeface::Ptr makeEmbeddedFace (const void* data, size_t size)
{
    CharacterMap map (data, size);
    auto face = juce::Typeface::createSystemTypefaceFor (data, size);
    // Without a usable map the plain face is returned, because the wrapper would treat every
    // character as uncovered and draw it from the system face.
    if (face == nullptr || ! map.isValid())
        return face;
    return new EmbeddedFace (std::move (face), std::move (map));
}
} // namespace vesk::pelquen
