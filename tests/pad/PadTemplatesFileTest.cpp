/*
 * Tests how the user's pad templates are stored in one XML file and read back. The fixture gives
 * the engine a Setup whose file lies in a temporary home; tests then either go through the
 * engine's save, delete, write and list calls or put text in the file themselves. Saving and
 * deleting read the file first, change the list and write it again, so a file that can't be read
 * blocks both. Each outcome comes back as a FileResult, which templateFileMessage turns into the
 * text for the user. The pad's own template name changes only when a save succeeds.
 */
#include "PadRig.h"
#include "pad/PadTemplatesFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
// Fills the X target only; the other targets stay empty, the corners flag and the d flags keep
// their defaults.
pad::Template axes (const juce::String& name, const juce::String& x)
{
    pad::Template t;
    t.name = name;
    t.t[0] = x;
    return t;
}

// Keeps the list's order, so comparing the joined names checks order as well as content.
juce::StringArray names (const std::vector<pad::Template>& list)
{
    juce::StringArray out;
    for (const auto& t : list)
        out.add (t.name);
    return out;
}

struct PadTemplatesFile : ::testing::Test
{
    test::TempHome home; // before the rig, so the Setup's file lies in this home
    test::PadRig rig;
    // The rig owns this engine. Calling rig.make again in a test would leave the reference
    // dangling.
    pad::Engine& pad = rig.make();
    // A copy of the path: when a test points pad.setup.userFile elsewhere, this still names the
    // first place.
    juce::File file = pad.setup.userFile;

    void writeText (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        // A failed ASSERT leaves this helper only; the calling test goes on, though it is marked
        // as failed.
        ASSERT_TRUE (file.replaceWithText (text));
    }
    const pad::Template& builtIn (const char* name) const
    {
        for (const auto& t : pad.setup.builtIns)
            if (t.name == name)
                return t;
        // A reference has to refer to something, so an unknown name ends the test by exception.
        throw std::runtime_error ("no such template");
    }
};

TEST_F (PadTemplatesFile, FirstSaveCreatesTheFolderAndFile)
{
    ASSERT_FALSE (file.getParentDirectory().exists());
    // A file that does not exist reads as an empty list, not as an error.
    EXPECT_TRUE (pad.userTemplates().empty());

    // Opens a fresh transaction, so the count below covers the save and nothing before it.
    rig.undo.beginNewTransaction ("save");
    EXPECT_EQ (pad.saveUserTemplate ("my pad"), pad::FileResult::done);
    EXPECT_TRUE (file.existsAsFile());
    ASSERT_EQ (pad.userTemplates().size(), 1u);
    EXPECT_EQ (pad.templateName(), "MY PAD");
    EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 1);
    // The flag tells a save (true) from a deletion (false); the name appears only in the message
    // for the save.
    EXPECT_EQ (pad::templateFileMessage (pad::FileResult::done, true, "MY PAD"), "PAD  |  SAVED AS MY PAD");
    EXPECT_EQ (pad::templateFileMessage (pad::FileResult::done, false, "MY PAD"), "PAD  |  TEMPLATE DELETED");
}

TEST_F (PadTemplatesFile, RoundTrip)
{
    pad::Template odd;
    // Quotes, an ampersand and angle brackets need escaping in XML, the two bytes c3 89 are one
    // UTF-8 letter, and the space at the end must survive. Unlike saveUserTemplate,
    // writeUserTemplates takes names as they are, without trimming.
    odd.name = juce::String (juce::CharPointer_UTF8 ("\"Q\" & <Z\xc3\x89> "));
    odd.corners = true;
    // Axis and corner targets are filled side by side, so the set that corners does not select
    // must be stored too.
    odd.t[2] = "t3Cutoff";
    odd.c[0] = "swing";
    odd.c[3] = "noSuchId";
    odd.d[1] = odd.d[3] = true;
    // The last entry is a default template with an empty name. A direct write accepts it, where
    // saveUserTemplate would answer emptyName.
    const std::vector<pad::Template> list { axes ("ONE", "t1Cutoff"), odd, pad::Template {} };

    ASSERT_TRUE (pad.writeUserTemplates (list));
    const auto back = pad.userTemplates();
    ASSERT_EQ (back.size(), list.size());
    for (size_t k = 0; k < list.size(); ++k)
    {
        SCOPED_TRACE ((int) k);
        EXPECT_EQ (back[k].name, list[k].name);
        EXPECT_EQ (back[k].corners, list[k].corners);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (back[k].t[i], list[k].t[i]);
            EXPECT_EQ (back[k].c[i], list[k].c[i]);
            EXPECT_EQ (back[k].d[i], list[k].d[i]);
        }
    }
}

