/*
 * Covers loading factory presets, applying whole sets of values and reading preset files. A load
 * changes values, the selected pattern slot and the preset's identity together, and the tests
 * check that this is one undo step and that performance settings survive it. Preset files are only
 * read into a set of values here, which is compared with the expected one. Values that passed
 * through the host's normalised form are compared with the fixture's tolerance instead of exactly.
 */
#include "ProcessorFixture.h"

#include "model/PelquenPresets.h"
#include "support/TempHome.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;
using vesk::pelquen::ui::undoLabelOf;

namespace
{
struct Presets : vesk::test::ProcessorFixture
{
    // Built after the base fixture's message manager and destroyed before it, so the processor has
    // one for its whole life.
    std::unique_ptr<VeskPelquenProcessor> p = make (true);

    static const Preset& preset (int i) { return getFactoryPresets()[(size_t) i]; }

    VeskPelquenProcessor::Values current() const { return valuesOf (*p); }

    // Counts the steps that can still be undone, so it drops after an undo.
    int undoSteps() const { return p->undoManager.getUndoDescriptions().size(); }
};

// Counts what the host would hear of parameter changes.
struct HostListener : juce::AudioProcessorListener
{
    // A gesture is counted when it begins, so one complete parameter move adds one to each
    // counter.
    int changes = 0, gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};

TEST_F (Presets, IndexesOutsideTheListChangeNothing)
{
    const auto before = current();
    // With 34 presets, -1 and 34 are the nearest indexes outside the list on either side.
    for (int index : { -1, 34, 1000 })
    {
        p->loadFactoryPreset (index);
        p->setCurrentProgram (index);
    }
    EXPECT_EQ (current(), before);
    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_EQ (p->presetName, "INIT");
}

TEST_F (Presets, ALoadIsOneNamedUndoStepThatTakesValuesPatternAndIdentityBack)
{
    const int first = 3, second = 12;
    p->loadFactoryPreset (first);
    const auto afterFirst = current();
    const auto bankAfterFirst = p->bank;
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (undoLabelOf (p->undoManager.getUndoDescriptions()[0]), "PRESET  " + preset (first).name);
    EXPECT_EQ (p->presetName, preset (first).name);
    EXPECT_EQ (p->getCurrentProgram(), first);

    // The second load takes the host's way in, through the program number, and must leave the same
    // kind of undo step as a direct load.
    p->setCurrentProgram (second);
    const auto afterSecond = current();
    const auto bankAfterSecond = p->bank;
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (p->bank.patterns[0], preset (second).pattern);

    ASSERT_TRUE (p->undoManager.undo());
    // No message loop runs during the test, so the timer's work is done by hand before the
    // restored state is compared.
    p->timerCallback();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (near (current()[(size_t) i], afterFirst[(size_t) i], i)) << getParamSpec (i).id;
    EXPECT_EQ (p->bank, bankAfterFirst);
    EXPECT_EQ (p->presetName, preset (first).name);
    EXPECT_EQ (p->factoryIndex, first);

    ASSERT_TRUE (p->undoManager.redo());
    p->timerCallback();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (near (current()[(size_t) i], afterSecond[(size_t) i], i)) << getParamSpec (i).id;
    EXPECT_EQ (p->bank, bankAfterSecond);
    EXPECT_EQ (p->presetName, preset (second).name);
    EXPECT_EQ (p->factoryIndex, second);
}

TEST_F (Presets, PerformanceSettingsStayAndSwingComesFromThePreset)
{
    struct Kept { int index; float value; };
    // Settings of the performance rather than the sound, each moved before the load. Tracks 0, 2
    // and 3 are muted and track 1 is not.
    const Kept kept[] = {
        { kSeqOn, 0.0f }, { kPlay, 1.0f }, { kPattern, 4.0f }, { kKeysMode, 1.0f }, { kTempo, 87.0f },
        { kVivuriOn, 1.0f }, { kVivuriPos, 0.4f }, { kVivuriTideRate, getParamSpec (kVivuriTideRate).max },
        { kVivuriPadX, 0.7f }, { kVivuriPadY, 0.2f },
        { paramIndex (0, kMute), 1.0f }, { paramIndex (2, kMute), 1.0f }, { paramIndex (3, kMute), 1.0f },
    };
    for (bool mixLock : { false, true })
    {
        SCOPED_TRACE (mixLock ? "MIX LOCK on" : "MIX LOCK off");
        auto fresh = make (true);
        // Each pass gets a new processor, so nothing set in the first pass can reach the second.
        // The old one ends up in fresh and is destroyed with it.
        p.swap (fresh);
        for (const auto& k : kept)
            setPlain (*p, k.index, k.value);
        setPlain (*p, kMixLock, mixLock ? 1.0f : 0.0f);
        setPlain (*p, kSwing, 0.3f);
        setPlain (*p, kOverdrive, 0.6f);
        setPlain (*p, kWidth, 1.7f);
        setPlain (*p, kOutput, -9.0f);
        // Read back after setting, so the comparison starts from what the parameters really hold
        // after their round trip.
        const auto before = current();

        p->loadFactoryPreset (7);
        const auto after = current();

        for (const auto& k : kept)
            EXPECT_TRUE (near (after[(size_t) k.index], before[(size_t) k.index], k.index)) << getParamSpec (k.index).id;
        EXPECT_TRUE (near (after[kMixLock], mixLock ? 1.0f : 0.0f, kMixLock));
        // Swing was set to 0.3 above and must take the preset's value in both passes, because MIX
        // LOCK does not cover it.
        EXPECT_TRUE (near (after[kSwing], preset (7).values[kSwing], kSwing));
        // These three are what MIX LOCK decides: with it on they keep the values set above, with
        // it off they take the preset's.
        for (int i : { (int) kOverdrive, (int) kWidth, (int) kOutput })
            EXPECT_TRUE (near (after[(size_t) i], mixLock ? before[(size_t) i] : preset (7).values[(size_t) i], i))
                << getParamSpec (i).id;
        // A sound parameter takes the preset's value.
        const int cutoff = paramIndex (0, kCutoff);
        EXPECT_TRUE (near (after[(size_t) cutoff], preset (7).values[(size_t) cutoff], cutoff));
    }
}

TEST_F (Presets, ThePatternGoesIntoTheSelectedSlotOnly)
{
    setPlain (*p, kPattern, 5.0f);
    const auto before = p->bank;
    p->loadFactoryPreset (9);
    EXPECT_EQ (p->bank.patterns[5], preset (9).pattern);
    for (int s = 0; s < kNumPatterns; ++s)
        if (s != 5)
        {
            EXPECT_EQ (p->bank.patterns[(size_t) s], before.patterns[(size_t) s]) << s;
        }
    // The engine must be handed the same bank, or it would go on playing the old pattern while the
    // processor shows the new one.
    EXPECT_EQ (p->engine.pendingBank, p->bank);
}

TEST_F (Presets, TheCurrentProgramIsNotReloaded)
{
    p->loadFactoryPreset (4);
    // An edit made after the load. Selecting the program that is already current must neither undo
    // it nor add a step, since a host may send the current program again.
    setPlain (*p, paramIndex (1, kCutoff), 5000.0f);
    const int steps = undoSteps();
    p->setCurrentProgram (p->getCurrentProgram());
    EXPECT_NEAR (current()[(size_t) paramIndex (1, kCutoff)], 5000.0f, 0.5f);
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (Presets, ALoadDropsTheRandomOriginal)
{
    // Stands in for the state kept before a random change. It belongs to the sound being replaced,
    // so a load has to forget it.
    p->original.values = current();
    p->atOriginal = true;
    p->loadFactoryPreset (2);
    EXPECT_FALSE (p->original.values.has_value());
    EXPECT_FALSE (p->atOriginal);
}

TEST_F (Presets, SetValuesTouchesOnlyWhatDiffers)
{
    HostListener host;
    p->addListener (&host);

    // Setting the values already in place must stay silent towards the host and leave no empty
    // undo step.
    p->setValues (current(), ui::undoName ("NOTHING"));
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_FALSE (p->undoManager.canUndo());

    auto next = current();
    // Three values are altered but two changes are expected. Resonance moves, the tempo of 1000
    // ends at its maximum, and the width differs by only 5e-7.
    next[(size_t) paramIndex (2, kResonance)] = 0.9f;
    next[kTempo] = 1000.0f;                          // clamped through the range
    next[kWidth] += 5.0e-7f;                          // within the tolerance: untouched
    p->setValues (next, ui::undoName ("TWO"));
    EXPECT_EQ (host.changes, 2);
    EXPECT_EQ (host.gestures, 2);
    EXPECT_NEAR (current()[(size_t) paramIndex (2, kResonance)], 0.9f, 1.0e-5f);
    EXPECT_FLOAT_EQ (current()[kTempo], getParamSpec (kTempo).max);
    // The count is taken straight after the call, without running a timer, so the moves have to be
    // recorded already and under the one given name.
    ASSERT_EQ (undoSteps(), 1) << "the parameter tree recorded the moves at once";
    EXPECT_EQ (undoLabelOf (p->undoManager.getUndoDescriptions()[0]), "TWO");

    p->undoManager.undo();
    EXPECT_NEAR (current()[(size_t) paramIndex (2, kResonance)], getParamSpec (paramIndex (2, kResonance)).def, 1.0e-5f);
    // The listener is a local and the processor a fixture member that outlives it, so it must be
    // removed before it goes out of scope.
    p->removeListener (&host);
}

//==============================================================================
struct PresetFiles : Presets
{
    vesk::test::TempHome home;

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = home.folder().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }
};

TEST_F (PresetFiles, TheFolderIsUnderTheUsersMusic)
{
    EXPECT_EQ (VeskPelquenProcessor::getUserPresetFolder(),
               home.musicFolder().getChildFile ("Kelmoria/VESK PELQUEN/Presets"));
}

TEST_F (PresetFiles, FilesThatAreNotPresetsGiveNothing)
{
    // Being well-formed XML is not enough: two of these parse but have another root element. The
    // result is then no value at all, not a set of defaults that could be mistaken for a preset.
    const std::pair<const char*, const char*> cases[] = {
        { "not xml", "this is not xml" },
        { "midi map", "<MIDI_MAP version=\"2\"/>" },
        { "pad templates", "<PADTEMPLATES/>" },
        { "empty", "" },
    };
    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (p->filePresetValues (write ("f.pelquen", text)).has_value());
    }
    EXPECT_FALSE (p->filePresetValues (home.folder().getChildFile ("missing.pelquen")).has_value());
}

