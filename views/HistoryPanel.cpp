/*
 * Shows the undo history as a list, newest step on top, and moves through it on a click.
 * HistoryRows is a snapshot of the undo manager's names that maps each row to a step and to the
 * undos or redos needed to reach it. The panel draws from the snapshot in shown, and a timer
 * replaces it when the manager's lists differ. A click works out its jump from that snapshot, runs
 * it on the manager and reloads.
 */
#include "views/HistoryPanel.h"

#include "lookandfeel/LookAndFeel.h"
#include "model/UndoNames.h"

namespace vesk::pelquen::ui
{
namespace
{
juce::String stepCount (int n)
{
    return juce::String (n) + (n == 1 ? " STEP" : " STEPS");
}

// A name without a positive stamp gives an empty string, which the painter takes as no time to
// draw.
juce::String timeOf (const juce::String& name)
{
    const auto stamp = undoStampOf (name);
    return stamp > 0 ? juce::Time (stamp).formatted ("%H:%M:%S") : juce::String();
}
} // namespace

//==============================================================================
HistoryRows::Row HistoryRows::row (int r) const
{
    // JUCE lists both directions with the nearest step first, so the redo list is read backwards.
    // With future [a, b] and past [c, d] the rows are b, a, c, d, OPENED, and row 2, the value of
    // f, is the current one.
    const int f = future.size();
    if (r < 0 || r >= size())
        return {};

    Row out;
    if (r == f + past.size())
    {
        // With nothing to undo, the OPENED row falls on index f and is itself the present state.
        out.kind = past.isEmpty() ? Kind::current : Kind::opened;
        out.label = "OPENED";
        return out;
    }

    const auto& name = r < f ? future[f - 1 - r] : past[r - f];
    out.kind = r < f ? Kind::future : r == f ? Kind::current : Kind::past;
    out.label = undoLabelOf (name).toUpperCase();
    out.time = timeOf (name);
    return out;
}

// Counts the steps between a row and the present row f. With two redoable steps, row 0 needs 2
// redos, row 2 needs nothing and row 4 needs 2 undos. For the present row the message stays empty,
// which goTo() reads as nothing to report.
HistoryRows::Jump HistoryRows::jump (int r) const
{
    Jump out;
    const int f = future.size();
    if (r < f)
    {
        out.redos = f - r;
        out.message = "REDO  |  FORWARD " + stepCount (out.redos);
    }
    else
    {
        out.undos = r - f;
        if (out.undos > 0)
            out.message = "UNDO  |  BACK " + stepCount (out.undos);
    }
    return out;
}

HistoryRows HistoryRows::of (const juce::UndoManager& undoManager)
{
    return { undoManager.getUndoDescriptions(), undoManager.getRedoDescriptions() };
}

//==============================================================================
juce::String HistoryPanel::name (const juce::String& text) { return undoName (text); }
juce::String HistoryPanel::labelOf (const juce::String& name) { return undoLabelOf (name); }

HistoryPanel::HistoryPanel (juce::UndoManager& undoManager)
    : undo (undoManager)
{
    list.setModel (this);
    list.setRowHeight (24);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    close.getProperties().set ("style", "pill");
    close.setTooltip ("Close HISTORY (ESC)");
    close.onClick = [this] { if (onClose) onClose(); };
    addAndMakeVisible (close);

    setWantsKeyboardFocus (true);

    // The first load happens here so that the list is filled at once instead of 200 ms later.
    reload();
    startTimer (200);
}

HistoryPanel::~HistoryPanel()
{
    stopTimer();
    // The list holds a plain pointer to this panel as its model, so it is cleared while the panel
    // is still whole.
    list.setModel (nullptr);
}

void HistoryPanel::reload()
{
    auto now = HistoryRows::of (undo);
    // Leaving early when nothing changed also leaves the list's scroll position alone; otherwise
    // each tick would pull the user back to the present row.
    if (now == shown)
        return;

    // shown has to be replaced before updateContent(), which asks getNumRows() for the new count.
    shown = std::move (now);
    list.updateContent();
    list.scrollToEnsureRowIsOnscreen (shown.present());
    // The names can change while the row count stays the same, for example when a new step
    // replaces a single redoable one, so the rows are repainted explicitly.
    list.repaint();
}

void HistoryPanel::timerCallback()
{
    reload();
}

void HistoryPanel::goTo (int row)
{
    // The jump is taken as a copy from the rows the user saw, before the calls below change the
    // history. At most one of its two counts is above zero.
    const auto jump = shown.jump (row);
    for (int i = 0; i < jump.redos; ++i)
        undo.redo();
    for (int i = 0; i < jump.undos; ++i)
        undo.undo();

    // Shows the new position without waiting for the timer.
    reload();

    if (jump.message.isNotEmpty() && onStatus)
        onStatus (jump.message);
}

//==============================================================================
void HistoryPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // In a panel 300 high the list runs from 40 to 256 and the button starts at 264. The clamps
    // keep a very small panel from giving negative sizes.
    list.setBounds (12, 40, juce::jmax (0, w - 24), juce::jmax (0, h - 84));
    close.setBounds (w - 92, h - 36, 76, 24);
    // The panel is laid out after its first load: show the present from the start.
    list.scrollToEnsureRowIsOnscreen (shown.present());
}

