/*
 * A panel of tickable chips, quick keys that tick a set of them, an amount slider and keys to
 * roll, close or switch to the original sound. Ticking by quick key, restored state or constructor
 * goes through pick, and a clicked chip goes straight to tickRule, so the roll key is enabled only
 * while something is ticked. Rolling changes nothing here: it hands the ticked keys and the amount
 * to onRoll. layout works out the rectangles from plain numbers, resized applies them, and paint
 * places its texts around them.
 */
#include "views/RandomDock.h"

#include "lookandfeel/LookAndFeel.h"

#include <limits>

namespace vesk::pelquen::ui
{
namespace
{
// In percent, for both the starting value and the double-click value. The slider's tooltip spells
// out 60%, so the two must change together.
constexpr double defaultAmount = 60.0;

// The leading integer the way the C library reads one (blanks, a sign, digits up to the
// first non-digit; none gives 0), saturating instead of overflowing on a long run of digits.
int leadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;
    // The pointer moves past either sign, but only one is read: "--5" stops at the second sign and
    // gives 0.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;
    // Held at limit + 1, so value * 10 + 9 fits easily in 64 bits however many digits follow.
    // "99999999999" stops at 2147483648, which becomes 2147483647 below, or -2147483648 after a
    // minus sign.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (limit + 1, value * 10 + (*p - '0'));

    if (negative)
        return (int) -value; // -(limit + 1) is the smallest int
    return (int) juce::jmin (limit, value);
}

// Neighbouring spaces give empty tokens: "a  b" becomes "a", "" and "b". Empty text gives no
// tokens at all.
juce::StringArray splitAtSpaces (const juce::String& text)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;
    for (int start = 0;;)
    {
        const int space = text.indexOfChar (start, ' ');
        tokens.add (text.substring (start, space < 0 ? text.length() : space));
        if (space < 0)
            return tokens;
        start = space + 1;
    }
}

void makePill (juce::Component& c)
{
    c.getProperties().set ("style", "pill");
}
} // namespace

//==============================================================================
RandomDock::RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& initiallyTicked, Words w)
    : words (std::move (w))
{
    // Needed for keyPressed to receive Return and Esc.
    setWantsKeyboardFocus (true);

    for (const auto& c : chipList)
    {
        auto* chip = chips.add (new ChipButton (c.key));
        chip->setTooltip (c.tooltip);
        // JUCE flips the toggle state before it calls onClick, so tickRule already sees the new
        // tick.
        chip->setClickingTogglesState (true);
        makePill (*chip);
        chip->onClick = [this] { tickRule(); };
        addAndMakeVisible (chip);
    }

    for (const auto& q : quickList)
    {
        auto* key = quicks.add (new juce::TextButton (q.label));
        makePill (*key);
        key->setTooltip ("Tick " + ((size_t) q.keys.size() == chipList.size() ? juce::String ("everything")
                                                                                : q.keys.joinIntoString (", ")));
        // A copy for the callback, because quickList is gone once the constructor returns.
        const auto keys = q.keys;
        key->onClick = [this, keys] { pick (keys); };
        quickKeys.push_back (q.keys);
        addAndMakeVisible (key);
    }

    amount.setSliderStyle (juce::Slider::LinearHorizontal);
    amount.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    amount.setRange (0.0, 100.0, 1.0);
    amount.setValue (defaultAmount, juce::dontSendNotification);
    amount.setDoubleClickReturnValue (true, defaultAmount); // Alt-click too
    amount.setTooltip ("AMOUNT: subtle (a nudge from where it is) .. wild (anything goes). Double-click = 60%");
    amount.onValueChange = [this] { repaint(); };
    addChildComponent (amount);
    amount.setVisible (words.showAmount);

    makePill (act);
    act.setToggleState (true, juce::dontSendNotification);
    act.setButtonText (words.act);
    act.setTooltip (words.actTooltip);
    act.onClick = [this] { roll(); };
    addAndMakeVisible (act);

    makePill (close);
    close.setButtonText (words.close);
    close.setTooltip (words.closeTooltip);
    close.onClick = [this] { if (onClose) onClose(); };
    addAndMakeVisible (close);

    makePill (original);
    original.onClick = [this] { if (onOriginal) onOriginal(); };
    addChildComponent (original);

    setOriginal (false, false);
    // Comes after the chips and the roll key are set up, since it ticks the former and enables or
    // disables the latter.
    pick (initiallyTicked);
}

RandomDock::RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& initiallyTicked)
    : RandomDock (std::move (chipList), std::move (quickList), initiallyTicked, Words())
{
}

RandomDock::~RandomDock() = default;

