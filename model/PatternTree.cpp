/*
 * Converts between the in-memory bank and its value tree, and keeps that tree well formed. Reading
 * starts from a fresh bank and overlays whatever valid nodes exist, clamping their numbers, while
 * writing finds or creates the pattern and track nodes and then changes only the steps and
 * properties that differ. Default step content is stored as absence: a false flag, a zero number
 * or an empty lock list has no property, and an empty step has no node. Both directions share one
 * lookup that searches from the end, so duplicates of an index resolve the same way.
 */
#include "model/PatternTree.h"

#include "model/PelquenParams.h"

#include <cmath>

namespace vesk::pelquen::tree
{
namespace ids
{
const juce::Identifier patterns ("PATTERNS");
const juce::Identifier pattern ("PATTERN");
const juce::Identifier track ("TRACK");
const juce::Identifier step ("STEP");
const juce::Identifier index ("index");
const juce::Identifier length ("length");
const juce::Identifier speed ("speed");
const juce::Identifier trig ("trig");
const juce::Identifier slide ("slide");
const juce::Identifier accent ("accent");
const juce::Identifier cond ("cond");
const juce::Identifier micro ("micro");
const juce::Identifier locks ("locks");
} // namespace ids

namespace
{
// A property read as an integer. Non-finite numbers count as absent, and large ones
// saturate instead of overflowing the conversion.
int readInt (const juce::var& v, int absent)
{
    if (v.isVoid())
        return absent;
    double d = 0.0;
    // Text is accepted as well as numbers, so a property that holds "12" reads as 12.
    if (v.isDouble())
        d = (double) v;
    else if (v.isInt() || v.isInt64() || v.isBool())
        d = (double) (juce::int64) v;
    else
        d = (double) v.toString().getLargeIntValue();
    if (! std::isfinite (d))
        return absent;
    // The limits fit an int, so the cast is defined; it drops the fraction, and 3.9 reads as 3.
    return (int) juce::jlimit (-1.0e9, 1.0e9, d);
}

int indexOf (const juce::ValueTree& node)
{
    // A node without an index property counts as index 0, for lookups and duplicate removal too.
    return readInt (node.getProperty (ids::index), 0);
}

// The last child of the given type (any type when `type` is null) whose index is i:
// readers apply later nodes over earlier ones, so writers edit the one that counts.
juce::ValueTree lastChild (const juce::ValueTree& parent, const juce::Identifier* type, int i)
{
    for (int c = parent.getNumChildren(); --c >= 0;)
    {
        auto child = parent.getChild (c);
        if ((type == nullptr || child.hasType (*type)) && indexOf (child) == i)
            return child;
    }
    return {};
}

juce::ValueTree newTrack (int t)
{
    juce::ValueTree node (ids::track);
    // The node has no parent yet, so these writes need no undo: attaching it is the change that
    // matters.
    node.setProperty (ids::index, t, nullptr);
    node.setProperty (ids::length, kDefaultLength, nullptr);
    node.setProperty (ids::speed, kDefaultSpeed, nullptr);
    return node;
}

// False is stored as a missing property, which readStep takes as false. The checks before each
// change keep a repeated write from adding undo actions.
void setFlag (juce::ValueTree& node, const juce::Identifier& id, bool on, juce::UndoManager* undo)
{
    if (! on)
    {
        if (node.hasProperty (id))
            node.removeProperty (id, undo);
    }
    else if (! node.hasProperty (id) || ! (bool) node.getProperty (id))
    {
        node.setProperty (id, true, undo);
    }
}

// Follows the same scheme as setFlag, with 0 as the missing value, so a stored 0 is removed. The
// comparison goes through readInt, so text "3" already counts as 3 and is left as it is.
void setNumber (juce::ValueTree& node, const juce::Identifier& id, int value, juce::UndoManager* undo)
{
    if (value == 0)
    {
        if (node.hasProperty (id))
            node.removeProperty (id, undo);
    }
    else if (readInt (node.getProperty (id), 0) != value)
    {
        node.setProperty (id, value, undo);
    }
}

// Leaves `entry` untouched when nothing matches, so callers must test the returned pointer or
// preset the index.
const ParamSpec* findEntry (const juce::String& key, int& entry)
{
    for (int e = 0; e < kNumTrackEntries; ++e)
    {
        const auto& info = getTrackSpec (e);
        if (info.id == key) // exact and case-sensitive
        {
            entry = e;
            return &info;
        }
    }
    return nullptr;
}

// Parses space-separated "Id=value" tokens, using track template ids without a track prefix.
// Tokens are applied from left to right, and one bad token doesn't stop the rest.
void readLocks (const juce::String& text, Step& step)
{
    for (const auto& token : juce::StringArray::fromTokens (text, " ", {}))
    {
        if (token.isEmpty())
            continue;

        const int eq = token.indexOfChar ('=');
        const auto key = eq < 0 ? token : token.substring (0, eq);
        const auto valueText = eq < 0 ? juce::String() : token.substring (eq + 1);

        int entry = -1;
        const auto* info = findEntry (key, entry);
        // Entry 0, Mute, is refused along with unknown ids, so a step can't lock it.
        if (info == nullptr || entry < 1)
            continue;

        // The text parser accepts "nan" and "inf"; a lock without a finite number is absent.
        const double v = valueText.getDoubleValue();
        if (! std::isfinite (v))
            continue;

        // Clamping happens in double, before the cast, because a finite double can be too large
        // for a float: "Cutoff=1e300" becomes 18000. Integer and choice entries are not rounded
        // here.
        const double clamped = v < info->min ? info->min : (v > info->max ? info->max : v);
        step.setLock (entry, (float) clamped);
    }
}

// Walks from the last child to the first, so the first node met for an index is the one readers
// use, and removing child c doesn't shift the children still to be visited. With indexes 2, 5, 2
// the leading 2 goes.
void dropEarlierDuplicates (juce::ValueTree& parent, const juce::Identifier* type, int count)
{
    juce::Array<int> seen;
    for (int c = parent.getNumChildren(); --c >= 0;)
    {
        auto child = parent.getChild (c);
        if (type != nullptr && ! child.hasType (*type))
            continue;
        const int i = indexOf (child);
        // Indexes outside the range are ignored by readBank, so such nodes override nothing and
        // stay in place.
        if (i < 0 || i >= count)
            continue;
        if (seen.contains (i))
            parent.removeChild (c, nullptr);
        else
            seen.add (i);
    }
}
} // namespace

juce::ValueTree make()
{
    juce::ValueTree patterns (ids::patterns);
    // The tree starts empty, so each call misses its lookup and appends a full pattern, in index
    // order.
    for (int p = 0; p < kNumPatterns; ++p)
        patternNode (patterns, p);
    return patterns;
}

juce::ValueTree patternNode (juce::ValueTree& patterns, int p)
{
    auto node = lastChild (patterns, &ids::pattern, p);
    if (node.isValid())
        return node;

    // The node gets its index and tracks before it is attached, so listeners on the parent see one
    // complete pattern arrive.
    node = juce::ValueTree (ids::pattern);
    node.setProperty (ids::index, p, nullptr);
    for (int t = 0; t < kPatternTracks; ++t)
        node.appendChild (newTrack (t), nullptr);
    // Without undo: undo takes steps away, never the structure.
    patterns.appendChild (node, nullptr);
    return node;
}

juce::ValueTree trackNode (juce::ValueTree& patterns, int p, int t)
{
    auto pattern = patternNode (patterns, p);
    auto node = lastChild (pattern, &ids::track, t);
    if (node.isValid())
        return node;

    // Reached when an existing pattern lacks this track, since a newly made pattern already has
    // its tracks 0..3.
    node = newTrack (t);
    pattern.appendChild (node, nullptr);
    return node;
}

juce::ValueTree stepNode (const juce::ValueTree& track, int i)
{
    return lastChild (track, nullptr, i);
}

// Missing properties decode to false or 0. Numbers are clamped as int before the narrowing casts,
// since a value such as 256 would wrap to 0 in eight bits instead of stopping at the upper limit.
Step readStep (const juce::ValueTree& node)
{
    Step s;
    s.trig = (bool) node.getProperty (ids::trig, false);
    s.slide = (bool) node.getProperty (ids::slide, false);
    s.accent = (bool) node.getProperty (ids::accent, false);
    s.cond = (std::uint8_t) juce::jlimit (0, kNumConditions - 1, readInt (node.getProperty (ids::cond), 0));
    s.micro = (std::int8_t) juce::jlimit (-kMaxMicro, kMaxMicro, readInt (node.getProperty (ids::micro), 0));
    readLocks (node.getProperty (ids::locks).toString(), s);
    return s;
}

// Four decimals are kept, so a lock of 0.33333 is stored as 0.3333 and reads back as that. The
// text is also what writeStep compares, so a smaller change that formats alike writes nothing.
juce::String locksText (const Step& step)
{
    juce::StringArray tokens;
    for (const auto& l : step.locks)
        if (! l.isEmpty())
            tokens.add (getTrackSpec (l.param).id + "=" + juce::String (l.value, 4));
    return tokens.joinIntoString (" ");
}

void writeStep (juce::ValueTree& track, int i, const Step& step, juce::UndoManager* undo)
{
    if (step.isEmpty())
    {
        // Every node of this index goes, or an earlier duplicate would be decoded next.
        for (int c = track.getNumChildren(); --c >= 0;)
            if (indexOf (track.getChild (c)) == i)
                track.removeChild (c, undo);
        return;
    }

    auto node = lastChild (track, nullptr, i);
    if (! node.isValid())
    {
        node = juce::ValueTree (ids::step);
        node.setProperty (ids::index, i, nullptr); // before it is attached: undo removes the whole node
        track.appendChild (node, undo);
    }

    // By now the node is attached, so each property change is recorded separately in the undo
    // manager when one is given.
    setFlag (node, ids::trig, step.trig, undo);
    setFlag (node, ids::slide, step.slide, undo);
    setFlag (node, ids::accent, step.accent, undo);
    setNumber (node, ids::cond, step.cond, undo);
    setNumber (node, ids::micro, step.micro, undo);

    // The comparison is textual: a stored "Cutoff=1200" is rewritten as "Cutoff=1200.0000"
    // although the value is equal.
    const auto text = locksText (step);
    if (text.isEmpty())
    {
        if (node.hasProperty (ids::locks))
            node.removeProperty (ids::locks, undo);
    }
    else if (! node.hasProperty (ids::locks) || node.getProperty (ids::locks).toString() != text)
    {
        node.setProperty (ids::locks, text, undo);
    }
}

void readBank (const juce::ValueTree& patterns, Bank& bank)
{
    // Resetting first means that absent patterns, tracks and steps end up at their defaults
    // instead of keeping what the caller's bank held before.
    bank = Bank();
    for (int p = 0; p < kNumPatterns; ++p)
    {
        // Looks up without creating: decoding must leave the tree unchanged, so patternNode and
        // trackNode aren't used here.
        const auto pattern = lastChild (patterns, &ids::pattern, p);
        if (! pattern.isValid())
            continue;

        for (int t = 0; t < kPatternTracks; ++t)
        {
            const auto node = lastChild (pattern, &ids::track, t);
            if (! node.isValid())
                continue;

            auto& track = bank.patterns[(size_t) p].tracks[(size_t) t];
            track.length = juce::jlimit (kMinLength, kMaxLength, readInt (node.getProperty (ids::length), kDefaultLength));
            track.speed = juce::jlimit (0, kNumSpeeds - 1, readInt (node.getProperty (ids::speed), kDefaultSpeed));

            // Children are taken whatever their type, as in stepNode and writeStep, so all of them
            // agree on what counts as a step.
            for (const auto& child : node)
            {
                const int i = indexOf (child);
                if (i >= 0 && i < kNumSteps)
                    track.steps[(size_t) i] = readStep (child); // a later node of the same index wins
            }
        }
    }
}

void writeTrack (juce::ValueTree& patterns, int p, int t, const Track& value, juce::UndoManager* undo)
{
    auto node = trackNode (patterns, p, t);
    if (readInt (node.getProperty (ids::length), 0) != value.length)
        node.setProperty (ids::length, (int) value.length, undo);
    // The fallback is -1 because 0 is a valid speed: with 0, a missing property would look already
    // stored and the speed would read back as the default.
    if (readInt (node.getProperty (ids::speed), -1) != value.speed)
        node.setProperty (ids::speed, (int) value.speed, undo);

    // Steps beyond the track's length are written as well, so shortening a track keeps their
    // content.
    for (int i = 0; i < kNumSteps; ++i)
        writeStep (node, i, value.steps[(size_t) i], undo);
}

void dropDuplicates (juce::ValueTree& patterns)
{
    // Patterns are thinned before their tracks, and tracks before their steps, so no work goes
    // into nodes about to be removed. Each removal pass also ends before the loop over the same
    // parent starts, which keeps that loop's iterator valid.
    dropEarlierDuplicates (patterns, &ids::pattern, kNumPatterns);
    for (const auto& pattern : patterns)
    {
        if (! pattern.hasType (ids::pattern))
            continue;
        // The loop variable is const. A ValueTree copy refers to the same underlying node, so
        // removals through the copy change the real tree.
        auto pat = pattern;
        dropEarlierDuplicates (pat, &ids::track, kPatternTracks);
        for (const auto& track : pat)
        {
            if (! track.hasType (ids::track))
                continue;
            auto tr = track;
            dropEarlierDuplicates (tr, nullptr, kNumSteps);
        }
    }
}
} // namespace vesk::pelquen::tree