TEST_F (PresetFiles, ValuesAreReadByIdClampedAndNonNumbersSkipped)
{
    // t1Resonance should stay at its default for two reasons: one entry has no value and the other
    // spells the id in capitals. 1e300 is too large for a float but still a finite number, so it
    // is clamped to the maximum, whereas nan and inf are skipped.
    const auto text = juce::String (
        "<VESK_PELQUEN presetName=\"X\" factory=\"3\">"
        "<PARAM id=\"tempo\" value=\"101.5\"/>"
        "<PARAM id=\"t1Cutoff\" value=\"99999\"/>"           // beyond the range
        "<PARAM id=\"t2Cutoff\" value=\"-5\"/>"
        "<PARAM id=\"t3Cutoff\" value=\"nan\"/>"             // keeps the default
        "<PARAM id=\"t4Cutoff\" value=\"inf\"/>"
        "<PARAM id=\"output\" value=\"1e300\"/>"             // finite, clamped
        "<PARAM id=\"swing\" value=\"0.1\"/><PARAM id=\"swing\" value=\"0.2\"/>"   // the later one counts
        "<OTHER id=\"width\" value=\"1.5\"/>"                 // any child type
        "<PARAM id=\"t1Resonance\"/>"                         // no value: ignored
        "<PARAM id=\"T1RESONANCE\" value=\"0.9\"/>"           // ids match with case
        "<PARAM id=\"nothing\" value=\"1\"/>"
        "<GROUP><PARAM id=\"t1Drive\" value=\"0.9\"/></GROUP>" // deeper: ignored
        "<PATTERN index=\"0\"/>"
        "</VESK_PELQUEN>");
    const auto values = p->filePresetValues (write ("user.pelquen", text));
    ASSERT_TRUE (values.has_value());

    // Starts from the defaults, because a parameter that the file does not set usefully must come
    // back as its default. The ids count tracks from 1 and paramIndex from 0, so t1Cutoff is track
    // 0.
    auto expected = VeskPelquenProcessor::Values {};
    for (int i = 0; i < kNumParams; ++i)
        expected[(size_t) i] = getParamSpec (i).def;
    expected[kTempo] = 101.5f;
    expected[(size_t) paramIndex (0, kCutoff)] = getParamSpec (paramIndex (0, kCutoff)).max;
    expected[(size_t) paramIndex (1, kCutoff)] = getParamSpec (paramIndex (1, kCutoff)).min;
    expected[kOutput] = getParamSpec (kOutput).max;
    expected[kSwing] = 0.2f;
    expected[kWidth] = 1.5f;

    for (int i = 0; i < kNumParams; ++i)
        EXPECT_FLOAT_EQ ((*values)[(size_t) i], expected[(size_t) i]) << getParamSpec (i).id;
}

TEST_F (PresetFiles, TheParameterTreesOwnStateReadsBack)
{
    // Loading a preset first moves parameters off their defaults, so a reader that returned plain
    // defaults would not pass.
    p->loadFactoryPreset (20);
    auto xml = p->apvts.copyState().createXml();
    ASSERT_NE (xml, nullptr);
    const auto file = home.folder().getChildFile ("saved.pelquen");
    ASSERT_TRUE (xml->writeTo (file));

    // The file comes straight from the parameter tree, so this ties the reader to the element and
    // attribute names the tree itself writes.
    const auto values = p->filePresetValues (file);
    ASSERT_TRUE (values.has_value());
    const auto now = current();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (near ((*values)[(size_t) i], now[(size_t) i], i)) << getParamSpec (i).id;
}
} // namespace
