/*
 * Pins the format of the saved processor state and what a restore does with it. The fixture fills
 * one processor with something in each part of the state and leaves a second as made, and blobs
 * travel from the first to the second. Some tests read the bytes directly; others decode them to a
 * tree, edit that and frame it again. A state that can be read replaces what was there and clears
 * the undo history, with bad or missing pieces handled one by one, while a blob that cannot be
 * read changes nothing.
 */
#include "ProcessorFixture.h"

#include "model/PelquenPresets.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace vesk::pelquen;

namespace
{
const int cutoff = paramIndex (0, kCutoff);
const int wave = paramIndex (0, kOsc1Wave);

juce::MemoryBlock save (VeskPelquenProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (VeskPelquenProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The length sits in bytes 4 to 7, lowest byte first: 2C 01 00 00 reads as 300.
juce::uint32 lengthField (const juce::MemoryBlock& blob)
{
    const auto* b = static_cast<const juce::uint8*> (blob.getData());
    return (juce::uint32) b[4] | (juce::uint32) b[5] << 8 | (juce::uint32) b[6] << 16 | (juce::uint32) b[7] << 24;
}

// Decodes as many bytes as the length field says, so the blob must hold that many after the 8-byte
// header.
juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) lengthField (blob));
}

// Gives an invalid tree when the text does not parse, so a later type check fails instead of a
// null pointer being used.
juce::ValueTree treeOf (const juce::MemoryBlock& blob)
{
    auto xml = juce::parseXML (textOf (blob));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The blob of a tree, written byte by byte the way the host keeps it.
juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    // One line without breaks, as in the processor's own saves.
    const auto text = tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    const auto utf8 = text.toRawUTF8();
    // Counts the closing zero, so it is one more than the processor writes when it saves; the
    // restore has to read both.
    const auto length = (juce::uint32) std::strlen (utf8) + 1;
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const juce::uint8 le[4] = { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
    blob.append (le, 4);
    blob.append (utf8, length); // with its zero byte
    return blob;
}

// Starts from the defaults, so a shore differs from them just in the cutoff and the wave given
// here.
VeskPelquenProcessor::Shore shoreOf (const char* name, float cutoffHz, float waveChoice)
{
    VeskPelquenProcessor::Shore s;
    s.name = name;
    for (int i = 0; i < kNumParams; ++i)
        s.values[(size_t) i] = getParamSpec (i).def;
    s.values[(size_t) cutoff] = cutoffHz;
    s.values[(size_t) wave] = waveChoice;
    return s;
}

// The MIDI map cases use this to tell whether a link made before the restore is still there.
bool hasLinkTo (VeskPelquenProcessor& p, int target)
{
    for (const auto& link : p.midiMap->getLinks())
        if (link.target == target)
            return true;
    return false;
}

// A processor with something of its own in every part of the state.
struct SavedState : vesk::test::ProcessorFixture
{
    // SetUp fills source and leaves target as made, so what target holds after a restore can be
    // traced to the blob.
    std::unique_ptr<VeskPelquenProcessor> source = make (false);
    std::unique_ptr<VeskPelquenProcessor> target = make (false);

    void SetUp() override
    {
        auto& p = *source;
        // The preset goes first, so the edits after it sit on top of what it loads.
        p.loadFactoryPreset (5);
        setPlain (p, cutoff, 1234.0f);
        setPlain (p, kTempo, 97.0f);
        // This must remain the last undoable edit: a test below calls undo once and expects this
        // trig to go.
        p.toggleTrig (2, 9);
        p.currentTrack.store (2);
        // These settings differ from what a state without MIDI settings restores to, which is
        // channel 0, program change on, thru off and out channel 1.
        p.midiChannel.store (5);
        p.programChangePicksPresets.store (false);
        p.midiThru.store (true);
        p.midiOutChannel.store (9);
        p.midiMap->linkUser (vesk::MidiMap::Source::cc, 3, 20, cutoff);
        // Stands for whatever the pad keeps in its node; the restore must bring it back. The null
        // undo manager keeps it out of the undo history.
        p.apvts.state.getChildWithName ("PAD").setProperty ("probe", 42, nullptr);
        vesk::vivuri::ShoreSet set;
        set[1] = shoreOf ("LOW", 200.0f, 1.0f);
        set[3] = shoreOf ("HIGH", 9000.0f, 2.0f);
        set[3]->values[(size_t) kTempo] = 180.0f; // never saved with a shore
        p.putShores (set);
    }
};

//==============================================================================
TEST_F (SavedState, TheBlobIsMagicLengthOneLineOfXmlAndAZero)
{
    const auto blob = save (*source);
    ASSERT_GT (blob.getSize(), 9u);
    const auto* b = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (std::memcmp (b, "VC2!", 4), 0);
    // Four bytes of magic, four of length and the closing zero make 9, so the saved length is that
    // of the text alone.
    EXPECT_EQ (lengthField (blob), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (b[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (b) + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VESK_PELQUEN"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.containsChar (0));
}

TEST_F (SavedState, TheTreeHoldsTheParametersThenPatternsMapSettingsAndShores)
{
    const auto state = treeOf (save (*source));
    ASSERT_TRUE (state.hasType ("VESK_PELQUEN"));
    EXPECT_EQ (state["presetName"].toString(), getFactoryPresets()[5].name);
    EXPECT_EQ ((int) state["factory"], 5);
    EXPECT_EQ (state["version"].toString(), "0.4.11");
    EXPECT_EQ ((int) state["track"], 2);

    // The parameter tree's own children first (one PARAM per parameter and the pad's node).
    const int count = state.getNumChildren();
    // The loop below stops four short of the end, so there must be at least four children.
    ASSERT_GE (count, 4);
    int params = 0;
    for (int i = 0; i < count - 4; ++i)
    {
        const auto child = state.getChild (i);
        params += child.hasType ("PARAM") ? 1 : 0;
        EXPECT_TRUE (child.hasType ("PARAM") || child.hasType ("PAD")) << child.getType().toString();
    }
    // There are four more PARAM nodes than kNumParams, so the tree also carries four parameters
    // outside the index range 0 to kNumParams - 1.
    EXPECT_EQ (params, kNumParams + 4);
    EXPECT_EQ ((int) state.getChildWithName ("PAD")["probe"], 42);

    const char* tail[] = { "PATTERNS", "MIDI_MAP", "MIDI_SETTINGS", "VIVURI" };
    // Both the order and the place at the very end are checked: with count = 200 these would be
    // children 196 to 199.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (state.getChild (count - 4 + i).getType().toString(), tail[i]);

    const auto settings = state.getChildWithName ("MIDI_SETTINGS");
    const char* settingNames[] = { "channel", "programChange", "thru", "outChannel" };
    ASSERT_EQ (settings.getNumProperties(), 4);
    // The order of the properties counts as well, because other tests compare whole blobs byte for
    // byte.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (settings.getPropertyName (i).toString(), settingNames[i]);

    // Shores B and D in slot order; the knobs' own slot and the empty ones are not saved.
    const auto vivuri = state.getChildWithName ("VIVURI");
    ASSERT_EQ (vivuri.getNumChildren(), 2);
    EXPECT_EQ ((int) vivuri.getChild (0)["index"], 1);
    EXPECT_EQ (vivuri.getChild (0)["name"].toString(), "LOW");
    EXPECT_EQ ((int) vivuri.getChild (1)["index"], 3);
    const auto values = vivuri.getChild (1)["values"].toString();
    // The trailing space closes the token, so a value such as 9000.5 would not pass.
    EXPECT_TRUE (values.contains ("t1Cutoff=9000 "));
    // SetUp gave this shore a tempo of 180, yet tempo is not written with it.
    EXPECT_FALSE (values.contains ("tempo="));

    // Without shores the node is still there.
    source->putShores ({});
    EXPECT_EQ (treeOf (save (*source)).getChildWithName ("VIVURI").getNumChildren(), 0);
}

TEST_F (SavedState, ARestoreBringsEverythingBackAndSavesTheSameBlob)
{
    const auto blob = save (*source);
    setPlain (*target, kPlay, 1.0f); // leaves undo history behind
    // Fills the kept original, so that finding it empty afterwards shows that the restore cleared
    // it.
    target->original.values = target->values;
    target->atOriginal = true;
    restore (*target, blob);

    auto& t = *target;
    // A parameter is held as a position from 0 to 1, which costs some float precision, hence the
    // tolerance. The shore values further down are kept in plain units and compare exactly.
    EXPECT_NEAR (plain (t, cutoff), 1234.0f, 0.05f);
    EXPECT_NEAR (plain (t, kTempo), 97.0f, 1e-3f);
    EXPECT_EQ (t.presetName, getFactoryPresets()[5].name);
    EXPECT_EQ (t.factoryIndex, 5);
    EXPECT_EQ (t.currentTrack.load(), 2);
    // The engine has its own copy of the selected track, which the restore must set too.
    EXPECT_EQ (t.engine.selectedTrack.load(), 2);
    EXPECT_EQ (t.midiChannel.load(), 5);
    EXPECT_FALSE (t.programChangePicksPresets.load());
    EXPECT_TRUE (t.midiThru.load());
    EXPECT_EQ (t.midiOutChannel.load(), 9);
    EXPECT_TRUE (t.bank.patterns[0].tracks[2].steps[9].trig);
    EXPECT_EQ (t.bank, source->bank);
    EXPECT_TRUE (t.midiMap->toTree().isEquivalentTo (source->midiMap->toTree()));
    EXPECT_EQ ((int) t.apvts.state.getChildWithName ("PAD")["probe"], 42);

    ASSERT_TRUE (t.shores[1].has_value() && t.shores[3].has_value());
    EXPECT_FALSE (t.shores[0].has_value() || t.shores[2].has_value() || t.shores[4].has_value());
    EXPECT_EQ (t.shores[3]->name, "HIGH");
    EXPECT_EQ (t.shores[3]->values[(size_t) cutoff], 9000.0f);
    EXPECT_EQ (t.shores[3]->values[(size_t) wave], 2.0f);
    // Not the 180 that source held: a value that is not saved comes back as its default.
    EXPECT_EQ (t.shores[3]->values[(size_t) kTempo], getParamSpec (kTempo).def);

    EXPECT_FALSE (t.undoManager.canUndo());
    EXPECT_FALSE (t.original.values.has_value());
    EXPECT_FALSE (t.atOriginal);

    // Saving again must give the same bytes, which also covers parts not checked one by one above.
    EXPECT_TRUE (save (t) == blob);
}

TEST_F (SavedState, TheMidiMapFileIsRewrittenWithTheRestoredMap)
{
    // Nothing here asks for the map to be saved: the restore itself has to write the file.
    restore (*target, save (*source));
    const auto file = target->midiMap->defaultFile();
    ASSERT_TRUE (file.existsAsFile());
    const auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*written).isEquivalentTo (source->midiMap->toTree()));
}

TEST_F (SavedState, MissingPartsTakeTheirDefaultsAndNumbersAreClamped)
{
    using Edit = std::function<void (juce::ValueTree&)>;
    using Check = std::function<void (VeskPelquenProcessor&)>;
    // These helpers return closures that capture by value, since the helper's own arguments are
    // gone by the time a case runs.
    auto settings = [] (const char* id, int v) {
        return [=] (juce::ValueTree& s) { s.getChildWithName ("MIDI_SETTINGS").setProperty (id, v, nullptr); };
    };
    auto drop = [] (const char* type) {
        return [=] (juce::ValueTree& s) { s.removeChild (s.getChildWithName (type), nullptr); };
    };
    // Appends behind the two shores already in the saved state, so an added shore is read after
    // them.
    auto shore = [] (const juce::var& index, const char* name, const char* values) {
        return [=] (juce::ValueTree& s) {
            juce::ValueTree node ("SHORE");
            node.setProperty ("index", index, nullptr);
            node.setProperty ("name", name, nullptr);
            node.setProperty ("values", values, nullptr);
            s.getChildWithName ("VIVURI").appendChild (node, nullptr);
        };
    };

    const int lastPreset = (int) getFactoryPresets().size() - 1;
    struct Case { const char* what; Edit edit; Check check; };
    // A case edits a copy of the saved tree, and its check looks at a processor restored from that
    // copy. Numbers past a limit end at the limit, such as channel 17 at 16 and out channel 0 at
    // 1.
    const Case cases[] = {
        { "channel 17", settings ("channel", 17), [] (auto& t) { EXPECT_EQ (t.midiChannel.load(), 16); } },
        { "channel -3", settings ("channel", -3), [] (auto& t) { EXPECT_EQ (t.midiChannel.load(), 0); } },
        { "out channel 0", settings ("outChannel", 0), [] (auto& t) { EXPECT_EQ (t.midiOutChannel.load(), 1); } },
        { "out channel 40", settings ("outChannel", 40), [] (auto& t) { EXPECT_EQ (t.midiOutChannel.load(), 16); } },
        { "no MIDI settings", drop ("MIDI_SETTINGS"), [] (auto& t) {
              EXPECT_EQ (t.midiChannel.load(), 0);
              EXPECT_TRUE (t.programChangePicksPresets.load());
              EXPECT_FALSE (t.midiThru.load());
              EXPECT_EQ (t.midiOutChannel.load(), 1);
          } },
        { "factory 99", [] (auto& s) { s.setProperty ("factory", 99, nullptr); },
          [=] (auto& t) { EXPECT_EQ (t.factoryIndex, lastPreset); } },
        { "factory -4", [] (auto& s) { s.setProperty ("factory", -4, nullptr); },
          [] (auto& t) { EXPECT_EQ (t.factoryIndex, 0); } },
        { "track 7", [] (auto& s) { s.setProperty ("track", 7, nullptr); }, [] (auto& t) {
              // The last track is 3, so 7 becomes 3, in the processor and in the engine alike.
              EXPECT_EQ (t.currentTrack.load(), 3);
              EXPECT_EQ (t.engine.selectedTrack.load(), 3);
          } },
        { "no identity", [] (auto& s) { s.removeProperty ("presetName", nullptr); s.removeProperty ("factory", nullptr); s.removeProperty ("track", nullptr); },
          [] (auto& t) {
              EXPECT_EQ (t.presetName, "INIT");
              EXPECT_EQ (t.factoryIndex, 0);
              EXPECT_EQ (t.currentTrack.load(), 0);
          } },
        { "no patterns", drop ("PATTERNS"), [] (auto& t) {
              // The patterns come out empty, and the tree behind them must still have its full
              // number of nodes.
              for (const auto& pattern : t.bank.patterns)
                  EXPECT_EQ (pattern, Pattern {});
              EXPECT_EQ (t.patterns.getNumChildren(), kNumPatterns);
          } },
        { "no MIDI map", drop ("MIDI_MAP"), [] (auto& t) { EXPECT_TRUE (hasLinkTo (t, kTempo)); } },
        { "with a MIDI map", [] (auto&) {}, [] (auto& t) { EXPECT_FALSE (hasLinkTo (t, kTempo)); } },
        { "no shores", drop ("VIVURI"), [] (auto& t) {
              for (const auto& s : t.shores)
                  EXPECT_FALSE (s.has_value());
          } },
        { "shore slots 0 and 8", [&] (auto& s) { shore (0, "A", "t1Cutoff=100") (s); shore (8, "I", "t1Cutoff=100") (s); },
          [] (auto& t) {
              // Slot 0 is the knobs' own and 8 is past the last one. Both nodes are skipped, not
              // clamped to a neighbour, and the saved shores in 1 and 3 stay.
              EXPECT_FALSE (t.shores[0].has_value());
              EXPECT_TRUE (t.shores[1].has_value() && t.shores[3].has_value());
          } },
        { "two shores in one slot", [&] (auto& s) { shore (5, "FIRST", "t1Cutoff=100") (s); shore (5, "SECOND", "t1Cutoff=300") (s); },
          [] (auto& t) {
              ASSERT_TRUE (t.shores[5].has_value());
              // Nodes are taken in order, so the later one wins.
              EXPECT_EQ (t.shores[5]->name, "SECOND");
              EXPECT_EQ (t.shores[5]->values[(size_t) paramIndex (0, kCutoff)], 300.0f);
          } },
        { "shore values out of range and unknown", [&] (auto& s) { shore (6, "X", "t1Cutoff=99999 bogus=3 t1Osc1Wave=-5 t1Note") (s); },
          [] (auto& t) {
              ASSERT_TRUE (t.shores[6].has_value());
              // 99999 is cut to the top of the range and -5 to the bottom, the unknown id is
              // passed over, and t1Note without an '=' keeps its default.
              EXPECT_EQ (t.shores[6]->values[(size_t) paramIndex (0, kCutoff)], 18000.0f);
              EXPECT_EQ (t.shores[6]->values[(size_t) paramIndex (0, kOsc1Wave)], 0.0f);
              EXPECT_EQ (t.shores[6]->values[(size_t) paramIndex (0, kNote)], getParamSpec (paramIndex (0, kNote)).def);
          } },
    };

    const auto state = treeOf (save (*source));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor per case, so nothing set in one case carries over to the next.
        auto t = make (false);
        // A marker for the two MIDI map cases. The saved map holds no link to the tempo, so this
        // one stays where the state has no MIDI_MAP node and goes where it has one.
        t->midiMap->linkUser (vesk::MidiMap::Source::note, 1, 60, kTempo);
        // Leaves undo history behind, which the restore has to clear whatever the edit was.
        setPlain (*t, kPlay, 1.0f);
        // A ValueTree is a handle to shared data; without createCopy an edit would still be in
        // state for the cases after it.
        auto edited = state.createCopy();
        c.edit (edited);
        restore (*t, blobOf (edited));
        c.check (*t);
        EXPECT_FALSE (t->undoManager.canUndo());
    }
}

TEST_F (SavedState, BlobsItCannotUseChangeNothing)
{
    auto& t = *target;
    restore (t, save (*source));
    setPlain (t, cutoff, 555.0f); // leaves undo history behind
    const auto before = save (t);
    // This blob holds a cutoff of 1234 while the target now has 555, so a blob accepted by mistake
    // would change the save and be noticed.
    const auto good = save (*source);

    // Overwrites bytes 4 to 7 alone; the text behind them stays intact.
    auto withLength = [&] (juce::uint32 length) {
        auto b = good;
        auto* bytes = static_cast<juce::uint8*> (b.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (juce::uint8) (length >> (8 * i));
        return b;
    };
    auto foreign = treeOf (good);
    juce::ValueTree other ("SOMEONE_ELSE");
    // The contents are the same and the root's type is the one difference, so a refusal has to
    // come from the type.
    other.copyPropertiesAndChildrenFrom (foreign, nullptr);

    struct Case { const char* what; juce::MemoryBlock blob; };
    // The empty and eight-byte blobs have no text at all, and 0x80000000 is negative when read as
    // a signed 32-bit number. The "not XML" blob is framed correctly, with length 10 for nine
    // characters and a zero, so its contents are what must be refused.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "another magic", [&] { auto b = good; static_cast<char*> (b.getData())[3] = '?'; return b; }() },
        { "zero length", withLength (0) },
        { "negative length", withLength (0x80000000u) },
        { "not XML", [] { juce::MemoryBlock b ("VC2!\x0a\x00\x00\x00not xml!!\x00", 18); return b; }() },
        { "cut in the middle", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "another root", blobOf (other) },
        { "broken UTF-8", [&] {
              auto text = textOf (good).toStdString();
              // 0xE2 opens a three-byte UTF-8 sequence, but a quote follows it. The whole blob has
              // to be refused, not just this name.
              text.replace (text.find ("name=\"LOW\""), 10, "name=\"LOW\xe2\"");
              juce::MemoryBlock b ("VC2!", 4);
              // Measured after the bad byte went in, so the framing is right and the text is the
              // one thing wrong.
              const auto length = (juce::uint32) text.size() + 1;
              b.append (&length, 4); // little-endian machines only, like the blob itself
              b.append (text.c_str(), text.size() + 1);
              return b;
          }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (t, c.blob);
        EXPECT_TRUE (save (t) == before);
        // The undo history goes only with a state that was accepted; a refused blob must leave it
        // alone.
        EXPECT_TRUE (t.undoManager.canUndo());
        EXPECT_NEAR (plain (t, cutoff), 555.0f, 0.05f);
    }
    // A null pointer with a size above zero has to be turned down before anything is read through
    // it.
    t.setStateInformation (nullptr, 100);
    EXPECT_TRUE (save (t) == before);
}

TEST_F (SavedState, ALengthBeyondTheDataIsCutToTheData)
{
    auto blob = save (*source);
    // Byte 7 is the highest byte of the length, so the field now claims over two billion bytes
    // while staying positive as a signed number. The text itself is complete, so reading up to the
    // end of the data is enough; the blob cut in the middle in the test above fails because its
    // XML has no end.
    static_cast<juce::uint8*> (blob.getData())[7] = 0x7f;
    restore (*target, blob);
    EXPECT_NEAR (plain (*target, cutoff), 1234.0f, 0.05f);
    EXPECT_EQ (target->factoryIndex, 5);
}

TEST_F (SavedState, NonFiniteNumbersCountAsAbsent)
{
    auto state = treeOf (save (*source));
    // The returned tree refers to the node inside state, so setting a property on it edits state
    // itself.
    auto param = [&] (const char* id) { return state.getChildWithProperty ("id", id); };
    param ("tempo").setProperty ("value", "nan", nullptr);
    param ("t1Cutoff").setProperty ("value", "inf", nullptr);
    param ("swing").setProperty ("value", "-inf", nullptr);
    // Written as a plain number but too large for a double, so it has to count as absent like the
    // infinities.
    param ("t2Cutoff").setProperty ("value", "1e999", nullptr);
    // A usable number given as text, to show that the neighbours' bad values do not affect it.
    param ("t3Cutoff").setProperty ("value", "3000", nullptr);
    auto shore = state.getChildWithName ("VIVURI").getChild (0);
    // 2500 is the one usable value here, and 1e400 is again beyond a double.
    shore.setProperty ("values", "t1Cutoff=nan t2Cutoff=-inf t3Cutoff=2500 t4Cutoff=1e400", nullptr);

    // An unusable number must give the default, not keep the tempo the target had before, here
    // 150.
    setPlain (*target, kTempo, 150.0f);
    restore (*target, blobOf (state));
    auto& t = *target;
    for (const int i : { (int) kTempo, paramIndex (0, kCutoff), (int) kSwing, paramIndex (1, kCutoff) })
    {
        SCOPED_TRACE (getParamSpec (i).id);
        // The tolerance grows with the default, since a cutoff in Hz loses more to rounding than a
        // small value: 1e-4 at 0, about 0.1 at 1000.
        EXPECT_NEAR (plain (t, i), getParamSpec (i).def, 1e-4f * (1.0f + std::abs (getParamSpec (i).def)));
    }
    EXPECT_NEAR (plain (t, paramIndex (2, kCutoff)), 3000.0f, 0.1f);

    ASSERT_TRUE (t.shores[1].has_value());
    // Tracks count from 0 here and from 1 in the ids, so 0, 1 and 3 are t1, t2 and t4.
    for (const int track : { 0, 1, 3 })
        EXPECT_EQ (t.shores[1]->values[(size_t) paramIndex (track, kCutoff)], getParamSpec (paramIndex (track, kCutoff)).def);
    EXPECT_EQ (t.shores[1]->values[(size_t) paramIndex (2, kCutoff)], 2500.0f);

    // Nothing non-finite reaches either engine.
    t.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> out (2, 256);
    juce::MidiBuffer midi;
    // The crossing has to be on before the block is rendered, so that the values checked for the
    // second engine come from this block.
    setPlain (t, kVivuriOn, 1.0f);
    t.processBlock (out, midi);
    for (int i = 0; i < kNumParams; ++i)
    {
        EXPECT_TRUE (std::isfinite (t.lastBlockValues[(size_t) i].load())) << i;
        EXPECT_TRUE (std::isfinite (t.crossingValues[(size_t) i])) << i;
    }
}

// A state saved now must read back the same later: every PARAM carries the value its
// parameter holds, also where the restored state gave none or one it could not use.
TEST_F (SavedState, EveryParameterIsSavedWithTheValueItHolds)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> damage;
    };
    // Each case leaves some parameters with a value that cannot be taken over as it stands, or
    // with none; the save afterwards must still be complete.
    const Case cases[] = {
        { "non-finite", [] (juce::ValueTree& s) {
              s.getChildWithProperty ("id", "tempo").setProperty ("value", "nan", nullptr);
              s.getChildWithProperty ("id", "t1Cutoff").setProperty ("value", "inf", nullptr);
              s.getChildWithProperty ("id", "swing").setProperty ("value", "-inf", nullptr);
          } },
        { "missing values", [] (juce::ValueTree& s) {
              s.getChildWithProperty ("id", "tempo").removeProperty ("value", nullptr);
              s.getChildWithProperty ("id", "t2Cutoff").removeProperty ("value", nullptr);
          } },
        { "missing nodes", [] (juce::ValueTree& s) {
              s.removeChild (s.getChildWithProperty ("id", "tempo"), nullptr);
              s.removeChild (s.getChildWithProperty ("id", "t3Cutoff"), nullptr);
          } },
        { "out of range", [] (juce::ValueTree& s) {
              s.getChildWithProperty ("id", "tempo").setProperty ("value", 5000.0, nullptr);
              s.getChildWithProperty ("id", "t1Cutoff").setProperty ("value", -3.0, nullptr);
              s.getChildWithProperty ("id", "swing").setProperty ("value", "lots", nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto state = treeOf (save (*source));
        c.damage (state);
        // The same target takes one case after another, so it also has to replace what the
        // previous one left.
        restore (*target, blobOf (state));

        const auto saved = treeOf (save (*target));
        int nodes = 0;
        for (const auto child : saved)
            nodes += child.hasType ("PARAM") ? 1 : 0;
        // Catches a node that was not put back as well as one that was added twice.
        EXPECT_EQ (nodes, target->getParameters().size());
        for (auto* parameter : target->getParameters())
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (p, nullptr);
            // Looked up by id, so the position of a node that was put back does not matter.
            const auto node = saved.getChildWithProperty ("id", p->paramID);
            SCOPED_TRACE (p->paramID);
            ASSERT_TRUE (node.hasProperty ("value"));
            // The node holds plain units while getValue is a position from 0 to 1, so the position
            // is converted first. For the tempo of 5000 this means the save must carry what the
            // parameter ended up with, not 5000.
            EXPECT_FLOAT_EQ ((float) node["value"], p->convertFrom0to1 (p->getValue()));
        }
    }
}

TEST_F (SavedState, PatternsChangedByUndoAreSavedAndHandedToTheEnginesFirst)
{
    auto& p = *source;
    ASSERT_TRUE (p.bank.patterns[0].tracks[2].steps[9].trig);
    p.undoManager.undo(); // the trig goes; the timer has not run yet
    // Undo raises this flag and leaves the bank behind; the bank catches up on the timer or, as
    // here, on a save.
    ASSERT_TRUE (p.patternsDirty);

    // Saving has to bring the bank up to date first, otherwise it would still hold the trig that
    // undo took away.
    const auto blob = save (p);
    EXPECT_FALSE (p.patternsDirty);
    EXPECT_FALSE (p.bank.patterns[0].tracks[2].steps[9].trig);
    restore (*target, blob);
    EXPECT_FALSE (target->bank.patterns[0].tracks[2].steps[9].trig);
}
} // namespace
