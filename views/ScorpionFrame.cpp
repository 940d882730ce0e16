/*
 * Paints one frame of the view from back to front: the grainy field, the scorpion, the step strip
 * and last the text plates, so the text lies over the rest. Colours here are looked up from the
 * current skin at each paint, so a change of skin shows at the next one. The field keeps its
 * background picture, a column map and four grain tiles between frames, and rebuilds the first two
 * when the size, scale or colours change. The strip reads its steps from the processor's pattern
 * bank, while the playing positions, pattern letters and tempo come from `shown`.
 */
#include "views/ScorpionView.h"

#include "lookandfeel/Legible.h"
#include "lookandfeel/LookAndFeel.h"
#include "lookandfeel/Skin.h"
#include "model/PelquenParams.h"
#include "processor/Processor.h"
#include "views/kit/Plate.h"

#include <cmath>

namespace vesk::pelquen::ui
{
namespace
{
// The index goes into the colour table unchecked, so callers must pass an entry that exists in
// every skin. The colour keeps the alpha stored in the table, which is why callers that need an
// opaque colour set it themselves.
juce::Colour palette (int n)
{
    return juce::Colour (getPalette ((Skin) currentSkin).colours[(size_t) n]);
}

// Metal skins take the lit colour from their own palette, the others share one fixed colour.
juce::Colour litColour()
{
    const auto& p = getPalette ((Skin) currentSkin);
    return p.metal ? juce::Colour (p.colours[9]) : juce::Colour (0xff5ff0c8);
}

const juce::Colour amber { 0xffffb02a };

juce::String patternLetter (int pattern)
{
    // Pattern 0 gives "A" and 7 gives "H". Anything outside that range, such as -1, gives an empty
    // string.
    return pattern >= 0 && pattern < 8 ? juce::String::charToString ((juce::juce_wchar) ('A' + pattern)) : juce::String();
}
} // namespace

ScorpionView::~ScorpionView() = default;

//==============================================================================
void ScorpionView::makeGrain()
{
    for (int j = 0; j < 4; ++j)
    {
        // A software image keeps its pixels in plain memory, so the rows can be written directly
        // as PixelARGB.
        juce::Image tile (juce::Image::ARGB, 128, 128, true, juce::SoftwareImageType());
        juce::Image::BitmapData data (tile, juce::Image::BitmapData::writeOnly);
        // The seed is worked out in unsigned arithmetic, which wraps by definition. It differs for
        // each tile, so the four tiles carry different grain.
        const auto seed = (std::uint32_t) j * 932021353u - 1452111551u;
        for (int y = 0; y < 128; ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            for (int x = 0; x < 128; ++x)
            {
                const float v = hash01 (seed + (std::uint32_t) y * 668265263u + (std::uint32_t) x * 374761393u);
                // Values up to 0.5 stay clear, so about half the pixels carry no grain. The rest
                // spread over the full range: 0.75 gives an alpha of 128.
                const auto a = v > 0.5f ? (juce::uint8) juce::roundToInt (2.0f * (v - 0.5f) * 255.0f) : (juce::uint8) 0;
                row[x].setARGB (a, a, a, a); // white, premultiplied
            }
        }
        grain[(size_t) j] = tile;
    }
}

// The field, its radial tint and the grain, as one picture at the physical scale. The
// field and tint change only with the size and the skin, so they are drawn once; each
// frame lays this frame's grain tile over a copy, tiled from its anchor at opacity 0.06
// (white over the field), and the picture goes down in one copy.
void ScorpionView::paintField (juce::Graphics& g)
{
    // The tiles are made at the first paint. makeGrain fills all four together, so testing the
    // first is enough.
    if (grain[0].isNull())
        makeGrain();

    const float w = (float) getWidth(), h = (float) getHeight();
    // The field must be opaque, because the background image below is created without being
    // cleared and this colour is what covers it.
    const auto fieldColour = palette (3).withAlpha ((juce::uint8) 0xff);
    const auto tint = juce::Colour (getPalette ((Skin) currentSkin).metal ? 0x1affb02au : 0x1a9d8cffu);
    const float k = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // At least one pixel each way, so a view with no size still gets valid images.
    const int pw = juce::jmax (1, juce::roundToInt (w * k)), ph = juce::jmax (1, juce::roundToInt (h * k));

    // The view size is compared as well as the pixel size, since 100 wide at scale 2 and 200 wide
    // at scale 1 both give 200 pixels but need different column maps.
    const juce::Point<int> size { getWidth(), getHeight() };
    if (background.getWidth() != pw || background.getHeight() != ph || backgroundSize != size || backgroundField != fieldColour
        || backgroundTint != tint)
    {
        background = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());
        {
            // The inner block ends this Graphics before the pixels of the background are read
            // further down.
            juce::Graphics bg (background);
            bg.addTransform (juce::AffineTransform::scale ((float) pw / juce::jmax (w, 1.0f), (float) ph / juce::jmax (h, 1.0f)));
            bg.fillAll (fieldColour);
            // A radial gradient centred on the middle of the top edge with the view's height as
            // its radius. It ends in the field's own colour at zero alpha, so it fades out without
            // darkening on the way.
            bg.setGradientFill (juce::ColourGradient (tint, w / 2.0f, 0.0f, fieldColour.withAlpha ((juce::uint8) 0), w / 2.0f, h, true));
            bg.fillAll();
        }
        field = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());
        fieldColumn.resize ((size_t) pw);
        fieldWeights.resize ((size_t) pw * 3);
        // Maps each physical column to the view pixel under its centre, so a grain dot is one view
        // pixel wide at any scale. With w = 100 and pw = 200, column 3 gives 3.5 * 100 / 200 =
        // 1.75, so view pixel 1.
        for (int x = 0; x < pw; ++x)
            fieldColumn[(size_t) x] = (int) std::floor (((float) x + 0.5f) * w / (float) pw);
        backgroundSize = size;
        backgroundField = fieldColour;
        backgroundTint = tint;
    }

    const auto v = (std::uint32_t) frameCount * 374761393u;
    // The second remainder keeps the index in 0..3 for a negative frame count too: -1 becomes 3.
    const auto& tile = grain[(size_t) (((frameCount % 4) + 4) % 4)];
    // The hash stays below 1, so the anchor falls in 0..127, one tile's width. A new anchor each
    // frame hides the fact that the same four tiles come round again.
    const int ax = (int) std::floor (128.0f * hash01 (v - 585168546u));
    const int ay = (int) std::floor (128.0f * hash01 (v + 83096717u));
    {
        const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData grainData (tile, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (field, juce::Image::BitmapData::writeOnly);
        auto* weights = fieldWeights.data();
        for (int y = 0; y < ph; ++y)
        {
            // The mask wraps to the 128-pixel tile and also works for negative differences: -5
            // becomes 123.
            const int ty = (((int) std::floor (((float) y + 0.5f) * h / (float) ph) - ay) & 127);
            const auto* grainRow = reinterpret_cast<const juce::PixelARGB*> (grainData.getLinePointer (ty));
            // 0.06 of the tile's alpha in 1/256 steps, once for each byte of the row.
            for (int x = 0; x < pw; ++x)
            {
                // A full alpha of 255 gives (255 * 3948 + 32768) >> 16 = 15, which is 0.06 of 256
                // rounded down to a whole step.
                const auto a = (std::uint16_t) ((grainRow[(fieldColumn[(size_t) x] - ax) & 127].getAlpha() * 3948 + 32768) >> 16);
                // The same weight is stored for all three channels, so the blend below can run
                // over plain bytes, whatever the channel order.
                weights[3 * x] = weights[3 * x + 1] = weights[3 * x + 2] = a;
            }
            // White over the field: each channel moves toward 255 by the weight.
            const auto* in = from.getLinePointer (y);
            auto* out = to.getLinePointer (y);
            const int bytes = 3 * pw;
            // With a weight of 15 a black channel becomes 15 and a channel at 255 stays there. The
            // weight never passes 15, so the sum cannot overflow a byte.
            for (int i = 0; i < bytes; ++i)
                out[i] = (juce::uint8) (in[i] + (((std::uint16_t) (255 - in[i]) * weights[i] + 128) >> 8));
        }
    }
    // Scales the physical picture back to view units, which the context's own scale then undoes.
    g.drawImageTransformed (field, juce::AffineTransform::scale (w / (float) pw, h / (float) ph));
}