void HistoryPanel::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (p.colour (0, 0xf5));
    g.fillRoundedRectangle (bounds, 3.0f);
    LookAndFeel::drawPanel (g, bounds, 0.0f, "HISTORY", true);

    g.setFont (LookAndFeel::font (12.0f));
    g.setColour (secondaryText (p));
    g.drawText ("CLICK A STEP TO GO THERE", juce::Rectangle<int> (16, getHeight() - 36, getWidth() - 120, 24),
                juce::Justification::centredLeft, true);
}

bool HistoryPanel::keyPressed (const juce::KeyPress& key)
{
    // Only a plain Escape is taken; other keys return false and go on to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

//==============================================================================
int HistoryPanel::getNumRows()
{
    return shown.size();
}

void HistoryPanel::paintListBoxItem (int r, juce::Graphics& g, int width, int height, bool)
{
    // JUCE may ask for rows beyond the end of the list to be painted, so the index is checked
    // before use.
    if (r < 0 || r >= shown.size())
        return;

    const auto& p = palette();
    const auto row = shown.row (r);
    const bool current = row.kind == HistoryRows::Kind::current;
    const bool future = row.kind == HistoryRows::Kind::future;

    const auto box = juce::Rectangle<int> (2, 1, juce::jmax (0, width - 4), juce::jmax (0, height - 2));

    if (current)
    {
        g.setColour (p.colour (9, (juce::uint8) (p.syncopateHeadings ? 0x29 : 0x38)));
        g.fillRoundedRectangle (box.toFloat(), 3.0f);
        g.setColour (p.colour (9));
        // In a row 24 high the box is 22, and this marker bar covers 5 to 19 at its left edge.
        g.fillRect (juce::Rectangle<int> (2, 5, 2, juce::jmax (0, box.getHeight() - 8)));
    }

    // The OPENED row is coloured like a past step unless it is the current one.
    const auto labelColour = current ? p.colour (8) : future ? faintText (p) : p.colour (8, 0xcc);
    g.setColour (labelColour);
    g.setFont (LookAndFeel::font (13.5f));
    // The label stops 72 short of the box width and the time ends 6 short of it, which leaves 66
    // for the time.
    g.drawText ((current ? "NOW   " : "") + row.label,
                juce::Rectangle<int> (12, 1, juce::jmax (0, box.getWidth() - 84), box.getHeight()),
                juce::Justification::centredLeft, true);

    if (row.time.isEmpty())
        return;
    // A redoable step shows its time as faint as its label, so the whole row reads as not applied.
    g.setColour (future ? labelColour : secondaryText (p));
    g.setFont (LookAndFeel::font (12.0f));
    g.drawText (row.time, juce::Rectangle<int> (10, 1, juce::jmax (0, box.getWidth() - 16), box.getHeight()),
                juce::Justification::centredRight, true);
}

void HistoryPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    goTo (row);
}
} // namespace vesk::pelquen::ui
