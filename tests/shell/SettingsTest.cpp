/*
 * Checks how AppSettings travels to and from two files, the settings file and the first-show file,
 * which hold lines of text followed by names as raw UTF-16LE units. The stream and format
 * functions are tested on bytes in memory, the file functions in scratch folders. LoadSettings
 * picks the files, falls back to the shipped values and notes in a SettingsLoad what went wrong.
 * SaveSettings takes that record back, so it can leave an unreadable file alone and keep changes
 * another program has saved. Failures are planted by refusing an open or a rename.
 */
#include "shell/Settings.h"

#include "platform/Files.h"
#include "platform/Utf.h"
#include "FailingFileCalls.h"
#include "FailingRename.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The settings go in by value and come back, so a field the reader never reaches still holds what
// the caller put there. The reader's own verdict is ignored, because damaged text is normal input
// here.
AppSettings readSettings(const std::string& text, AppSettings start = {}) {
    MemoryStream stream(bytesOf(text));
    ReadSettingsStream(stream.Get(), start);
    return start;
}

// The folder given is fixed, so a first start must point at /home/user/pictures/Samples.
AppSettings readFirstShow(const std::string& text, AppSettings start = {}) {
    MemoryStream stream(bytesOf(text));
    ReadFirstShowStream(stream.Get(), start, u"/home/user/pictures");
    return start;
}