void ScorpionView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::white); // images take the fill's opacity
    paintField (g);
    // The bottom 70 pixels are left to the strip. paintPlates subtracts the same 70 to place its
    // lower row, so the two must change together.
    paintScorpion (g, { 0.0f, 0.0f, w, juce::jmax (h - 70.0f, 0.0f) });
    paintStrip (g);
    paintPlates (g);
}

//==============================================================================
void ScorpionView::paintStrip (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto strip = stripOf (w, h);
    const float top = strip.top;
    const auto text = palette (8);
    const auto lit = litColour();

    if (w > 16.0f)
    {
        g.setColour (text.withAlpha ((juce::uint8) 0x14));
        g.fillRect (8.0f, (float) juce::roundToInt (top + 1.0f), w - 16.0f, 1.0f);
    }

    // Four pages of 16 steps cover 64 steps. An unset callback shows page 0.
    const int page = juce::jlimit (0, 3, getPage ? getPage() : 0);
    const int q = 16 * page;
    // -1 stands for no held step and matches nothing, because n is never negative.
    const int held = getHeldStep ? getHeldStep() : -1;
    const int t = chosenTrack();
    const auto& pattern = processor.bank.patterns[(size_t) processor.patternSlot()];
    const auto label = vesk::legible::reach (palette (7), palette (1), 5.0f);

    g.setFont (LookAndFeel::data (9.0f));
    for (int r = 0; r < 4; ++r)
    {
        const float y = strip.rowY (r);
        const bool chosen = r == t;
        const auto row = chosen ? lit : text;
        g.setColour (chosen ? lit : label);
        g.drawText (getTrackName (r), juce::Rectangle<float> (6.0f, y - 6.0f, 26.0f, 12.0f), juce::Justification::centredLeft, false);

        const auto& track = pattern.tracks[(size_t) r];
        for (int c = 0; c < 16; ++c)
        {
            const int n = q + c;
            const float x = strip.columnX (c);
            // Steps past the track's own length get only a faint dot. The `continue` also skips
            // the lock, condition, held and hover marks for them.
            if (n >= track.length)
            {
                g.setColour (text.withAlpha ((juce::uint8) 0x0f));
                g.fillEllipse (x - 1.0f, y - 1.0f, 2.0f, 2.0f);
                continue;
            }
            const auto& step = track.steps[(size_t) n];
            // The playing step is looked up per track, so tracks of different lengths each show
            // their own position.
            const bool playing = shown.running && n == shown.currentStep[r];
            if (step.trig)
            {
                // An accented step is drawn as a taller, thicker pair of slanted strokes.
                const float sh = step.accent ? 2.5f : 1.75f;
                const float th = step.accent ? 1.6f : 1.1f;
                g.setColour (playing ? amber : row.withAlpha ((juce::uint8) (chosen ? 0xd9 : 0x80)));
                g.drawLine (x - 3.0f, y + sh, x - 1.5f, y - sh, th);
                g.drawLine (x + 1.5f, y + sh, x + 3.0f, y - sh, th);
                // The slide dash has no colour of its own: it takes the one just set for the
                // strokes, amber while playing.
                if (step.slide)
                    g.drawLine (x - 7.0f, y + 2.0f, x - 4.0f, y + 2.0f, 0.8f);
            }
            else
            {
                g.setColour (playing ? amber.withAlpha ((juce::uint8) 0xe6) : row.withAlpha ((juce::uint8) 0x33));
                g.fillEllipse (x - 1.0f, y - 1.0f, 2.0f, 2.0f);
            }

            const bool locked = std::any_of (step.locks.begin(), step.locks.end(), [] (const auto& l) { return ! l.isEmpty(); });
            if (locked)
            {
                g.setColour (juce::Colour (0xccffb02a));
                g.drawEllipse (x + 3.0f, y - 6.0f, 3.0f, 3.0f, 0.8f);
            }
            if (step.cond != 0)
            {
                g.setColour (row.withAlpha ((juce::uint8) 0x99));
                g.fillRect (x - 3.0f, y + 5.0f, 6.0f, 1.0f);
            }
            // The held step carries no track number, so its box is drawn on the chosen track
            // alone.
            if (chosen && n == held)
            {
                g.setColour (amber);
                g.drawRect (x - 7.0f, y - 7.0f, 14.0f, 14.0f, 1.0f);
            }
            // hoverStep packs track and step into one number: step 5 of track 2 is 2 * 64 + 5 =
            // 133. A negative value matches no step.
            if (r * 64 + n == hoverStep)
            {
                g.setColour (text.withAlpha ((juce::uint8) 0x66));
                g.drawEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f, 0.8f);
            }
        }
    }

    // Lines between each group of four steps.
    if (h - 4.0f > top + 4.0f)
    {
        g.setColour (text.withAlpha ((juce::uint8) 0x12));
        for (int k = 4; k <= 12; k += 4)
            g.fillRect ((float) juce::roundToInt (42.0f + (float) k * strip.columnPitch), top + 4.0f, 1.0f, h - 8.0f - top);
    }
}