//==============================================================================
juce::StringArray RandomDock::tickedKeys() const
{
    // The keys come in the order of the chips, not in the order they were ticked.
    juce::StringArray keys;
    for (auto* chip : chips)
        if (chip->getToggleState())
            keys.add (chip->key);
    return keys;
}

void RandomDock::tickRule()
{
    act.setEnabled (! tickedKeys().isEmpty());
    repaint();
}

void RandomDock::roll()
{
    // Tested here as well as through the disabled key, because Return calls roll directly. The
    // slider's 0..100 reaches onRoll as 0..1, so 60 arrives as 0.6.
    const auto keys = tickedKeys();
    if (keys.isEmpty())
        return;
    if (onRoll)
        onRoll (keys, (float) (amount.getValue() / 100.0));
}

void RandomDock::pick (const juce::StringArray& keys)
{
    // Replaces the whole selection: chips not named are unticked, and keys without a chip are
    // ignored. No notifications are sent, so tickRule runs once at the end instead of once per
    // chip.
    for (auto* chip : chips)
        chip->setToggleState (keys.contains (chip->key), juce::dontSendNotification);
    tickRule();
}

void RandomDock::setOriginal (bool visible, bool back)
{
    // Packs both flags into one number to compare with the last call: hidden is 0, visible 2,
    // visible and back 3. An unchanged state returns early and costs no new layout or repaint.
    const int state = (back ? 1 : 0) + (visible ? 2 : 0);
    if (state == originalState)
        return;
    originalState = state;

    original.setVisible (visible);
    original.setButtonText (back ? "BACK TO RANDOM" : "ORIGINAL");
    // Must be set before resized(), which reads this toggle state to choose between the narrow and
    // the wide key.
    original.setToggleState (back, juce::dontSendNotification);
    original.setTooltip (back ? "BACK TO RANDOM: the last roll again (one undo step)"
                              : "ORIGINAL: the sound you had before you rolled (one undo step). Click again: back to the roll");
    resized(); // its width depends on its words
    repaint();
}

juce::String RandomDock::getState() const
{
    // Gives, for example, "60|a b". Keys are joined with spaces and split at spaces again by
    // setState, so a key containing a space would not survive the round trip.
    return juce::String ((int) amount.getValue()) + "|" + tickedKeys().joinIntoString (" ");
}

void RandomDock::setState (const juce::String& state)
{
    // Text without a bar is ignored as a whole, so the amount and the ticks stay as they are.
    const int bar = state.indexOfChar ('|');
    if (bar < 0)
        return;
    // Out-of-range numbers are clamped: "250|" gives 100, and text without a leading number gives
    // 0. The slider sends no notification, so the repaint comes from pick.
    amount.setValue (juce::jlimit (0, 100, leadingInt (state.substring (0, bar))), juce::dontSendNotification);
    pick (splitAtSpaces (state.substring (bar + 1)));
}

juce::String RandomDock::amountCaption (double value)
{
    // The lower bound belongs to each band: 24 is SUBTLE, 25 MILD, 50 BOLD and 80 WILD. The
    // default reads "BOLD  60%".
    const char* word = value < 25.0 ? "SUBTLE" : value < 50.0 ? "MILD" : value < 80.0 ? "BOLD" : "WILD";
    return juce::String (word) + "  " + juce::String ((int) value) + "%";
}