TEST_F (PadTemplatesFile, WrittenLayout)
{
    ASSERT_TRUE (pad.writeUserTemplates ({ axes ("X ONLY", "t1Cutoff") }));
    const auto text = file.loadFileAsString();
    // Lines end in CR LF, starting with the XML declaration.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto root = juce::XmlDocument::parse (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PADTEMPLATES");
    ASSERT_EQ (root->getNumChildElements(), 1);
    const auto* e = root->getChildElement (0);
    EXPECT_EQ (e->getTagName(), "TEMPLATE");

    juce::StringArray order, values;
    for (int a = 0; a < e->getNumAttributes(); ++a)
    {
        order.add (e->getAttributeName (a));
        values.add (e->getAttributeValue (a));
    }
    // All fourteen attributes are written in this fixed order, including those with empty values.
    EXPECT_EQ (order.joinIntoString (" "), "name corners t0 c0 d0 t1 c1 d1 t2 c2 d2 t3 c3 d3");
    // Reading along the order above: corners is 0, then axis 0 has t1Cutoff, an empty c0 and 0 for
    // d0. The three other axes each give two empty texts and a 0, which is where the runs of three
    // bars come from.
    EXPECT_EQ (values.joinIntoString ("|"), "X ONLY|0|t1Cutoff||0|||0|||0|||0");
}

