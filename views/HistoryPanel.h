#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::pelquen::ui
{
// The rows of the undo history as the panel shows them: the steps that can be redone at
// the top (farthest first), the present, older steps, and "OPENED" last. Plain data, so
// rows and clicks can be checked without a window.
struct HistoryRows
{
    juce::StringArray past;   // performed steps, newest first
    juce::StringArray future; // steps that can be redone, the next one first

    enum class Kind { future, current, past, opened };

    struct Row
    {
        Kind kind = Kind::past;
        juce::String label; // upper case; "OPENED" on the last row
        juce::String time;  // "%H:%M:%S" local time; empty for a step without one
    };

    // What a click on a row does.
    struct Jump
    {
        int undos = 0;
        int redos = 0;
        juce::String message; // empty for the present row
    };

    int size() const noexcept { return future.size() + past.size() + 1; }
    int present() const noexcept { return future.size(); }
    Row row (int r) const;
    Jump jump (int r) const;

    bool operator== (const HistoryRows& other) const { return past == other.past && future == other.future; }
    bool operator!= (const HistoryRows& other) const { return ! operator== (other); }

    static HistoryRows of (const juce::UndoManager& undoManager);
};

// The HISTORY panel: every step of the undo history, one row each; a click goes there.
// It reads nothing but the undo manager, reloads every 200 ms, and never deletes itself:
// its CLOSE key and Esc call onClose, and its creator closes it later.
class HistoryPanel : public juce::Component,
                     public juce::ListBoxModel,
                     public juce::Timer
{
public:
    explicit HistoryPanel (juce::UndoManager& undoManager);
    ~HistoryPanel() override;

    // The undo-step name of a label (label, character 31, milliseconds since 1970) and the
    // label back from a name ("CHANGE" when empty).
    static juce::String name (const juce::String& text);
    static juce::String labelOf (const juce::String& name);

    // Re-reads the history; the list is touched only when a name differs, stamps included.
    void reload();

    std::function<void()> onClose;
    std::function<void (const juce::String&)> onStatus;

    // The rows as last reloaded; a click counts from these.
    const HistoryRows& rows() const noexcept { return shown; }
    juce::ListBox& listBox() noexcept { return list; }
    juce::TextButton& closeKey() noexcept { return close; }

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void timerCallback() override;

    // Undoes or redoes to a row, reloads and reports (the list's click does this).
    void goTo (int row);

private:
    juce::UndoManager& undo;
    juce::ListBox list;
    juce::TextButton close { "CLOSE" };
    HistoryRows shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};
} // namespace vesk::pelquen::ui