//==============================================================================
RandomDock::Layout RandomDock::layout (int width, int height, int numChips, const std::vector<int>& quickWidths, bool originalBack)
{
    // Gives one rectangle per chip and one per quick key even when the space runs out, because
    // resized indexes them by position. Sizes are limited to what is left, so they shrink to zero
    // rather than go negative.
    Layout out;
    out.wide = width >= 540;

    auto area = juce::Rectangle<int> (16, 0, juce::jmax (0, width - 32), juce::jmax (0, height));
    area.removeFromTop (38); // the panel's title

    if (numChips > 0)
    {
        const int aw = area.getWidth();
        // A chip needs 72 pixels plus a gap of 6, and the last one in a row needs no gap, hence aw
        // + 6. At width 540, aw is 508 and 514 / 78 gives 6 per row; 10 chips then take 2 rows,
        // each chip (514 - 36) / 6 = 79 wide.
        const int perRow = juce::jmin (juce::jmax (1, (aw + 6) / 78), numChips);
        const int rows = (numChips + perRow - 1) / perRow;
        const int chipWidth = (aw + 6 - 6 * perRow) / perRow;

        for (int r = 0; r < rows; ++r)
        {
            auto strip = area.removeFromTop (juce::jmin (24, area.getHeight()));
            for (int k = 0; k < perRow && (int) out.chips.size() < numChips; ++k)
            {
                if (k > 0)
                    strip.removeFromLeft (6);
                out.chips.push_back (strip.removeFromLeft (juce::jmax (0, juce::jmin (chipWidth, strip.getWidth()))));
            }
            area.removeFromTop (6);
        }
    }

    area.removeFromTop (4);
    auto quickRow = area.removeFromTop (juce::jmin (24, area.getHeight()));
    const int least = out.wide ? 66 : 56;
    for (const int labelWidth : quickWidths)
    {
        // The label plus 22 pixels of padding, but at least the minimum and at most the rest of
        // the row; keys that find the row full get width 0.
        const int w = juce::jmin (juce::jmax (least, labelWidth + 22), quickRow.getWidth());
        out.quicks.push_back (quickRow.removeFromLeft (w));
        quickRow.removeFromLeft (6);
    }

    // A wide panel leaves 70 pixels before the slider for the word AMOUNT, which paint draws
    // there; a narrow one leaves it out. 96 pixels stay free on the right for the caption: with
    // amountX 300 and width 540, the slider gets 540 - 300 - 96 = 144.
    const int amountX = quickRow.getX() + (out.wide ? 70 : 4);
    out.amount = { amountX, quickRow.getY(), juce::jmax (0, juce::jmin (160, width - amountX - 96)), quickRow.getHeight() };

    const int stripHeight = juce::jmin (36, juce::jmax (0, height));
    // The strip starts 36 pixels above the bottom and is then cut to 24, which leaves a margin of
    // 12 below the keys.
    auto strip = juce::Rectangle<int> (16, height - stripHeight, juce::jmax (0, width - 32), stripHeight);
    strip.setHeight (juce::jmax (0, stripHeight - 12));
    // Keys are cut from the right, so in a narrow panel the roll key gets its width first and
    // ORIGINAL is the first to shrink. Its place is set aside even while it is hidden.
    const auto fromRight = [&strip] (int w) { return strip.removeFromRight (juce::jmin (w, strip.getWidth())); };
    out.act = fromRight (88);
    strip.removeFromRight (6);
    out.close = fromRight (76);
    strip.removeFromRight (6);
    out.original = fromRight (originalBack ? 128 : 92);
    return out;
}

void RandomDock::resized()
{
    std::vector<int> quickWidths;
    const auto f = LookAndFeel::font (12.5f);
    // The label widths are measured here and passed in as numbers, so layout needs neither a font
    // nor a component.
    for (auto* q : quicks)
        quickWidths.push_back ((int) f.getStringWidthFloat (q->getButtonText()));

    const auto l = layout (getWidth(), getHeight(), chips.size(), quickWidths, original.getToggleState());
    wide = l.wide;
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (l.chips[(size_t) i]);
    for (int i = 0; i < quicks.size(); ++i)
        quicks[i]->setBounds (l.quicks[(size_t) i]);
    amount.setBounds (l.amount);
    act.setBounds (l.act);
    close.setBounds (l.close);
    original.setBounds (l.original);
}

//==============================================================================
void RandomDock::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (p.colour (0, 0xf0));
    g.fillRoundedRectangle (bounds, 3.0f);
    LookAndFeel::drawPanel (g, bounds, 0.0f, words.title, true);

    if (words.showAmount)
    {
        const auto s = amount.getBounds();
        g.setFont (LookAndFeel::font (12.5f));
        if (wide)
        {
            g.setColour (secondaryText (p));
            g.drawText ("AMOUNT", juce::Rectangle<int> (s.getX() - 64, s.getY(), 58, s.getHeight()),
                        juce::Justification::centredRight, false);
        }
        g.setColour (p.colour (8));
        g.drawText (amountCaption (amount.getValue()), juce::Rectangle<int> (s.getRight() + 8, s.getY(), 90, s.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    const bool noted = message.isNotEmpty();
    // The text starts at x = 16, so taking 28 off the key's left edge ends it 12 pixels before
    // that key. While ORIGINAL is hidden, the text may run on to CLOSE.
    const int end = (original.isVisible() ? original.getX() : close.getX()) - 28;
    g.setFont (LookAndFeel::font (13.0f));
    g.setColour (noted ? p.colour (8, 0xcc) : secondaryText (p));
    g.drawText (noted ? message : words.hint, juce::Rectangle<int> (16, getHeight() - 36, juce::jmax (0, end), 24),
                juce::Justification::centredLeft, true);
}

bool RandomDock::keyPressed (const juce::KeyPress& key)
{
    // Combinations such as Ctrl+Return are left unhandled, so JUCE offers them to the parent
    // components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        roll();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Esc counts as handled even without a callback, so it does not travel on to a parent.
        if (onClose)
            onClose();
        return true;
    }
    return false;
}
} // namespace vesk::pelquen::ui