// Raw UTF-16LE units, as the names stand in the files before any line-break translation.
std::string units(std::u16string_view text) {
    std::string bytes;
    for (char16_t u : text) {
        // The low byte goes first whatever the machine's byte order, as the files hold it.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// A name whose bytes a text-mode reader mangled: a white-space low byte first (U+AC20),
// the end-of-file byte 0x1A, LF and CR bytes on either side of a unit.
const std::u16string kAwkwardName = u"\uAC20\uAC1A\u0A0D\u0D0A\u000A\u000D\u001A";

// The values include a colour with all bits set, negative numbers, the largest int and names full
// of line-break bytes, so a round trip through the files shows a lost sign, bit or name unit.
AppSettings everyFieldSet() {
    AppSettings s;
    s.m_crForeground = 0x00123456;
    s.m_crBackground = 0xFFFFFFFF; // written as -1
    s.m_crText = 0x00ABCDEF;
    s.m_crPaletteFG = -7;
    s.m_crPaletteBG = 2147483647;
    s.m_nFgSwatchIndex = 1, s.m_nFgSwatchX = 2, s.m_nFgSwatchY = 3;
    s.m_nBgSwatchIndex = 4, s.m_nBgSwatchX = 5, s.m_nBgSwatchY = 6;
    s.m_nTextSwatchIndex = 7, s.m_nTextSwatchX = -8, s.m_nTextSwatchY = 9;
    s.m_nFontHeight = 37;
    s.m_strFontFace = kAwkwardName;
    s.m_strFontStyle = u"\uAC20" + kAwkwardName + u"보통";
    s.m_bFontStrikeOut = 1;
    s.m_bFontUnderline = 1;
    s.m_nBrushWidth = 17;
    s.m_nBrushMode = 1;
    s.m_nGridGap = 24;
    s.m_crGrid = 0x00C0C0C0;
    s.m_nCursorKind = 4;
    s.m_nPathPointSize = 6;
    s.m_crPathPoint = 0x000000FF;
    s.m_crPathLine = 0x00FF0000;
    s.m_nFog = 55;
    s.m_nTranspPattern = 5;
    s.m_bUpdateCheck = 1;
    s.m_bSelectionTone = 1;
    s.m_nStartFlags = 255;
    s.m_bOpenAtStart = 1;
    s.m_nBrowserKind = 2;
    s.m_nStartOption = 200;
    s.m_strLastFolder = u"/home/사용자/" + kAwkwardName;
    return s;
}

// The bytes the old text-mode writer produced for a few values.
const std::string kTextModeFile =
    "FG255 BG16777215 TX-1 pFG3 pBG4\r\n"
    "FG: 10 X11 Y12\r\n"
    "BG: 13 X14 Y15\r\n"
    "TX: 16 X17 Y18\r\n"
    "FontSize 12 2 3\r\n\r\n"
    "FontStrikeOut 1\r\n"
    "FontUnderLine 0\r\n"
    "9 1\r\n"
    "GGap16 GClr8421504 Cur2 Pnt5 255 65280\r\n"
    "Fog 30\r\n"
    "TranspRep 4\r\n"
    "Folder: 0\r\n"
    "UD 1\r\n"
    "RS 0\r\n"
    "WS 1 1 2 3\r\n" +
    units(u"굴림") + "\r\n" + "\x20\xAC\x0D\x0D\x0A\x0D\x0D\x0A";

void expectTextModeValues(const AppSettings& s) {
    EXPECT_EQ(s.m_crForeground, 255u);
    EXPECT_EQ(s.m_crBackground, 16777215u);
    // The file says -1, the signed form of a value with all 32 bits set.
    EXPECT_EQ(s.m_crText, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_crPaletteFG, 3);
    EXPECT_EQ(s.m_crPaletteBG, 4);
    EXPECT_EQ(s.m_nFgSwatchIndex, 10);
    EXPECT_EQ(s.m_nBgSwatchX, 14);
    EXPECT_EQ(s.m_nTextSwatchY, 18);
    // The line reads "FontSize 12 2 3": after the height come the unit counts of the face and
    // style names that stand at the end of the file.
    EXPECT_EQ(s.m_nFontHeight, 12);
    EXPECT_EQ(s.m_bFontStrikeOut, 1);
    EXPECT_EQ(s.m_bFontUnderline, 0);
    EXPECT_EQ(s.m_nBrushWidth, 9);
    EXPECT_EQ(s.m_nBrushMode, 1);
    EXPECT_EQ(s.m_nGridGap, 16);
    EXPECT_EQ(s.m_crGrid, 8421504u);
    EXPECT_EQ(s.m_nCursorKind, 2);
    EXPECT_EQ(s.m_nPathPointSize, 5);
    EXPECT_EQ(s.m_crPathPoint, 255u);
    EXPECT_EQ(s.m_crPathLine, 65280u);
    EXPECT_EQ(s.m_nFog, 30);
    EXPECT_EQ(s.m_nTranspPattern, 4);
    EXPECT_EQ(s.m_bUpdateCheck, 1);
    EXPECT_EQ(s.m_bSelectionTone, 0);
    // This value and the three after it come, in order, from the line "WS 1 1 2 3".
    EXPECT_EQ(s.m_nStartFlags, 1);
    EXPECT_EQ(s.m_bOpenAtStart, 1);
    EXPECT_EQ(s.m_nBrowserKind, 2);
    EXPECT_EQ(s.m_nStartOption, 3);
    EXPECT_EQ(s.m_strFontFace, u"굴림");
    // The file holds 20 AC 0D 0D 0A 0D 0D 0A. The writer put an extra 0D before each 0A byte, and
    // the reader drops it again, which leaves the units 20 AC, 0D 0A and 0D 0A. Without that step
    // the odd byte would shift the units after it.
    EXPECT_EQ(s.m_strFontStyle, u"\uAC20\u0A0D\u0A0D");
}

// Drops a CR just where an LF follows directly, so other CR bytes stay.
std::string lfOnly(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

} // namespace

TEST(SettingsFile, EveryFieldSurvivesWriteAndRead) {
    ScratchDir dir;
    AppSettings written = everyFieldSet();
    written.m_nGridGap = -24; // a hidden grid is stored as its gap
    ASSERT_TRUE(WriteSettingsFile(dir.File(kSettingsFileName), written));
    ASSERT_TRUE(WriteFirstShowFile(dir.File(kFirstShowFileName), written));

    AppSettings read;
    // The two files hold different fields, so one AppSettings is filled from both before the whole
    // is compared.
    ASSERT_TRUE(ReadSettingsFile(dir.File(kSettingsFileName), read));
    ASSERT_TRUE(ReadFirstShowFile(dir.File(kFirstShowFileName), read, u"/start"));
    // The sign that marks a hidden grid is not stored, so -24 comes back as 24 and the expected
    // copy has to follow.
    written.m_nGridGap = 24;
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.m_strFontFace, kAwkwardName);
    EXPECT_EQ(read.m_strLastFolder, written.m_strLastFolder);
}

TEST(SettingsFile, WritesTheTextModeBytes) {
    const AppSettings s = readSettings(kTextModeFile);
    expectTextModeValues(s);
    // Reading and writing must be exact opposites, down to the line ends and the doubled CR bytes
    // in the style name.
    EXPECT_EQ(FormatSettingsFile(s), kTextModeFile);

    AppSettings folder;
    folder.m_bUpdateCheck = 1;
    folder.m_strLastFolder = u"/a\u0A0D";
    // The length is spelled out because the text contains zero bytes: 12 for the first line, 3 for
    // the second, 4 for two units and 3 for U+0A0D with its extra 0D. The 3 in the file counts
    // units, not bytes.
    EXPECT_EQ(FormatFirstShowFile(folder), std::string("0 update 1\r\n3\r\n/\0a\0\x0D\x0D\x0A", 22));
}

TEST(SettingsFile, ReadsLineFeedOnlyFilesAsWell) {
    // Hand-edited files may have lost their CRs; a lone 0x0A byte of a name stays as it is.
    AppSettings s = readSettings(lfOnly(kTextModeFile.substr(0, kTextModeFile.find("WS"))) +
                                 "WS 1 1 2 3\n" + units(u"굴림") + "\n" + units(u"\uAC20\u000A"));
    // The 0A byte of U+000A has no 0D before it here, so there is nothing to drop and both units
    // come through.
    EXPECT_EQ(s.m_strFontStyle, u"\uAC20\u000A");
    // The style's own value has just been checked, so it is set to what the shared check expects.
    s.m_strFontStyle = u"\uAC20\u0A0D\u0A0D";
    expectTextModeValues(s);
}

TEST(SettingsFile, ClampsFontHeightAndBrushWidth) {
    // A height under 2 becomes 2 and a brush width under 1 becomes 1, while ordinary values pass.
    // The style name is compared as well, to show that the names after the changed lines are still
    // read from the right place.
    struct Case {
        int height, brush, wantHeight, wantBrush;
    } cases[] = {{1, 0, 2, 1}, {-5, -3, 2, 1}, {2, 1, 2, 1}, {40, 64, 40, 64}};
    for (const Case& c : cases) {
        std::string text = kTextModeFile;
        text.replace(text.find("FontSize 12"), 11, "FontSize " + std::to_string(c.height));
        // Three characters are replaced, so the line end that is part of the search text stays in
        // the file.
        text.replace(text.find("9 1\r\n"), 3, std::to_string(c.brush) + " 1");
        const AppSettings s = readSettings(text);
        EXPECT_EQ(s.m_nFontHeight, c.wantHeight) << c.height;
        EXPECT_EQ(s.m_nBrushWidth, c.wantBrush) << c.brush;
        EXPECT_EQ(s.m_strFontStyle, u"\uAC20\u0A0D\u0A0D") << c.height;
    }
}

TEST(SettingsFile, NameLengthsOutsideTheLimitsKeepTheFileInLine) {
    AppSettings s;
    // A face name of 150 units comes back as 100. The style behind it must still start at the
    // right byte, which fails as soon as the stored count and the units read get out of step.
    s.m_strFontFace = std::u16string(150, u'가');
    s.m_strFontStyle = u"굵게";
    AppSettings read = readSettings(FormatSettingsFile(s));
    EXPECT_EQ(read.m_strFontFace, std::u16string(100, u'가'));
    EXPECT_EQ(read.m_strFontStyle, u"굵게");

    std::string text = kTextModeFile;
    // With a negative count no units are read for the face. The style's count is still 3, so it
    // takes the two units of the face name and the line break that follows.
    text.replace(text.find("FontSize 12 2"), 13, "FontSize 12 -4");
    read = readSettings(text);
    EXPECT_EQ(read.m_strFontFace, u"");
    EXPECT_EQ(read.m_strFontStyle.substr(0, 2), u"굴림"); // the face's units now come first
}

TEST(SettingsFile, AnEarlyEndOrABadFieldKeepsTheValuesHeld) {
    AppSettings start;
    start.m_nFog = 77;
    start.m_nTranspPattern = 3;
    start.m_strFontFace = u"old";

    // The text ends just before the fog line. The grid line above it counts, and the fields that
    // would come later keep the values from start.
    AppSettings s = readSettings(kTextModeFile.substr(0, kTextModeFile.find("Fog")), start);
    EXPECT_EQ(s.m_nGridGap, 16);
    EXPECT_EQ(s.m_nFog, 77);
    EXPECT_EQ(s.m_nTranspPattern, 3);
    EXPECT_EQ(s.m_strFontFace, u"old");

    std::string text = kTextModeFile;
    // Reading stops at the field that is no number: the foreground before it is taken, while the
    // background and the fog further down keep what start held.
    text.replace(text.find("BG16777215"), 10, "BGxyz");
    s = readSettings(text, start);
    EXPECT_EQ(s.m_crForeground, 255u);
    EXPECT_EQ(s.m_crBackground, 0u);
    EXPECT_EQ(s.m_nFog, 77);

    // A name cut by the end of the file keeps the whole units present.
    s = readSettings(kTextModeFile.substr(0, kTextModeFile.find("\r\n", kTextModeFile.find("WS")) + 5));
    // The cut lies five bytes past the end of the WS line: two for the line break, two for the
    // first unit and one half of the second. The half unit is dropped.
    EXPECT_EQ(s.m_strFontFace, u"굴");
    EXPECT_EQ(s.m_strFontStyle, u"");
}

TEST(SettingsFile, NumbersWrapToThirtyTwoBits) {
    // Numbers are taken modulo 2^32, unlike the dialog fields, which stop at the limits:
    // 4294967295 sets all bits, 4294967296 gives 0, and -2147483648 gives 0x80000000.
    const AppSettings s = readSettings("FG4294967295 BG-2147483648 TX4294967296 pFG1 pBG2");
    EXPECT_EQ(s.m_crForeground, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_crBackground, 0x80000000u);
    EXPECT_EQ(s.m_crText, 0u);
    EXPECT_EQ(s.m_crPaletteBG, 2);
}

TEST(FirstShowFile, FirstStartPointsAtTheSamplesAndWritesBackZero) {
    AppSettings start;
    start.m_nFirstShow = 9; // from the old "Folder:" line, which has no effect
    // The leading 1 marks a first start. The folder named in the file is then passed over in
    // favour of Samples under the folder given to the reader.
    AppSettings s = readFirstShow("1 update 0\r\n3\r\n" + units(u"abc"), start);
    EXPECT_EQ(s.m_nFirstShow, 1);
    EXPECT_EQ(s.m_bUpdateCheck, 0);
    EXPECT_EQ(s.m_strLastFolder, u"/home/user/pictures/Samples");

    // The 1 is written back as 0, so the next read takes the stored folder. Without that, each
    // start would go back to the samples.
    const AppSettings again = readFirstShow(FormatFirstShowFile(s));
    EXPECT_EQ(again.m_nFirstShow, 0);
    EXPECT_EQ(again.m_strLastFolder, u"/home/user/pictures/Samples");
}

TEST(FirstShowFile, DamagedOrMissingFilesGiveAnEmptyFolder) {
    struct Case {
        std::string text;
        std::u16string folder;
    } cases[] = {
        {"0 update 1\r\n4\r\n" + units(u"/abc"), u"/abc"},
        {"0 update 1\n4\n" + units(u"/abc"), u"/abc"},
        {"0 update 1\r\n-1\r\n" + units(u"/abc"), u""},
        {"0 update 1\r\n260\r\n" + units(std::u16string(260, u'a')), u""},
        {"0 update 1\r\n259\r\n" + units(std::u16string(259, u'a')), std::u16string(259, u'a')},
        {"0 update 1\r\n9\r\n" + units(u"/ab") + "c", u""},
        {"2 update 1\r\n4\r\n" + units(u"/abc"), u""},
        {"", u""},
    };
    // A stored length of 259 is accepted, while 260 and -1 are not. A length of 9 promises more
    // units than follow, and a leading number of 2 is refused as well. These cases end with an
    // empty folder and not with "old", whereas a damaged settings file keeps the values held.
    for (const Case& c : cases) {
        AppSettings start;
        start.m_strLastFolder = u"old";
        EXPECT_EQ(readFirstShow(c.text, start).m_strLastFolder, c.folder) << c.text;
    }

    ScratchDir dir;
    AppSettings s;
    s.m_nFirstShow = 5;
    s.m_bUpdateCheck = 1;
    s.m_strLastFolder = u"old";
    // A missing file resets the first-show number and the folder. The update check keeps its
    // value, because the settings file carries it too.
    EXPECT_FALSE(ReadFirstShowFile(dir.File(kFirstShowFileName), s, u"/start"));
    EXPECT_EQ(s.m_nFirstShow, 0);
    EXPECT_EQ(s.m_bUpdateCheck, 1);
    EXPECT_EQ(s.m_strLastFolder, u"");
}

TEST(SettingsFile, AFailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.File(kSettingsFileName);
    WriteFileBytes(path, bytesOf(kTextModeFile));
    // The new bytes take the old file's place in a final rename. When that is refused, the old
    // file must still be whole and no temporary file may stay beside it, so the folder holds one
    // entry.
    FailNextRename();
    EXPECT_FALSE(WriteSettingsFile(path, everyFieldSet()));
    EXPECT_EQ(ReadFileBytes(path), bytesOf(kTextModeFile));
    EXPECT_EQ(dir.Entries().size(), 1u);

    EXPECT_FALSE(WriteSettingsFile(dir.File("missing/") + kSettingsFileName, everyFieldSet()));
}

// Points BRISCA_HOME at a fresh folder for each test. The environment belongs to the whole
// process, so the old value is put back afterwards, or the variable removed if there was none;
// otherwise later tests would see a folder that is gone.
class SettingsLocations : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("BRISCA_HOME");
        m_hadHome = old != nullptr;
        // Copied at once, because the text getenv points to may change with the setenv that
        // follows.
        if (old) m_oldHome = old;
        ::setenv("BRISCA_HOME", m_dir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadHome)
            ::setenv("BRISCA_HOME", m_oldHome.c_str(), 1);
        else
            ::unsetenv("BRISCA_HOME");
    }
    ScratchDir m_dir;
    bool m_hadHome = false;
    std::string m_oldHome;
};