juce::String ScorpionView::trackPlateText() const
{
    const int t = chosenTrack();
    auto valueText = [this, t] (int entry) { return processor.params[(size_t) indexOf (t, entry)]->getCurrentValueAsText(); };
    juce::String text = "TRACK " + getTrackName (t) + "   " + noteName (juce::roundToInt (heard (indexOf (t, kNote))))
                      + "   CUTOFF " + valueText (kCutoff) + "   RES " + valueText (kResonance);
    // The switch is stored as a float and counts as on from 0.5 up.
    if (processor.rawValues[(size_t) indexOf (t, kMute)]->load() >= 0.5f)
        text << "   MUTE";
    return text;
}

juce::String ScorpionView::patternPlateText (const Display& d)
{
    juce::String text = "PATTERN " + patternLetter (d.playingPattern);
    // A negative queued pattern means none is waiting. The separator has bytes outside ASCII, so
    // it must go through CharPointer_UTF8 to be read correctly.
    if (d.queuedPattern >= 0)
        text << juce::String (juce::CharPointer_UTF8 ("  \xe2\x96\xb8 ")) << patternLetter (d.queuedPattern);
    text << "   " << juce::String (d.bpm, 1) << " BPM";
    if (d.fill)
        text << "   FILL";
    return text;
}

