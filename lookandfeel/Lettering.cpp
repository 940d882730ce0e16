/*
 * Draws words and an emblem as stroked paths on fixed grids. A word's text is decoded from UTF-8
 * one character at a time; the folded character picks the letter's strokes, while the unfolded one
 * picks its accent. Letters are parsed from their written form once, on first use, and shared by
 * reference afterwards. Drawing scales grid points to pixels first and strokes them after, so each
 * line width is worked out in pixels with a lower limit that keeps small sizes visible.
 */
#include "lookandfeel/Lettering.h"

#include <array>
#include <cstring>
#include <cwctype>

namespace vesk::mark
{
namespace
{
// Builds a path from "M x,y L x,y C x,y x,y x,y Z" (the way the letters are written down).
juce::Path parse (const char* commands)
{
    juce::Path p;
    juce::StringArray tokens;
    tokens.addTokens (juce::String (commands).replaceCharacter (',', ' '), " ", {});
    tokens.removeEmptyStrings();

    // Takes the next token and moves i past it, so i is always at the next unread token. Past the
    // end the array yields an empty string, which reads as 0, so a command cut short gets zeros.
    auto number = [&] (int& i) { return tokens[i++].getFloatValue(); };
    for (int i = 0; i < tokens.size();)
    {
        const auto op = tokens[i++];
        // x and y are read in separate statements because C++ does not fix the order in which call
        // arguments are evaluated; two number (i) calls inside the call could swap them.
        if (op == "M")      { auto x = number (i); auto y = number (i); p.startNewSubPath (x, y); }
        else if (op == "L") { auto x = number (i); auto y = number (i); p.lineTo (x, y); }
        else if (op == "C")
        {
            float v[6];
            for (auto& n : v)
                n = number (i);
            p.cubicTo (v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        else if (op == "Z") { p.closeSubPath(); }
        else { jassertfalse; }
    }
    return p;
}

// Closed with Z, so the start and end at 20,6 meet in a join instead of two square caps.
constexpr const char* oStrokes = "M 20,6 L 42,6 C 51,6 56,11 56,20 L 56,40 C 56,49 51,54 42,54 L 20,54 "
                                 "C 11,54 6,49 6,40 L 6,20 C 6,11 11,6 20,6 Z";
constexpr const char* pStrokes = "M 6,54 L 6,6 L 42,6 C 51,6 56,11 56,19 C 56,27 51,32 42,32 L 6,32";

struct Letter
{
    const char* strokes;
    const char* extra;   // strokes added to a shared base (Q on O, R on P)
    // Includes the gap to the next letter: A's 74 less its width of 61 leaves 13, and so does I's
    // 24 less 11.
    float advance;
    float width;
};

// A..Z: the letters are built from stems and bars on the grid lines 6, 30 (or 32) and 54,
// rounded corners as cubic quarter-bends, and diagonals with flattened feet.
constexpr std::array<Letter, 26> letters { {
    { "M 6,54 L 6,20 C 6,11 11,6 20,6 L 42,6 C 51,6 56,11 56,20 L 56,54 M 6,32 L 56,32", nullptr, 74, 61 },
    { "M 6,54 L 6,6 L 40,6 C 48,6 52,10 52,18 C 52,26 48,30 40,30 L 6,30 "
      "M 40,30 L 44,30 C 52,30 56,34 56,42 C 56,50 52,54 44,54 L 6,54", nullptr, 74, 61 },
    { "M 56,6 L 20,6 C 11,6 6,11 6,20 L 6,40 C 6,49 11,54 20,54 L 56,54", nullptr, 74, 61 },
    { "M 6,6 L 40,6 C 50,6 56,12 56,22 L 56,38 C 56,48 50,54 40,54 L 6,54 Z", nullptr, 74, 61 },
    { "M 56,6 L 6,6 L 6,54 L 56,54 M 6,30 L 48,30", nullptr, 74, 61 },
    { "M 56,6 L 6,6 L 6,54 M 6,30 L 48,30", nullptr, 72, 61 },
    { "M 56,6 L 20,6 C 11,6 6,11 6,20 L 6,40 C 6,49 11,54 20,54 L 56,54 L 56,32 L 34,32", nullptr, 74, 61 },
    { "M 6,6 L 6,54 M 56,6 L 56,54 M 6,30 L 56,30", nullptr, 74, 61 },
    { "M 6,6 L 6,54", nullptr, 24, 11 },
    { "M 56,6 L 56,40 C 56,49 51,54 42,54 L 6,54", nullptr, 74, 61 },
    { "M 6,6 L 6,54 M 6,30 L 24,30 L 52,6 M 24,30 L 54,54", nullptr, 72, 61 },
    { "M 6,6 L 6,54 L 56,54", nullptr, 74, 61 },
    { "M 6,54 L 6,6 L 18,6 L 31,38 L 44,6 L 56,6 L 56,54", nullptr, 74, 61 },
    { "M 6,54 L 6,6 L 20,6 L 42,54 L 56,54 L 56,6", nullptr, 74, 61 },
    { oStrokes, nullptr, 74, 61 },
    { pStrokes, nullptr, 74, 61 },
    { oStrokes, "M 38,40 L 58,60", 74, 63 },
    { pStrokes, "M 36,32 L 56,54", 74, 61 },
    { "M 56,6 L 18,6 C 10,6 6,10 6,18 C 6,26 10,30 18,30 L 44,30 C 52,30 56,34 56,42 "
      "C 56,50 52,54 44,54 L 4,54", nullptr, 74, 61 },
    { "M 2,6 L 58,6 M 30,6 L 30,54", nullptr, 72, 63 },
    { "M 6,6 L 6,40 C 6,49 11,54 20,54 L 42,54 C 51,54 56,49 56,40 L 56,6", nullptr, 74, 61 },
    { "M 4,6 L 27,54 L 35,54 L 58,6", nullptr, 74, 61 },
    { "M 2,6 L 14,54 L 20,54 L 31,20 L 42,54 L 48,54 L 60,6", nullptr, 76, 65 },
    { "M 4,6 L 58,54 M 58,6 L 4,54", nullptr, 74, 61 },
    { "M 4,6 L 31,30 L 58,6 M 31,30 L 31,54", nullptr, 74, 61 },
    { "M 6,6 L 56,6 L 6,54 L 56,54", nullptr, 74, 61 },
} };

constexpr float blankAdvance = 34.0f;
constexpr float blankWidth = 61.0f;

const std::array<Glyph, 26>& glyphs()
{
    // Built on the first call; initialisation of a local static is thread-safe, and the references
    // handed out stay valid until the program ends. The index is the letter's place after A, so
    // letters must stay in alphabetical order.
    static const auto table = []
    {
        std::array<Glyph, 26> t;
        for (size_t i = 0; i < letters.size(); ++i)
        {
            t[i].path = parse (letters[i].strokes);
            if (letters[i].extra != nullptr)
                t[i].path.addPath (parse (letters[i].extra));
            t[i].advance = letters[i].advance;
            t[i].width = letters[i].width;
        }
        return t;
    }();
    return table;
}

const Glyph& blank()
{
    static const Glyph g { {}, blankAdvance, blankWidth };
    return g;
}

const Glyph& glyphRef (wchar_t c)
{
    // C gives index 2. Lower-case letters are outside the range and come out blank, so callers
    // fold the character first.
    return (c >= L'A' && c <= L'Z') ? glyphs()[(size_t) (c - L'A')] : blank();
}

const juce::Path& markRef (wchar_t c)
{
    static const juce::Path acute = parse ("M 26,-2 L 40,-12");
    static const juce::Path acuteNarrow = parse ("M 2,-2 L 14,-12");
    static const juce::Path tilde = parse ("M 12,-5 C 20,-13 28,-1 36,-7 C 42,-11 46,-11 50,-6");
    static const juce::Path slash = parse ("M 5,59 L 57,1");
    // A static empty path, because the function returns a reference that must outlive the call.
    static const juce::Path none;
    switch (c)
    {
        case L'\u00c1': case L'\u00c9': case L'\u00d3': case L'\u00da': return acute;
        case L'\u00cd': return acuteNarrow;
        case L'\u00d1': return tilde;
        case L'\u00d8': return slash;
        default: return none;
    }
}

wchar_t fold (wchar_t c)
{
    // The accented capitals are listed because upper-casing leaves them as they are, and glyphRef
    // has strokes for plain A to Z only.
    switch (c)
    {
        case L'\u00c1': return L'A';
        case L'\u00c9': return L'E';
        case L'\u00cd': return L'I';
        case L'\u00d1': return L'N';
        case L'\u00d3': case L'\u00d8': return L'O';
        case L'\u00da': return L'U';
        default: return (wchar_t) std::towupper ((wint_t) c);
    }
}

// Reads a text's UTF-8 one character at a time; an ill-formed sequence (its longest
// valid-looking start) reads as U+FFFD, so no byte pattern can pose as a letter.
class Utf8Reader
{
public:
    // The raw bytes up to the terminator: String's own byte count re-decodes the text.
    explicit Utf8Reader (const juce::String& text)
        : p (reinterpret_cast<const unsigned char*> (text.toRawUTF8())),
          end (p + std::strlen (text.toRawUTF8())) {}

    // Returns false only at the end of the text. An ill-formed sequence still returns true and
    // uses up at least one byte, so a loop over next always finishes. The reader points into the
    // String's own buffer, so the String must stay alive and unchanged meanwhile.
    bool next (wchar_t& out)
    {
        if (p >= end)
            return false;

        const unsigned b = *p++;
        if (b < 0x80) { out = (wchar_t) b; return true; }

        int extra = 0;
        unsigned lo = 0x80, hi = 0xbf, code = 0;
        // The lead byte gives the number of bytes to follow and limits the first of them. Starting
        // at 0xc2, and at 0xa0 after 0xe0 or 0x90 after 0xf0, shuts out overlong forms; 0x9f after
        // 0xed shuts out surrogates, and 0x8f after 0xf4 shuts out values above U+10FFFF.
        if (b >= 0xc2 && b <= 0xdf)      { extra = 1; code = b & 0x1f; }
        else if (b >= 0xe0 && b <= 0xef) { extra = 2; code = b & 0x0f; lo = b == 0xe0 ? 0xa0 : 0x80; hi = b == 0xed ? 0x9f : 0xbf; }
        else if (b >= 0xf0 && b <= 0xf4) { extra = 3; code = b & 0x07; lo = b == 0xf0 ? 0x90 : 0x80; hi = b == 0xf4 ? 0x8f : 0xbf; }
        else { out = replacement; return true; }

        for (int k = 0; k < extra; ++k)
        {
            // The offending byte is not consumed, so it is read afresh as the next character: 0xe2
            // 0x41 gives U+FFFD and then A.
            if (p >= end || *p < lo || *p > hi)
            {
                out = replacement;
                return true;
            }
            // Each following byte adds six bits: 0xc3 0x89 starts with 3, then 3 * 64 + 9 is 0xc9,
            // É. The narrowed limits hold for the first following byte only and are widened again
            // here.
            code = (code << 6) | (*p++ & 0x3fu);
            lo = 0x80;
            hi = 0xbf;
        }
        out = (wchar_t) code;
        return true;
    }

private:
    static constexpr wchar_t replacement = (wchar_t) 0xfffd;
    const unsigned char* p;
    const unsigned char* end;
};

void strokeIn (juce::Graphics& g, const juce::Path& path, juce::Colour colour, const juce::PathStrokeType& stroke,
               const juce::AffineTransform& t)
{
    if (path.isEmpty())
        return;
    g.setColour (colour);
    g.strokePath (path, stroke, t);
}
} // namespace

Glyph glyph (wchar_t c)
{
    return glyphRef (c);
}

juce::Path markOf (wchar_t c)
{
    return markRef (c);
}

float wordUnits (const juce::String& text)
{
    Utf8Reader reader (text);
    float units = 0.0f, lastAdvance = 0.0f;
    bool any = false;
    for (wchar_t c; reader.next (c);)
    {
        // Keeps the gap after the latest letter so that the last one can be taken off: AI is 74 +
        // 24 - 13 = 85 units.
        const auto& gl = glyphRef (fold (c));
        units += gl.advance;
        lastAdvance = gl.advance - gl.width;
        any = true;
    }
    return any ? units - lastAdvance : 0.0f;
}

float word (juce::Graphics& g, const juce::String& text, float x, float y, float size,
            Colours colours, Hand hand, bool markLast, std::set<int> marked, bool flourishE)
{
    // A first pass over the text, because the last character's index, and whether an accent occurs
    // anywhere, must be known before the first letter is drawn.
    int count = 0, firstE = -1;
    bool accented = false;
    {
        Utf8Reader reader (text);
        for (wchar_t c; reader.next (c); ++count)
        {
            accented = accented || ! markRef (c).isEmpty();
            // Compares the character before folding, so neither e nor É receives the flourish.
            if (c == L'E' && firstE < 0)
                firstE = count;
        }
    }
    // Without the count test an empty word would insert -1. marked is a copy, so the caller's set
    // is untouched.
    if (count > 0 && markLast && ! accented)
        marked.insert (count - 1);
    const int flourishAt = flourishE ? firstE : -1;

    const float s = size / 48.0f;
    // strokePath transforms the points before widening them, so the width must carry the scale
    // itself. The 1 pixel minimum takes over below size 7.5, where 6.4 * s drops under 1.
    const juce::PathStrokeType letterStroke (juce::jmax (6.4f * s, 1.0f), juce::PathStrokeType::mitered,
                                             juce::PathStrokeType::square);
    const juce::PathStrokeType accentStroke (juce::jmax (6.0f * s, 0.8f), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded);
    const juce::PathStrokeType slashStroke (juce::jmax (3.4f * s, 0.8f), juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded);
    const juce::PathStrokeType handStroke (juce::jmax (0.7f * s, 0.6f), juce::PathStrokeType::mitered,
                                           juce::PathStrokeType::butt);
    // The E's stem carried below the baseline and its middle bar carried out to the left.
    static const juce::Path flourish = parse ("M 6,54 L 6,68 M -4,30 L 6,30");

    Utf8Reader reader (text);
    float pen = 0.0f;
    int i = 0;
    for (wchar_t c; reader.next (c); ++i)
    {
        // Moves the baseline to 0 before scaling, then to y. At size 96, x = 10 and y = 100, the
        // point 6,6 of a letter at pen 74 lands at (6 + 74) * 2 + 10 = 170 and (6 - 54) * 2 + 100
        // = 4.
        const auto t = juce::AffineTransform::translation (pen, -54.0f).scaled (s).translated (x, y);
        const auto& gl = glyphRef (fold (c));
        strokeIn (g, gl.path, marked.count (i) != 0 ? colours.accent : colours.ink, letterStroke, t);
        strokeIn (g, markRef (c), colours.accent, c == L'\u00d8' ? slashStroke : accentStroke, t);
        if (i == flourishAt)
            strokeIn (g, flourish, hand.colour.withAlpha ((juce::uint8) 0xd9), handStroke, t);
        pen += gl.advance;
    }
    return wordUnits (text) * s;
}

void arc (juce::Graphics& g, const juce::AffineTransform& grid, float u, float rho, float k, bool dashed)
{
    juce::Path half;
    // Angles run clockwise from the top, so the arc goes from left to right over it: radius 38
    // starts at 12,53, peaks at 50,15 and ends at 88,53.
    half.addCentredArc (50.0f, 53.0f, rho, rho, 0.0f, -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi, true);
    half.applyTransform (grid);

    if (dashed)
    {
        const float lengths[] = { 0.8f * u, 2.2f * u };
        juce::Path dashes;
        // The dashed stroke comes back as finished outlines, which is why it is filled and not
        // stroked.
        juce::PathStrokeType (juce::jmax (0.6f, 2.4f * u), juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashes, half, lengths, 2);
        g.fillPath (dashes);
    }
    else
    {
        g.strokePath (half, juce::PathStrokeType (juce::jmax (0.6f, k * u), juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }
}

void symbol (juce::Graphics& g, juce::Rectangle<float> area, Colours colours, Hand hand, bool lit)
{
    const float u = juce::jmin (area.getWidth(), area.getHeight()) / 100.0f;
    // Written as a negation so that NaN is turned away along with empty areas.
    if (! (u > 0.0f))
        return;
    // Centres the square grid: an area 200 by 100 at the origin has u = 1 and starts the grid at x
    // = 50.
    const auto grid = juce::AffineTransform::scale (u).translated (area.getCentreX() - 50.0f * u,
                                                                     area.getCentreY() - 50.0f * u);
    const auto inner = lit ? colours.accent : colours.ink;
    const float base = juce::jmax (0.6f, 2.4f * u);

    auto strokeGrid = [&] (juce::Path p, float width, juce::PathStrokeType::EndCapStyle ends)
    {
        p.applyTransform (grid);
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::mitered, ends));
    };

    // Frame.
    g.setColour (colours.ink);
    juce::Path frame;
    frame.addRoundedRectangle (4.0f, 4.0f, 92.0f, 92.0f, 18.0f);
    strokeGrid (frame, base, juce::PathStrokeType::butt);

    // The dome: a ring of ticks, a solid arc and the inner arc round the sun.
    arc (g, grid, u, 38.0f, 0.0f, true);
    arc (g, grid, u, 29.0f, 5.6f, false);
    // arc draws in the current colour, so the order matters: the two outer arcs are done in ink
    // before this switch for the inner arc and the sun.
    g.setColour (inner);
    arc (g, grid, u, 18.0f, 5.6f, false);
    g.fillEllipse (juce::Rectangle<float> (44.0f, 47.0f, 12.0f, 12.0f).transformedBy (grid));

    // The horizon and its falling bars.
    g.setColour (colours.ink);
    // The ends of each bar add up to 100, which centres it at x = 50 while the bars grow shorter
    // and thinner downward.
    const struct { float y, x0, x1, w; } bars[] = { { 63.0f, 12.0f, 88.0f, 5.6f },
                                                    { 73.0f, 24.0f, 76.0f, 4.2f },
                                                    { 82.0f, 36.0f, 64.0f, 3.0f } };
    for (const auto& b : bars)
    {
        juce::Path bar;
        bar.startNewSubPath (b.x0, b.y);
        bar.lineTo (b.x1, b.y);
        strokeGrid (bar, juce::jmax (0.6f, b.w * u), juce::PathStrokeType::butt);
    }

    // The hand's line under it all.
    g.setColour (hand.colour.withAlpha ((juce::uint8) 0xd9));
    juce::Path line;
    line.startNewSubPath (44.0f, 90.0f);
    line.lineTo (56.0f, 90.0f);
    // 0.7 * u passes the 0.6 pixel minimum only once the area's shorter side exceeds about 86
    // pixels.
    strokeGrid (line, juce::jmax (0.6f, 0.7f * u), juce::PathStrokeType::butt);
}
} // namespace vesk::mark