TEST_F(SettingsLocations, NoSettingsAnywhereFailsAndWritesNothing) {
    AppSettings s;
    EXPECT_FALSE(LoadSettings(s, u"/start"));
    EXPECT_TRUE(m_dir.Entries().empty());
}

TEST_F(SettingsLocations, TheShippedDefaultsLoadAndSaveUnchanged) {
    const std::vector<uint8_t> shipped =
        ReadFileBytes(std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName);
    ASSERT_FALSE(shipped.empty());
    WriteFileBytes(m_dir.File(kSettingsFileName), shipped);

    AppSettings s;
    ASSERT_TRUE(LoadSettings(s, u"/start"));
    EXPECT_EQ(s.m_crForeground, MakeColorRef(0, 0, 0));
    EXPECT_EQ(s.m_crBackground, MakeColorRef(255, 255, 255));
    EXPECT_EQ(s.m_nFontHeight, 12);
    EXPECT_EQ(s.m_strFontFace, u"굴림");
    EXPECT_EQ(s.m_strFontStyle, u"보통");
    EXPECT_EQ(s.m_nBrushWidth, 5);
    EXPECT_EQ(s.m_nBrushMode, 1);
    EXPECT_EQ(s.m_nGridGap, 20);
    EXPECT_EQ(s.m_nTranspPattern, 3);
    EXPECT_EQ(s.m_nBrowserKind, 2);
    EXPECT_EQ(s.m_strLastFolder, u"");

    // The last folder is stored in the first-show file, so changing it must leave the settings
    // file byte for byte as shipped.
    s.m_strLastFolder = u"/home/user";
    ASSERT_TRUE(SaveSettings(s));
    EXPECT_EQ(ReadFileBytes(m_dir.File(kSettingsFileName)), shipped);
    AppSettings again;
    ASSERT_TRUE(LoadSettings(again, u"/start"));
    EXPECT_EQ(again, s);
}