TEST_F (PadTemplatesFile, SavedNamesAreTrimmedUpperCaseAndUnique)
{
    EXPECT_EQ (pad.saveUserTemplate ("  first "), pad::FileResult::done);
    EXPECT_EQ (pad.saveUserTemplate ("second"), pad::FileResult::done);
    // Changes the targets between the two saves, so the entry that replaces FIRST can be told from
    // the old one.
    pad.applyTemplate (builtIn ("FOUR LEVELS"), false);
    // Upper-cased this is FIRST again, so the old entry is dropped and the new one added after
    // SECOND.
    EXPECT_EQ (pad.saveUserTemplate ("First"), pad::FileResult::done);

    const auto list = pad.userTemplates();
    EXPECT_EQ (names (list).joinIntoString ("|"), "SECOND|FIRST"); // replaced and moved to the end
    EXPECT_EQ (list.back().t[0], getParamSpec (paramIndex (0, kLevel)).id);

    const auto before = file.loadFileAsString();
    // Tabs and line breaks are trimmed like spaces, so these names are all empty. The save stops
    // before touching the file, and the message is empty as well.
    for (const char* blank : { "", "   ", "\t\n" })
    {
        EXPECT_EQ (pad.saveUserTemplate (blank), pad::FileResult::emptyName);
        EXPECT_EQ (pad::templateFileMessage (pad::FileResult::emptyName, true, {}), "");
    }
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST_F (PadTemplatesFile, SavedCornersKeepTheAxisTargets)
{
    pad.applyTemplate (builtIn ("FOUR CUTOFFS"), false);
    // Turns on corner mode over a template that uses the axes, so the pad holds both sets when it
    // is saved.
    pad.set ("corners", true);
    pad.set ("c0", getParamSpec (kOverdrive).id);
    pad.set ("d0", true);
    ASSERT_EQ (pad.saveUserTemplate ("both"), pad::FileResult::done);

    // Puts other axis targets in place first; otherwise the check at the end could pass on values
    // that were never replaced.
    pad.applyTemplate (builtIn ("THE TAIL (I)"), false);
    const auto list = pad.userTemplates();
    ASSERT_EQ (list.size(), 1u);
    pad.applyTemplate (list[0], true);
    EXPECT_TRUE (pad.isCorners());
    EXPECT_TRUE (pad.cornerDown (0));
    EXPECT_EQ (pad.templateName(), "BOTH");
    const auto four = builtIn ("FOUR CUTOFFS");
    // Corner mode is on, yet the four cutoff ids are back: the saved entry carried them along with
    // the corners.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.padNode()["t" + juce::String (i)].toString(), four.t[i]);
}

TEST_F (PadTemplatesFile, DeleteRemovesEveryEntryOfTheName)
{
    // Two exact matches with another entry between them, plus one that differs in case.
    ASSERT_TRUE (pad.writeUserTemplates ({ axes ("TWIN", "t1Cutoff"), axes ("KEEP", "swing"), axes ("TWIN", "t2Cutoff"),
                                           axes ("twin", "t3Cutoff") }));
    EXPECT_EQ (pad.userTemplates().size(), 4u);
    pad.set ("template", "TWIN");

    EXPECT_EQ (pad.deleteUserTemplate ("TWIN"), pad::FileResult::done);
    EXPECT_EQ (names (pad.userTemplates()).joinIntoString ("|"), "KEEP|twin"); // case-sensitive
    EXPECT_EQ (pad.templateName(), "TWIN"); // the pad itself is not touched

    ASSERT_TRUE (pad.writeUserTemplates ({ axes ("TWIN", "a"), axes ("TWIN", "b") }));
    // The name is upper-cased before the comparison, so this save replaces both TWIN entries and
    // leaves one.
    EXPECT_EQ (pad.saveUserTemplate ("twin"), pad::FileResult::done);
    EXPECT_EQ (names (pad.userTemplates()).joinIntoString ("|"), "TWIN");
}

TEST_F (PadTemplatesFile, HandEditedFilesAreReadLeniently)
{
    // Neither the root's tag nor the children's tags matter, and loose text between them is
    // skipped: each child element becomes a template. Missing attributes leave a text empty or a
    // flag false, so TWO is listed without a name.
    writeText ("<?xml version=\"1.0\"?>\n<MINE>\n"
               "  <ONE name=\"A\" corners=\" yes\" t0=\"t1Cutoff\" d2=\"T\"/>\n"
               "  some stray text\n"
               "  <TWO corners=\"0\" c1=\"swing\" d0=\"1\" d1=\"no\" d3=\"\"/>\n"
               "  <THREE name=\"EMPTY\"/>\n"
               "</MINE>\n");
    const auto list = pad.userTemplates();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].name, "A");
    // The value is " yes" with a space in front, which does not stop it from counting as true.
    EXPECT_TRUE (list[0].corners);
    EXPECT_EQ (list[0].t[0], "t1Cutoff");
    EXPECT_TRUE (list[0].d[2]);
    EXPECT_EQ (list[1].name, "");
    EXPECT_FALSE (list[1].corners);
    EXPECT_EQ (list[1].c[1], "swing");
    EXPECT_TRUE (list[1].d[0]);
    EXPECT_FALSE (list[1].d[1]);
    EXPECT_FALSE (list[1].d[3]);
    EXPECT_EQ (list[2].name, "EMPTY");
}

TEST_F (PadTemplatesFile, BooleanReadings)
{
    struct Case { const char* text; bool value; };
    // Leading spaces are skipped and case does not matter. A 1 and words starting with t or y are
    // true; the rest is false, including "on" and numbers such as 2.
    const Case cases[] = { { "1", true },    { "true", true }, { "True", true }, { "yes", true },  { "Y", true },
                           { "  t", true },  { "0", false },   { "no", false },  { "false", false }, { "", false },
                           { "on", false },  { "2", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.text + "'");
        juce::XmlElement root ("PADTEMPLATES");
        root.createNewChildElement ("TEMPLATE")->setAttribute ("corners", c.text);
        file.getParentDirectory().createDirectory();
        // Written past the engine, so the attribute holds the raw text and only the reading is
        // tested.
        ASSERT_TRUE (root.writeTo (file));
        const auto list = pad.userTemplates();
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0].corners, c.value);
    }
}

