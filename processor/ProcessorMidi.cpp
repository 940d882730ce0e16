// The message-thread half of MIDI input: the map's mailboxes turned into effects and
// status-line messages.
#include "processor/Processor.h"

#include "midimap/MidiFeedback.h"
#include "model/PelquenPresets.h"
#include "model/UndoNames.h"

using namespace vesk::pelquen;

namespace
{
// Sets a parameter's plain value inside one gesture, the way a control would.
void setPlainValue (juce::RangedAudioParameter& param, float plain)
{
    // The begin and end calls bracket the change so the host sees one finished touch. The plain
    // value is normalised first because setValueNotifyingHost takes 0 to 1.
    param.beginChangeGesture();
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
    param.endChangeGesture();
}

float plainValue (const juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getValue());
}
} // namespace

// The body names the free function with its full namespace. Unqualified, the name would find this
// member again and the call would recurse without end.
juce::String VeskPelquenProcessor::describeMidiTarget (int target) const
{
    return vesk::pelquen::describeMidiTarget (target);
}

juce::String VeskPelquenProcessor::getMidiActionName (int n)
{
    return vesk::pelquen::getMidiActionName (n);
}

// Takes the feedback once per call and works through it in a fixed order: learned link, hint,
// program change, action. One call can do several of these. The program loads before the action,
// so a next-preset action in the same call steps on from the program just loaded.
void VeskPelquenProcessor::runMidi()
{
    if (midiMap == nullptr)
        return;

    const auto feedback = midiMap->collectFeedback (juce::Time::getMillisecondCounter());

    if (feedback.learned)
        status (learnedLinkMessage (feedback.link));

    if (feedback.hint != 0)
    {
        // Only built when a hint is due: naming the host is not free.
        const auto host = isStandalone() ? HostKind::standalone
                        : juce::PluginHostType().isAbletonLive() ? HostKind::live
                                                                 : HostKind::other;
        status (learnHintMessage (feedback.hint, midiChannel.load(), host));
    }

    // A negative program means none arrived. One past the end of the list is ignored without a
    // message: with 20 presets, 19 loads and 20 does nothing.
    if (feedback.program >= 0 && feedback.program < (int) getFactoryPresets().size())
    {
        loadFactoryPreset (feedback.program);
        status (programChangeMessage (feedback.program, presetName));
    }

    if (feedback.action >= 0)
        performMidiAction (feedback.action);
}

void VeskPelquenProcessor::performMidiAction (int action)
{
    switch (action)
    {
        case actionRandom:
            midiRandomRequest = true; // the editor rolls
            break;

        case actionNextPreset:
        case actionPreviousPreset:
        {
            const int count = (int) getFactoryPresets().size();
            // Loading sets factoryIndex and presetName, so the message below names the new preset
            // and the next press steps on from it.
            loadFactoryPreset (steppedPreset (factoryIndex, count, action == actionNextPreset));
            status (presetMessage (presetName));
            break;
        }

        case actionFill:
            // The flag is flipped once here and then stored in both engines, which keeps them
            // equal. Flipping each engine's own flag could leave them opposite.
            fillOn = ! fillOn;
            engine.fill.store (fillOn);
            crossingEngine.fill.store (fillOn);
            status (fillMessage (fillOn));
            break;

        case actionTide:
        {
            auto& tide = *params[kVivuriTide];
            setPlainValue (tide, plainValue (tide) > 0.5f ? 0.0f : 1.0f);
            // Reads the parameter back, so the message tells what it now holds and not what was
            // asked for.
            status (tideMessage (plainValue (tide) > 0.5f));
            break;
        }

        case actionNextPattern:
        case actionPreviousPattern:
        {
            auto& pattern = *params[kPattern];
            setPlainValue (pattern, (float) steppedPattern (plainValue (pattern), action == actionNextPattern));
            status (patternMessage ((int) juce::jlimit (0.0f, 7.0f, plainValue (pattern))));
            break;
        }

        case actionPlayStop:
        case actionPlay:
        case actionStop:
            if (! isStandalone())
            {
                // Inside a host the song's transport rules.
                status (hostTransportMessage (action));
                break;
            }
            // Play/stop ends a running transport and starts a halted one, while play on a running
            // transport changes nothing. Stop reaches stopPlaying even when nothing plays, so an
            // open recording pass is still written out and closed.
            if (action == actionStop || (action == actionPlayStop && playing.load()))
                stopPlaying();
            else if (! playing.load())
                playing.store (true);
            break;

        case actionRec:
            toggleRecord(); // reports itself
            break;

        case actionUndo:
        case actionRedo:
        {
            const bool redo = action == actionRedo;
            const bool available = redo ? undoManager.canRedo() : undoManager.canUndo();
            // The name is read before the step is taken, because afterwards the undo manager would
            // describe a different one.
            const auto name = redo ? undoManager.getRedoDescription() : undoManager.getUndoDescription();
            status (undoMessage (redo, available, ui::undoLabelOf (name)));
            if (redo)
                undoManager.redo();
            else
                undoManager.undo();
            break;
        }

        default:
            break;
    }
}