namespace {

std::string shippedSettingsPath() {
    return std::string(BRISCA_SOURCE_DIR) + "/res/" + kSettingsFileName;
}

// The shipped file's values, read the plain way.
AppSettings shippedValues() {
    AppSettings s;
    EXPECT_TRUE(ReadSettingsFile(shippedSettingsPath(), s));
    return s;
}

// The fixed start value gives the same bytes on each run, so a failure can be repeated. The top
// byte is used because the low bits of such a generator repeat after a short period.
std::string randomBytes(size_t count) {
    std::string bytes;
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace

TEST(SettingsFile, TheBuiltInShippedValuesAreTheShippedFilesAndItIsWhole) {
    // The built-in values serve when the settings cannot be read, so they must match the shipped
    // file; a change to that file has to be made in both places.
    EXPECT_EQ(ShippedSettings(), shippedValues());
    bool whole = false;
    AppSettings s;
    ASSERT_TRUE(ReadSettingsFile(shippedSettingsPath(), s, &whole));
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ReadSettingsStream(MemoryStream(bytesOf(FormatSettingsFile(everyFieldSet()))).Get(), s));
}

TEST_F(SettingsLocations, ADamagedSettingsFileGivesTheShippedValuesAndIsKeptAside) {
    const std::vector<uint8_t> shippedBytes = ReadFileBytes(shippedSettingsPath());
    const std::string shipped(shippedBytes.begin(), shippedBytes.end());
    AppSettings custom = shippedValues();
    custom.m_nBrushWidth = 9;     // line 8: before the cut below
    custom.m_nTranspPattern = 5;  // line 11: after it
    custom.m_strFontFace = u"돋움";
    const std::string customText = FormatSettingsFile(custom);
    // The third expected result is a mixture: the file cut after the grid line still yields its
    // own brush width, while the pattern and the font face, which stand further down, come from
    // the shipped values.
    AppSettings customHalf = shippedValues();
    customHalf.m_nBrushWidth = 9;

    struct Case {
        const char* what;
        std::string bytes;
        AppSettings want;
    } cases[] = {
        {"empty", "", shippedValues()},
        {"random", randomBytes(700), shippedValues()},
        {"shipped cut in half", shipped.substr(0, shipped.size() / 2), shippedValues()},
        {"changed, cut after the grid line", customText.substr(0, customText.find("\r\nFog")),
         customHalf},
    };
    const std::string path = m_dir.File(kSettingsFileName);
    for (const Case& c : cases) {
        WriteFileBytes(path, bytesOf(c.bytes));
        AppSettings s;
        SettingsLoad load;
        ASSERT_TRUE(LoadSettings(s, u"/start", &load)) << c.what;
        EXPECT_EQ(s, c.want) << c.what;
        // The damaged bytes are kept under a second name, so nothing the user had is lost.
        ASSERT_EQ(load.keptAside, std::vector<std::string>{path + ".damaged"}) << c.what;
        EXPECT_EQ(ReadFileBytes(path + ".damaged"), bytesOf(c.bytes)) << c.what;
        AppSettings inPlace;
        // A readable file with the values in use must already stand in the old place after the
        // load, before SaveSettings is called.
        ASSERT_TRUE(ReadSettingsFile(path, inPlace)) << c.what;
        EXPECT_EQ(inPlace, c.want) << c.what;
        const std::u16string note = SettingsLoadMessage(load);
        // Looking backwards from position 0 can match just at the start, so this asks whether the
        // note begins with the message.
        EXPECT_EQ(note.rfind(kSettingsResetMessage, 0), 0u) << c.what;
        EXPECT_NE(note.find(u".damaged"), std::u16string::npos) << c.what;

        // The close writes the values in use, and the next start reads them without a word.
        ASSERT_TRUE(SaveSettings(s, &load)) << c.what;
        AppSettings again;
        SettingsLoad next;
        ASSERT_TRUE(LoadSettings(again, u"/start", &next)) << c.what;
        EXPECT_EQ(again, c.want) << c.what;
        EXPECT_TRUE(SettingsLoadMessage(next).empty()) << c.what;
        // Frees the name for the next case. With a file left there the next one would be kept as
        // ".damaged-2", as the check after the loop shows.
        std::remove((path + ".damaged").c_str());
    }

    // A second damaged file does not take the first one's place.
    WriteFileBytes(path + ".damaged", {'1'});
    WriteFileBytes(path, {'2'});
    SettingsLoad load;
    AppSettings s;
    ASSERT_TRUE(LoadSettings(s, u"/start", &load));
    EXPECT_EQ(load.keptAside, std::vector<std::string>{path + ".damaged-2"});
    EXPECT_EQ(ReadFileBytes(path + ".damaged"), std::vector<uint8_t>{'1'});
}

TEST_F(SettingsLocations, ADamagedFirstShowFileIsKeptAsideAndReadsAsMissing) {
    WriteFileBytes(m_dir.File(kSettingsFileName), ReadFileBytes(shippedSettingsPath()));
    const std::string path = m_dir.File(kFirstShowFileName);
    // Three kinds of damage: no bytes, noise, and a file that promises 40 units of folder name and
    // holds 3.
    for (const std::string& bytes :
         {std::string(), randomBytes(300), std::string("0 update 1\r\n40\r\n") + units(u"/ho")}) {
        WriteFileBytes(path, bytesOf(bytes));
        AppSettings s;
        SettingsLoad load;
        ASSERT_TRUE(LoadSettings(s, u"/start", &load));
        EXPECT_EQ(s.m_strLastFolder, u"");
        // The value comes from the settings file, whatever the damaged file says about updates.
        EXPECT_EQ(s.m_bUpdateCheck, shippedValues().m_bUpdateCheck);
        EXPECT_EQ(load.keptAside, std::vector<std::string>{path + ".damaged"});
        EXPECT_EQ(ReadFileBytes(path + ".damaged"), bytesOf(bytes));
        std::remove((path + ".damaged").c_str());
    }
}

// Root reads any file whatever its mode, so the refusal is planted, or the name is a folder's.
TEST_F(SettingsLocations, AFileThatCannotBeReadIsNamedLeftAloneAndTheShippedValuesServe) {
    const std::vector<uint8_t> own = ReadFileBytes(shippedSettingsPath());
    std::vector<uint8_t> changed = own;
    // The third byte is the first digit after "FG". Changing it gives a file that is still valid
    // but differs from the shipped one, so it shows which of the two was used.
    changed[2] = changed[2] == '1' ? '2' : '1'; // a foreground colour of the person's own
    struct Case {
        const char* file;
        bool folder; // else a file whose open is refused
        std::string reason;
    } cases[] = {
        {kSettingsFileName, false, "Permission denied"},
        {kSettingsFileName, true, "Is a directory"},
        {kFirstShowFileName, false, "Permission denied"},
        {kFirstShowFileName, true, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.folder ? " as a folder" : " refused"));
        // Each case gets its own folder, so a directory or file from one cannot reach the next.
        // The variable is set back to the fixture's folder after the loop.
        ScratchDir dir;
        setenv("BRISCA_HOME", dir.Path().c_str(), 1);
        const std::string path = dir.File(c.file);
        const bool settingsFile = std::string(c.file) == kSettingsFileName;
        WriteFileBytes(dir.File(kSettingsFileName), changed);
        const std::vector<uint8_t> firstShow = bytesOf("0 update 1\r\n0\r\n");
        WriteFileBytes(dir.File(kFirstShowFileName), firstShow);
        if (c.folder) {
            // The file just written has to go before a folder can take its name.
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        }
        std::unique_ptr<FailingOpen> refused;
        if (!c.folder) refused = std::make_unique<FailingOpen>(path, EACCES);

        AppSettings s;
        SettingsLoad load;
        ASSERT_TRUE(LoadSettings(s, u"/start", &load));
        // When the first-show file is the one refused, the settings still come from their own
        // file, so the shipped values are not expected.
        if (settingsFile) {
            EXPECT_EQ(s.m_crForeground, shippedValues().m_crForeground);
            EXPECT_EQ(s.m_nBrushWidth, shippedValues().m_nBrushWidth);
        }
        ASSERT_EQ(load.unreadable.size(), 1u);
        EXPECT_EQ(load.unreadable[0].file, path);
        EXPECT_EQ(load.unreadable[0].error, c.reason);
        // A file that cannot be read is not treated as damaged. Its content may be good, so it is
        // not moved aside.
        EXPECT_TRUE(load.keptAside.empty());
        const std::u16string note = SettingsLoadMessage(load);
        EXPECT_EQ(note.rfind(kSettingsUnreadableMessage, 0), 0u);
        EXPECT_NE(note.find(Utf8ToUtf16(path + " (" + c.reason + ")")), std::u16string::npos);

        // The close leaves the file it could not read as it is, and writes the other.
        s.m_nBrushWidth = 17;
        s.m_strLastFolder = u"/photos";
        // Leaving the unreadable file out does not count as a failed save.
        EXPECT_TRUE(SaveSettings(s, &load));
        // The refusal must end here, because the check below opens the file itself.
        refused.reset();
        if (c.folder) {
            struct stat st {};
            EXPECT_TRUE(::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        } else {
            EXPECT_EQ(ReadFileBytes(path), settingsFile ? changed : firstShow);
        }
        AppSettings after;
        // Looks at the file that could be read, which must carry the change made before the save:
        // the last folder in the first-show file, or the brush width in the settings file.
        if (settingsFile) {
            ASSERT_TRUE(ReadFirstShowFile(dir.File(kFirstShowFileName), after, u"/start"));
            EXPECT_EQ(after.m_strLastFolder, u"/photos");
        } else {
            ASSERT_TRUE(ReadSettingsFile(dir.File(kSettingsFileName), after));
            EXPECT_EQ(after.m_nBrushWidth, 17);
        }
    }
    setenv("BRISCA_HOME", m_dir.Path().c_str(), 1);
}

TEST_F(SettingsLocations, AFileTheCloseCannotWriteIsNamedWithTheSystemsReason) {
    WriteFileBytes(m_dir.File(kSettingsFileName), ReadFileBytes(shippedSettingsPath()));
    AppSettings s;
    SettingsLoad load;
    ASSERT_TRUE(LoadSettings(s, u"/start", &load));
    s.m_nBrushWidth = 23;
    // Planted after the load, so it is the save's rename that fails. The old file must then still
    // be in place, as the comparison below shows.
    FailNextRename();
    SettingsFileFailure failure;
    EXPECT_FALSE(SaveSettings(s, &load, &failure));
    EXPECT_EQ(failure.file, m_dir.File(kSettingsFileName));
    EXPECT_EQ(failure.error, "Permission denied");
    EXPECT_EQ(ReadFileBytes(m_dir.File(kSettingsFileName)), ReadFileBytes(shippedSettingsPath()));
    const std::u16string note = SettingsWriteMessage(failure);
    EXPECT_EQ(note.rfind(kSettingsNotWrittenMessage, 0), 0u);
    EXPECT_NE(note.find(Utf8ToUtf16(failure.file + " (Permission denied)")), std::u16string::npos);

    // A folder that takes no file at all.
    SettingsLoad gone = load;
    // SaveSettings writes to the folder recorded at load time, so changing the record redirects
    // it. This path leads through a plain file and cannot become a folder, whatever rights the
    // user running the tests has.
    gone.configFolder = m_dir.File("settings-file-as-folder/none");
    WriteFileBytes(m_dir.File("settings-file-as-folder"), {'x'});
    EXPECT_FALSE(SaveSettings(s, &gone, &failure));
    EXPECT_EQ(failure.file, gone.configFolder + "/" + kSettingsFileName);
    EXPECT_EQ(failure.error, "Not a directory");
}

TEST_F(SettingsLocations, TwoProgramsAtOnceKeepEachOthersChanges) {
    WriteFileBytes(m_dir.File(kSettingsFileName), ReadFileBytes(shippedSettingsPath()));
    AppSettings first, second;
    SettingsLoad firstLoad, secondLoad;
    ASSERT_TRUE(LoadSettings(first, u"/start", &firstLoad));
    // Both programs load before either saves, so each holds the shipped values and knows nothing
    // of the other's changes.
    ASSERT_TRUE(LoadSettings(second, u"/start", &secondLoad));
    first.m_nBrushWidth = 9;
    first.m_strLastFolder = u"/photos";
    first.m_nGridGap = -first.m_nGridGap; // the grid hidden: no change to the file
    second.m_nFontHeight = 30;
    second.m_crBackground = MakeColorRef(1, 2, 3);
    ASSERT_TRUE(SaveSettings(first, &firstLoad));
    // The second program still holds the shipped brush width, 5. Writing all its values would undo
    // the 9 saved a moment ago, so the save has to write just what changed since its own load,
    // which it can tell from secondLoad.
    ASSERT_TRUE(SaveSettings(second, &secondLoad));

    AppSettings after;
    ASSERT_TRUE(LoadSettings(after, u"/start"));
    AppSettings want = shippedValues();
    want.m_nBrushWidth = 9;
    want.m_strLastFolder = u"/photos";
    want.m_nFontHeight = 30;
    want.m_crBackground = MakeColorRef(1, 2, 3);
    EXPECT_EQ(after, want);
}

TEST(SettingsFolder, OneThatCannotTakeTheFirstCopyIsNamedAndTheShippedValuesServe) {
    ScratchDir dir;
    // Stands in for the folder of shipped files, from which the first copy of the settings is
    // made.
    ASSERT_EQ(::mkdir(dir.File("res").c_str(), 0700), 0);
    WriteFileBytes(dir.File("res/") + kSettingsFileName, ReadFileBytes(shippedSettingsPath()));
    WriteFileBytes(dir.File("plain file"), {'x'});
    struct Case {
        std::string config;
        bool failRename; // as a full or read-only folder refuses the last step
        std::string reason;
    } cases[] = {
        {dir.File("plain file/Brisca"), false, "Not a directory"},
        {dir.File("config"), true, "Permission denied"},
    };
    for (const Case& c : cases) {
        // Refuses the step that would put the first copy in place, after the folder itself could
        // be made.
        if (c.failRename) FailNextRename();
        AppSettings s;
        SettingsLoad load;
        // The first folder is where the settings are kept, the second where the shipped files lie.
        // The load still succeeds when the copy fails, because the shipped values serve without
        // it, and the folder and the system's reason are recorded for the message.
        ASSERT_TRUE(LoadSettings(s, u"/start", &load, {c.config, dir.File("res")})) << c.config;
        EXPECT_EQ(s, shippedValues()) << c.config;
        EXPECT_EQ(load.unwritableFolder, c.config);
        EXPECT_EQ(load.folderError, c.reason);
        const std::u16string note = SettingsLoadMessage(load);
        EXPECT_EQ(note.rfind(kSettingsFolderUnwritableMessage, 0), 0u);
        // The reasons are plain ASCII, so widening each char gives the right UTF-16 text.
        EXPECT_NE(note.find(u"(" + std::u16string(c.reason.begin(), c.reason.end()) + u")"),
                  std::u16string::npos);
        // A refused copy must not leave a settings file behind, or the next start would take it
        // for the user's own.
        EXPECT_FALSE(FileExists(c.config + "/" + kSettingsFileName));
    }
    // Nothing to copy is still the missing settings file.
    AppSettings s;
    // The folder named "none" does not exist, so there is no shipped file to read or copy. That
    // makes the load fail, while a copy that merely cannot be stored does not.
    EXPECT_FALSE(LoadSettings(s, u"/start", nullptr, {dir.File("config"), dir.File("none")}));
}