// A file that is there but does not parse may hold the user's work: it is never replaced.
TEST_F (PadTemplatesFile, UnreadableFileIsNeverOverwritten)
{
    // A tag cut off halfway, plain text, a declaration without a root element, and a control
    // character. None is blank, so none may be treated as an empty file.
    const juce::String contents[] = { "<PADTEMPLATES><TEMPLATE name=\"HALF", "not xml at all",
                                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", juce::String::charToString (1) + " " };
    for (const auto& text : contents)
    {
        SCOPED_TRACE (text);
        writeText (text);
        // A marker: if a failed save still renamed the pad, BEFORE would be gone at the end of the
        // round.
        pad.set ("template", "BEFORE");

        EXPECT_TRUE (pad.userTemplates().empty());
        EXPECT_EQ (pad.saveUserTemplate ("new"), pad::FileResult::unreadable);
        EXPECT_EQ (pad.deleteUserTemplate ("HALF"), pad::FileResult::unreadable);
        // The direct write refuses too, although it needs nothing from the old content.
        EXPECT_FALSE (pad.writeUserTemplates ({ axes ("X", "swing") }));

        EXPECT_EQ (file.loadFileAsString(), text);
        EXPECT_EQ (pad.templateName(), "BEFORE");
    }
    EXPECT_EQ (pad::templateFileMessage (pad::FileResult::unreadable, true, "NEW"), "PAD  |  TEMPLATES FILE UNREADABLE");

    // Bytes that are not text are content too.
    file.deleteFile();
    // Zero bytes end a C string at once, so judged by its text this file could pass for empty. Its
    // size of 4 shows that it is not.
    const char zeros[4] = {};
    ASSERT_TRUE (file.replaceWithData (zeros, sizeof (zeros)));
    std::vector<pad::Template> list;
    EXPECT_EQ (pad::readTemplatesFile (file, list), pad::FileState::unreadable);
    EXPECT_EQ (pad.saveUserTemplate ("new"), pad::FileResult::unreadable);
    EXPECT_EQ (file.getSize(), 4);
}

// An empty file holds no templates: it lists nothing and the next save writes it.
TEST_F (PadTemplatesFile, EmptyFileHoldsNoTemplates)
{
    const char* contents[] = { "", "   ", " \r\n\t\n " };
    for (const auto* text : contents)
    {
        SCOPED_TRACE (juce::String (text).replace ("\r", "\\r").replace ("\n", "\\n").replace ("\t", "\\t"));
        writeText (text);
        // Starts with an entry in the list, to show that reading an empty file clears what the
        // caller passed in.
        std::vector<pad::Template> list { axes ("STALE", "swing") };
        EXPECT_EQ (pad::readTemplatesFile (file, list), pad::FileState::empty);
        EXPECT_TRUE (list.empty());
        EXPECT_TRUE (pad.userTemplates().empty());

        EXPECT_EQ (pad.saveUserTemplate ("first"), pad::FileResult::done);
        EXPECT_EQ (names (pad.userTemplates()).joinIntoString ("|"), "FIRST");
        EXPECT_EQ (pad.templateName(), "FIRST");

        // The save has filled the file, so it is made blank again before each further operation.
        writeText (text);
        // Deleting from an empty file counts as done, even though there is no such entry.
        EXPECT_EQ (pad.deleteUserTemplate ("FIRST"), pad::FileResult::done);
        EXPECT_TRUE (pad.userTemplates().empty());
        writeText (text);
        EXPECT_TRUE (pad.writeUserTemplates ({ axes ("X", "swing") }));
        EXPECT_EQ (pad.userTemplates().size(), 1u);
    }
}

TEST_F (PadTemplatesFile, AFailedWriteIsReported)
{
    // A folder under a regular file can never be made. A read-only folder only stops a
    // user who is not root, so it is tried only where it really refuses.
    const auto blocker = home.folder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    std::vector<juce::File> places { blocker.getChildFile ("VESK PELQUEN/Pad Templates.xml") };

    const auto locked = home.folder().getChildFile ("locked");
    locked.createDirectory();
    // Has to come before the probe below, which finds out whether the lock has any effect for this
    // user.
    locked.setReadOnly (true);
    if (! locked.getChildFile ("probe").create().wasOk())
        places.push_back (locked.getChildFile ("Pad Templates.xml"));
    else
        locked.getChildFile ("probe").deleteFile();

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.getFullPathName());
        // The engine looks up the path at each call, so no new engine is needed for a new place.
        pad.setup.userFile = place;
        pad.set ("template", "BEFORE");
        EXPECT_FALSE (pad.writeUserTemplates ({ axes ("X", "swing") }));
        // The file is merely absent, which is no obstacle to reading; the failure comes from the
        // write.
        EXPECT_EQ (pad.saveUserTemplate ("new"), pad::FileResult::writeFailed);
        EXPECT_EQ (pad.templateName(), "BEFORE"); // not named after a template that was not stored
        // The write is tried even though no entry named X is stored, so its failure is reported
        // and not passed off as done.
        EXPECT_EQ (pad.deleteUserTemplate ("X"), pad::FileResult::writeFailed);
        EXPECT_FALSE (place.exists());
    }
    // The loop above uses EXPECT only, so a failed check there does not skip this unlock.
    locked.setReadOnly (false);
    EXPECT_EQ (pad::templateFileMessage (pad::FileResult::writeFailed, true, "NEW"), "PAD  |  TEMPLATES FILE NOT WRITTEN");
}

