/*
 * Builds the step menu as plain data and turns a chosen id into an answer. makeStepMenu() fills
 * the lists, toPopupMenu() copies them into a JUCE menu, and answerStepMenu() edits only a copy of
 * the step, so its caller has to carry out what it returns. Both ends share one id scheme:
 * conditions count up from kFirstConditionId and micro values lie around kMicroIdOffset, so a
 * change at one end must be made at the other.
 */
#include "views/TrigKeysMenu.h"

#include "model/PelquenParams.h"
#include "model/UndoNames.h"

namespace vesk::pelquen::ui::trigkeys
{
namespace
{
// What each condition means, after its name and ": ".
const char* const conditionHelp[kNumConditions] = {
    "every time round",
    "only while FILL is held",
    "every time but while FILL is held",
    "when this track's last conditional trig played",
    "when this track's last conditional trig did not play",
    "when the track above's last conditional trig played (I looks at IV)",
    "when the track above's last conditional trig did not play",
    "only the first time round after PLAY",
    "every time round but the first",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "the first number of every second (third, fourth) time round",
    "that likely, each time round",
    "that likely, each time round",
    "that likely, each time round",
    "that likely, each time round",
    "that likely, each time round",
};

juce::String conditionName (int c)
{
    // The range check keeps a stray condition number out of the name table and yields an empty
    // text instead.
    return c >= 0 && c < kNumConditions ? juce::String (conditionNames[c]) : juce::String();
}

int locksInUse (const Step& s)
{
    int n = 0;
    for (const auto& lock : s.locks)
        if (! lock.isEmpty())
            ++n;
    return n;
}

bool holdsAnything (const Step& s)
{
    // Decides whether CLEAR STEP is enabled; a step without a trig still counts when it has a
    // micro shift or a lock.
    return s.trig || s.slide || s.accent || s.cond != 0 || s.micro != 0 || locksInUse (s) > 0;
}

juce::String microItemText (int m)
{
    // A negative number brings its own sign, so only positive ones get a plus: 5 gives "+5 / 48",
    // -5 gives "-5 / 48".
    return (m > 0 ? "+" : "") + juce::String (m) + " / 48";
}

void addItems (juce::PopupMenu& menu, const std::vector<StepMenu::Item>& items)
{
    for (const auto& item : items)
        menu.addItem (item.id, item.text, item.enabled, item.ticked);
}

juce::PopupMenu subMenu (const StepMenu::Sub& sub)
{
    juce::PopupMenu m;
    addItems (m, sub.items);
    return m;
}
} // namespace

juce::String conditionItemText (int condition)
{
    if (condition < 0 || condition >= kNumConditions)
        return {};
    return conditionName (condition) + "   " + conditionHelp[condition];
}

const StepMenu::Item* StepMenu::find (int id) const
{
    // The lists are walked by pointer, not copied, so the result points into this menu and lasts
    // only while its lists stay unchanged.
    for (const auto* list : { &top, &condition.items, &micro.items, &bottom })
        for (const auto& item : *list)
            if (item.id == id)
                return &item;
    return nullptr;
}

juce::PopupMenu StepMenu::toPopupMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (header);
    addItems (menu, top);
    menu.addSubMenu (condition.title, subMenu (condition));
    menu.addSubMenu (micro.title, subMenu (micro));
    menu.addSeparator();
    addItems (menu, bottom);
    return menu;
}

StepMenu makeStepMenu (const Step& step, int track, int stepIndex, int heldStep)
{
    StepMenu menu;
    menu.header = getTrackName (track) + "  STEP " + juce::String (stepIndex + 1);

    menu.top = {
        { kTrigId, "TRIG", true, step.trig },
        { kAccentId, "ACCENT  (harder, brighter: the sting)", true, step.accent },
        { kSlideId, "SLIDE  (glides in, the envelopes go on)", true, step.slide },
    };

    menu.condition.title = "CONDITION  (" + conditionName (step.cond) + ")";
    for (int c = 0; c < kNumConditions; ++c)
        menu.condition.items.push_back ({ kFirstConditionId + c, conditionItemText (c), true, c == step.cond });

    menu.micro.title = "MICRO  (" + juce::String (step.micro) + ")";
    // The id carries the signed value: m = -5 becomes kMicroIdOffset - 5, and answerStepMenu()
    // subtracts the offset again.
    for (const int m : microChoices)
        menu.micro.items.push_back ({ kMicroIdOffset + m, microItemText (m), true, m == step.micro });

    const int locks = locksInUse (step);
    menu.bottom = {
        { kHoldId, "HOLD FOR LOCKS  (SHIFT-click)", true, stepIndex == heldStep },
        { kClearLocksId, "CLEAR LOCKS  (" + juce::String (locks) + ")", locks > 0, false },
        { kClearStepId, "CLEAR STEP", holdsAnything (step), false },
    };
    return menu;
}

StepMenuAnswer answerStepMenu (const Step& current, int track, int stepIndex, int heldStep, int id)
{
    using Kind = StepMenuAnswer::Kind;
    StepMenuAnswer answer;
    // Starts from the current step, so an edit keeps the fields it does not touch; an id that no
    // branch matches returns the step unchanged.
    answer.step = current;
    const auto prefix = getTrackName (track) + "  STEP " + juce::String (stepIndex + 1) + "  ";
    auto& s = answer.step;

    auto write = [&] (const juce::String& name)
    {
        answer.kind = Kind::write;
        answer.name = name;
    };

    if (id == kTrigId)
        answer.kind = Kind::toggleTrig;
    else if (id == kAccentId)
    {
        s.accent = ! s.accent;
        // Switching the accent on also sets the trig, while switching it off leaves the trig as it
        // was.
        s.trig = s.trig || s.accent;
        write (prefix + (s.accent ? "ACCENT" : "NO ACCENT"));
    }
    else if (id == kSlideId)
    {
        s.slide = ! s.slide;
        s.trig = s.trig || s.slide;
        write (prefix + (s.slide ? "SLIDE" : "NO SLIDE"));
    }
    else if (id == kHoldId)
    {
        answer.kind = Kind::hold;
        // Choosing HOLD on the step already held lets it go.
        answer.hold = stepIndex == heldStep ? -1 : stepIndex;
    }
    else if (id == kClearLocksId)
        answer.kind = Kind::clearLocks;
    else if (id == kClearStepId)
    {
        // Resets the locks along with everything else in the step.
        s = Step {};
        write (prefix + "CLEAR");
    }
    else if (id >= kFirstConditionId && id < kFirstConditionId + kNumConditions)
    {
        s.cond = (std::uint8_t) (id - kFirstConditionId);
        // Choosing any condition but kCondAlways also sets the trig; going back to kCondAlways
        // does not remove it.
        s.trig = s.trig || s.cond != kCondAlways;
        write (prefix + conditionNames[s.cond]);
    }
    else if (id >= kMicroIdOffset - kMaxMicro && id <= kMicroIdOffset + kMaxMicro)
    {
        // The id test above bounds the value by kMaxMicro either way. Unlike accent, slide and
        // condition, a micro shift leaves the trig alone.
        s.micro = (std::int8_t) (id - kMicroIdOffset);
        // The held-step panel's MICRO knob names its changes the same way.
        write (undoName ("MICRO"));
    }
    return answer;
}
} // namespace vesk::pelquen::ui::trigkeys