// Minutes, seconds and thirtieths of a second.
juce::String ScorpionView::clockText (double seconds)
{
    const double whole = std::floor (seconds);
    const auto secs = (long long) whole;
    // 75.5 seconds gives "01:15:15", as half a second is 15 thirtieths. Minutes are not carried
    // into hours, so an hour shows as "60:00:00".
    return juce::String::formatted ("%02lld:%02lld:%02d", secs / 60, secs % 60, (int) std::floor ((seconds - whole) * 30.0));
}

void ScorpionView::paintPlates (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float hd = juce::jmax ((float) getHeight() - 70.0f, 0.0f);
    const vesk::anima::Ink ink { palette (3).withAlpha ((juce::uint8) 0xff), palette (8).withAlpha ((juce::uint8) 0xff) };
    const auto data = LookAndFeel::data (10.0f);

    vesk::anima::plates::plate (g, trackPlateText(), 12.0f, 18.0f, data, ink, false, false, true);
    vesk::anima::plates::plate (g, patternPlateText (shown), w - 12.0f, 18.0f, data, ink, true, false, true);
    const float y = hd - 8.0f;
    vesk::anima::plates::plate (g, clockText (clock), 12.0f, y, data, ink, false, true, true);

    // The lower right corner holds one text at a time: a touch readout wins over any hint, and a
    // hovered step's help wins over that of a hovered control.
    if (touch.readout.isNotEmpty())
        vesk::anima::plates::plate (g, touch.readout, w - 12.0f, y, LookAndFeel::font (12.0f), ink, true, false, false);
    else
    {
        const auto hint = hoverStep >= 0 ? hoverHelp : (touch.hover != nullptr ? touch.hover->help : juce::String());
        if (hint.isNotEmpty())
            vesk::anima::plates::plate (g, hint, w - 12.0f, y, data, ink, true, true, true);
    }
}
} // namespace vesk::pelquen::ui