TEST_F (PadTemplatesFile, AtMost999UserTemplates)
{
    std::vector<pad::Template> many;
    // One entry too many: T0 to T999 are 1000 templates. The direct write stores them all; the
    // limit applies to listing and saving.
    for (int k = 0; k < pad::kMaxUserTemplates + 1; ++k)
        many.push_back (axes ("T" + juce::String (k), "swing"));
    ASSERT_TRUE (pad.writeUserTemplates (many));

    const auto listed = pad.userTemplates();
    // The list ends after 999 entries, so T998 is the last one shown and T999 stays in the file
    // only.
    ASSERT_EQ ((int) listed.size(), pad::kMaxUserTemplates);
    EXPECT_EQ (listed.back().name, "T998");

    const auto before = file.loadFileAsString();
    EXPECT_EQ (pad.saveUserTemplate ("one more"), pad::FileResult::full);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_FALSE (pad::templateFileMessage (pad::FileResult::full, true, "ONE MORE").isEmpty());

    // Deleting works on the whole file: the entry beyond the menu survives.
    EXPECT_EQ (pad.deleteUserTemplate ("T5"), pad::FileResult::done);
    std::vector<pad::Template> all;
    ASSERT_EQ (pad::readTemplatesFile (file, all), pad::FileState::read);
    EXPECT_EQ ((int) all.size(), pad::kMaxUserTemplates);
    EXPECT_EQ (all.back().name, "T999");

    // Replacing an existing name needs no room; a new one still does not fit.
    EXPECT_EQ (pad.saveUserTemplate ("t7"), pad::FileResult::done);
    EXPECT_EQ (pad.saveUserTemplate ("brand new"), pad::FileResult::full);
    // Brings the count to 998, which leaves room for exactly one new name.
    EXPECT_EQ (pad.deleteUserTemplate ("T8"), pad::FileResult::done);
    EXPECT_EQ (pad.saveUserTemplate ("brand new"), pad::FileResult::done);
    ASSERT_EQ (pad::readTemplatesFile (file, all), pad::FileState::read);
    EXPECT_EQ ((int) all.size(), pad::kMaxUserTemplates);
}
} // namespace
