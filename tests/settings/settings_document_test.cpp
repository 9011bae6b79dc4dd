/*
 * Checks a settings document from slot access to files on disk: in-memory edits, the exact bytes
 * saved, the outcomes of a load, and the rules a save keeps when the target cannot or must not be
 * replaced. The fixture gives each test its own folder, code page, file store and document. Tests
 * typically write a file's bytes by hand, run one document call, then compare status, message,
 * slots, path and modified mark, and often the folder listing too. Those that expect a refusal or
 * a reset first put known content in the document, so that a lost or leftover value shows. One
 * test forks a child under another user id and reads its verdict from the exit code.
 */
#include "settings/settings_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "support/settings_files.h"

namespace sparkwheel {
namespace {

namespace fs = std::filesystem;
using test::emptySettingsFile;
using test::kBegin;
using test::kEnd;
using test::narrowString;
using test::readBytes;
using test::settingsFile;
using test::wideString;
using test::writeBytes;

// GoogleTest builds a fresh fixture for each TEST_F, so the document's slots, path and mark do not
// carry over from one test to the next.
class SettingsDocumentTest : public ::testing::Test {
 protected:
  // A document that has something to lose: two slots, a path and the modified mark.
  void fillDocument() {
    doc.SetSlot(slot::MyCall, u"JA1ABC");
    doc.SetSlot(slot::Reserved80, u"kept");
    doc.setPathName(folder.file("current.spwl"));
    // SetSlot alone sets the modified mark, and setPathName must not clear it. A failed ASSERT
    // here returns only from this helper, so the calling test still runs on.
    ASSERT_TRUE(doc.isModified());
  }
  // Pairs with fillDocument and is meaningful only after it. EXPECT rather than ASSERT is used so
  // that one run reports every part that changed.
  void expectDocumentUntouched() {
    EXPECT_EQ(doc.GetSlot(slot::MyCall), u"JA1ABC");
    EXPECT_EQ(doc.GetSlot(slot::Reserved80), u"kept");
    EXPECT_EQ(doc.pathName(), folder.file("current.spwl"));
    EXPECT_TRUE(doc.isModified());
  }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.path())) {
      names.push_back(e.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, so they are sorted to compare equal to
    // the alphabetical lists in the tests.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder folder;
  platform::posix::IconvCodePage cp932{"CP932"};
  platform::posix::PosixFileStore files;
  // Must stay below cp932 and files: members are built in declaration order, and this constructor
  // takes both.
  CSparkwheelDoc doc{cp932, files};
};

TEST(SettingsSlotNames, LookUpBothWays) {
  struct Case {
    int n;
    const char* name;
  };
  // The first 36 slots are three blocks of twelve, so the pairs pin both ends of each block: label
  // k is slot 12 + k and colour k is slot 24 + k, which makes MacroLabel12 slot 24. From 53 on,
  // the number in a reserved name is the slot number itself.
  const std::vector<Case> cases = {
      {1, "MacroText1"},     {12, "MacroText12"},   {13, "MacroLabel1"}, {24, "MacroLabel12"},
      {25, "MacroColour1"},  {36, "MacroColour12"}, {37, "KeyPort"},     {38, "KeyLine"},
      {39, "SoundDevice"},   {40, "NoiseFilter"},   {41, "QrmFilter"},   {42, "ToneFrequency"},
      {43, "ThresholdAuto"}, {44, "InputVolume"},   {45, "MyCall"},      {46, "MyName"},
      {47, "MyQth"},         {48, "Others"},        {49, "OptionFlags"}, {50, "Threshold"},
      {51, "SoundChannel"},  {52, "TxSpeed"},       {53, "Reserved53"},  {80, "Reserved80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slotName(c.n), c.name);
    EXPECT_EQ(slotNumber(c.name), c.n);
  }
  // A full round trip catches a duplicate or missing name among the slots that the table above
  // leaves out.
  for (int n = 1; n <= 80; ++n) EXPECT_EQ(slotNumber(slotName(n)), n) << n;
  for (int n : {0, -1, 81}) EXPECT_EQ(slotName(n), "") << n;
  // Zero means "no such name", which works because slots start at 1. Matching is case-sensitive,
  // and a number outside its block is refused: Reserved52 fails because slot 52 is TxSpeed.
  for (const char* bad : {"", "mycall", "MacroText0", "MacroText13", "Reserved52", "Reserved81"}) {
    EXPECT_EQ(slotNumber(bad), 0) << bad;
  }
}

TEST_F(SettingsDocumentTest, ModifiedMarkFollowsSettingsApplied) {
  // Before the console has applied a document, stored settings leave it unmodified.
  doc.StoreSetting(slot::InputVolume, std::string_view("7"));
  EXPECT_EQ(doc.slotText(slot::InputVolume), "7");
  EXPECT_FALSE(doc.isModified());
  doc.SetSlot(slot::MyCall, u"JA1ABC");
  EXPECT_TRUE(doc.isModified());
  doc.StoreSetting(slot::TxSpeed, u"15");  // clears even a mark SetSlot had set
  EXPECT_FALSE(doc.isModified());

  // From here StoreSetting sets the mark instead of clearing it. OnNewDocument empties the slots
  // and the mark but leaves this applied state on, as the next StoreSetting shows.
  doc.setSettingsApplied(true);
  doc.OnNewDocument();
  EXPECT_FALSE(doc.isModified());
  EXPECT_EQ(doc.GetSlot(slot::TxSpeed), u"");
  doc.StoreSetting(slot::InputVolume, std::string_view("7"));
  EXPECT_TRUE(doc.isModified());

  // Numbers outside 1..80 store nothing and read as empty.
  doc.setModified(false);
  // Settings still count as applied here, so a store that was accepted would set the mark. The
  // final check for an unmodified document therefore proves that these calls were dropped, not
  // just that they read back empty.
  for (int n : {0, -3, 81}) {
    doc.StoreSetting(n, std::string_view("x"));
    EXPECT_EQ(doc.GetSlot(n), u"");
    EXPECT_EQ(doc.slotText(n), "");
  }
  EXPECT_FALSE(doc.isModified());
}

TEST_F(SettingsDocumentTest, SlotTextConvertsBetweenUtf8AndUtf16) {
  // The last four bytes are one character, U+1F4FB, which lies beyond the 16-bit range. In the
  // slot it becomes the surrogate pair D83D DCFB, and slotText has to join the pair again to give
  // back the same four bytes.
  doc.StoreSetting(slot::MyName, std::string_view("太郎 \xF0\x9F\x93\xBB"));
  EXPECT_EQ(doc.GetSlot(slot::MyName), u"太郎 \U0001F4FB");
  EXPECT_EQ(doc.slotText(slot::MyName), "太郎 \xF0\x9F\x93\xBB");
  // A lone surrogate from a file reads as U+FFFD without changing what the slot holds.
  doc.SetSlot(slot::Others, std::u16string{u'a', 0xDC00, u'b'});
  // EF BF BD is U+FFFD in UTF-8. The literal is split because a hex escape takes in every hex
  // digit that follows, so "\xBDb" would be read as one escape.
  EXPECT_EQ(doc.slotText(slot::Others),
            "a\xEF\xBF\xBD"
            "b");
  // The outer parentheses keep the comma-separated braces together as one macro argument.
  EXPECT_EQ(doc.GetSlot(slot::Others), (std::u16string{u'a', 0xDC00, u'b'}));
}

TEST_F(SettingsDocumentTest, NewDocumentSavesAs438ByteFile) {
  fillDocument();
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.pathName(), "");
  EXPECT_FALSE(doc.isModified());
  const std::string path = folder.file("new.spwl");
  const SaveResult r = doc.save(path);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(readBytes(path), emptySettingsFile());
  // The size adds up as 60 bytes for the begin marker (a 4-byte prefix and 28 two-byte
  // characters), 80 empty slots of 4 bytes each, and 58 for the end marker (4 + 27 * 2): 60 + 320
  // + 58 = 438.
  EXPECT_EQ(fs::file_size(path), 438u);
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"new.spwl"});  // no temporary left over
}

TEST_F(SettingsDocumentTest, LoadAndSaveRoundTripByteForByte) {
  // Written form with every prefix size and text the program never writes (slots 53..80).
  SlotArray slots;
  slots[slot::MacroText1] = u"CQ CQ DE <MyCall> <MyCall> K\r\n";
  slots[slot::MyCall] = u"JA1ABC";
  // An unpaired surrogate must pass through load and save as a raw 16-bit unit. Checking or
  // repairing the text on the way would change the file.
  slots[slot::MyName] = std::u16string{0xD800, u'x'};
  slots[slot::OptionFlags] = u"NMNNN1123NN5001218NNNN";
  slots[slot::Reserved53] = u"someone else's";
  // 300 characters are too many for a one-byte count, and the 70000 in slot 80 are too many for a
  // two-byte count, so the longer prefix forms get used.
  slots[60] = std::u16string(300, u'W');
  slots[slot::Reserved80] = std::u16string(70000, u'\u30A2');
  const std::string original = serializeSettingsFile(slots);
  const std::string path = folder.file("station.spwl");
  writeBytes(path, original);

  // Filling the document first means the load has to replace old slots, path and mark, not merely
  // fill an empty document.
  fillDocument();
  const LoadResult loaded = doc.load(path);
  ASSERT_EQ(loaded.status, LoadStatus::Loaded) << loaded.message;
  EXPECT_TRUE(loaded.opened());
  EXPECT_EQ(loaded.message, "");
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_FALSE(doc.isModified());
  for (int n = 1; n <= 80; ++n) EXPECT_EQ(doc.GetSlot(n), slots[n]) << n;

  // Saving under a second name keeps the source file out of the comparison. The bytes can match
  // only if the load lost nothing, including in the reserved slots.
  const std::string copy = folder.file("copy.spwl");
  ASSERT_TRUE(doc.save(copy).ok);
  EXPECT_EQ(readBytes(copy), original);
}

TEST_F(SettingsDocumentTest, NarrowStringsAreReadAsCp932) {
  // What a narrow-string build on Japanese Windows wrote: count bytes, then Shift_JIS with
  // Microsoft's extensions (the wave dash and NEC circled digits differ from plain JIS).
  const std::u16string dialog =
      u"Saveが選択されましたが、保存先ファイルがセットされていません。\r\n"
      u"諸設定を保存の上、SPWLアプリを再起動して諸設定ファイルから開始して下さい。";
  const std::string dialogCp932 =
      "Save\x82\xaa\x91\x49\x91\xf0\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x82\xaa\x81\x41"
      "\x95\xdb\x91\xb6\x90\xe6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x5a\x83\x62\x83\x67"
      "\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42\r\n"
      "\x8f\x94\x90\xdd\x92\xe8\x82\xf0\x95\xdb\x91\xb6\x82\xcc\x8f\xe3\x81\x41SPWL\x83\x41"
      "\x83\x76\x83\x8a\x82\xf0\x8d\xc4\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x8f\x94\x90\xdd\x92\xe8"
      "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xa9\x82\xe7\x8a\x4a\x8e\x6e\x82\xb5\x82\xc4\x89\xba"
      "\x82\xb3\x82\xa2\x81\x42";
  struct Case {
    int slot;
    std::string bytes;
    std::u16string text;
  };
  // Half-width kana take one byte each, while the other Japanese characters take two. In the last
  // case 0x20 cannot end a pair, so only the 0x81 before it turns into U+FFFD and the space
  // survives. That literal is split because B, C and D are hex digits and would otherwise join the
  // escape before them.
  const std::vector<Case> cases = {
      {slot::Others, dialogCp932, dialog},
      {slot::MyName, "\x91\xbe\x98\x59 \xb1\xdd\xc3\xc5", u"太郎 ｱﾝﾃﾅ"},  // half-width kana
      {slot::MyQth, "\x81\x60\x87\x40\x81\x7c", u"\uFF5E\u2460\uFF0D"},   // ～①－
      // Bytes CP932 does not define, a broken pair and a lead byte at the end: U+FFFD each.
      {slot::MacroText1,
       "A\x80"
       "B\xa0"
       "C\x81\x20"
       "D\x82",
       u"A\uFFFDB\uFFFDC\uFFFD D\uFFFD"},
  };
  const std::string file = settingsFile(
      narrowString("<<## Sparkwheel 107data ##>>"),
      [&](int n) {
        for (const Case& c : cases) {
          if (c.slot == n) return narrowString(c.bytes, n == slot::Others ? 2 : 1);
        }
        return narrowString("");
      },
      narrowString("<<## Sparkwheel 107end ##>>"));
  const std::string path = folder.file("narrow.spwl");
  writeBytes(path, file);
  // The system's iconv may lack this code page. Stopping here reports that cause instead of a row
  // of text mismatches.
  ASSERT_TRUE(cp932.available()) << cp932.error();
  const LoadResult r = doc.load(path);
  ASSERT_EQ(r.status, LoadStatus::Loaded) << r.message;
  for (const Case& c : cases) EXPECT_EQ(doc.GetSlot(c.slot), c.text) << c.slot;

  // Saved again, the file is in the wide form and holds the same text.
  ASSERT_TRUE(doc.save(path).ok);
  SlotArray wide;
  // This parse is given a different code page from the one used for loading, so the Japanese text
  // can match only if the saved file no longer depends on CP932.
  ASSERT_EQ(parseSettingsBytes(readBytes(path), platform::AsciiCodePage(), wide).status,
            ParseStatus::Ok);
  EXPECT_EQ(wide[slot::Others], dialog);
}

TEST_F(SettingsDocumentTest, RejectedMarkerEmptiesTheDocumentAndTakesThePath) {
  const std::string path = folder.file("other.spwl");
  // The begin marker has one extra space at its end, which is enough for rejection: the comparison
  // is exact. Each slot holds "x", so any slot text taken from the rejected file would show up in
  // the check for empty slots.
  const std::string bytes = settingsFile(
      wideString(kBegin + u" "), [](int) { return wideString(u"x"); }, wideString(kEnd));
  writeBytes(path, bytes);
  fillDocument();
  const LoadResult r = doc.load(path);
  EXPECT_EQ(r.status, LoadStatus::MarkerRejected);
  EXPECT_EQ(r.message, "Can't read this fail.\nPls try to open another file or choice [new file]");
  // opened() tells whether the document now stands for this file, not whether its settings were
  // read. It is true here although every slot was emptied.
  EXPECT_TRUE(r.opened());
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_FALSE(doc.isModified());
  for (int n = 1; n <= 80; ++n) EXPECT_EQ(doc.GetSlot(n), u"") << n;
  EXPECT_EQ(readBytes(path), bytes);  // the file itself is left alone
}

// Unlike a rejected marker, an empty file leaves the slots alone. The path and the modified mark
// still change as they do after an ordinary load.
TEST_F(SettingsDocumentTest, ZeroByteFileOpensAndKeepsTheSlots) {
  const std::string path = folder.file("zero.spwl");
  writeBytes(path, "");
  fillDocument();
  const LoadResult r = doc.load(path);
  EXPECT_EQ(r.status, LoadStatus::EmptyFile);
  EXPECT_TRUE(r.opened());
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(doc.GetSlot(slot::MyCall), u"JA1ABC");
  EXPECT_EQ(doc.pathName(), path);
  EXPECT_FALSE(doc.isModified());
}

TEST_F(SettingsDocumentTest, UnreadableFilesLeaveTheDocumentAsItWas) {
  const std::string full = settingsFile(
      wideString(kBegin), [](int n) { return wideString(n == 45 ? u"JA1XYZ" : u""); },
      wideString(kEnd));
  struct Case {
    const char* name;
    std::string bytes;
    LoadStatus status;
    std::string message;  // what the operator reads, after the file's name
  };
  // Offsets follow from the layout: slot 45 starts at 60 + 44 * 4 = 236. Two more bytes cut its
  // 4-byte prefix in half, which is a short file. Six more leave the prefix whole with 2 of its 12
  // text bytes, which is damage, since the count claims more than is there. The last case claims
  // 2^64 - 1 characters, whose length in bytes does not fit in 64 bits, so the size check must not
  // rely on a plain doubling.
  const std::vector<Case> cases = {
      {"no-end.spwl", full.substr(0, full.size() - 58), LoadStatus::ShortFile,
       ": the file ends before the end marker is complete."},
      {"cut-prefix.spwl", full.substr(0, 60 + 44 * 4 + 2), LoadStatus::ShortFile,
       ": the file ends before slot 45 (MyCall) is complete."},
      {"cut-text.spwl", full.substr(0, 60 + 44 * 4 + 6), LoadStatus::Damaged,
       ": the file is damaged or incomplete; slot 45 (MyCall) claims 6 characters, but only 2 "
       "bytes follow."},
      {"huge.spwl", wideString(kBegin) + test::countPrefix(true, ~0ull, 8) + "xy",
       LoadStatus::Damaged,
       ": the file is damaged or incomplete; slot 1 (MacroText1) claims 18446744073709551615 "
       "characters, but only 2 bytes follow."},
  };
  for (const Case& c : cases) {
    const std::string path = folder.file(c.name);
    writeBytes(path, c.bytes);
    // Refilled on every pass, so one case that spoils the document does not make the later ones
    // fail too.
    fillDocument();
    const LoadResult r = doc.load(path);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_FALSE(r.opened()) << c.name;
    EXPECT_EQ(r.message, "Can't read the settings file \"" + path + "\"" + c.message);
    expectDocumentUntouched();
  }

  fillDocument();
  LoadResult r = doc.load(folder.file("missing.spwl"));
  EXPECT_EQ(r.status, LoadStatus::CannotOpen);
  EXPECT_EQ(r.message,
            "Can't open the settings file \"" + folder.file("missing.spwl") + "\": no such file.");
  expectDocumentUntouched();
  // A folder can exist under the given name and still not be loadable. Only part of the message is
  // compared, so the rest of its wording is free to change.
  r = doc.load(folder.path().string());
  EXPECT_EQ(r.status, LoadStatus::CannotOpen);
  EXPECT_NE(r.message.find("it is not a file"), std::string::npos) << r.message;
  expectDocumentUntouched();
}

TEST_F(SettingsDocumentTest, FailedSaveKeepsTheOldFileAndTheModifiedMark) {
  const std::string path = folder.file("station.spwl");
  const std::string old = emptySettingsFile();
  writeBytes(path, old);
  fillDocument();
  // A target that is a folder, and one whose folder is a file: neither can be written.
  fs::create_directory(folder.file("folder.spwl"));
  for (const std::string& bad : {folder.file("folder.spwl"), path + "/inside.spwl"}) {
    const SaveResult r = doc.save(bad);
    EXPECT_FALSE(r.ok) << bad;
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The
    // reason after the colon is left open because it differs between the two targets.
    EXPECT_EQ(r.message.rfind("Can't save the settings file \"" + bad + "\": ", 0), 0u)
        << r.message;
    expectDocumentUntouched();
  }
  EXPECT_EQ(readBytes(path), old);
  // The listing also proves that a failed attempt leaves no temporary file behind.
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"folder.spwl", "station.spwl"}));
  EXPECT_FALSE(doc.save("").ok);
}

TEST_F(SettingsDocumentTest, SaveReplacesTheFileKeepingItsPermissionsAndLinks) {
  const std::string real = folder.file("real.spwl");
  const std::string link = folder.file("link.spwl");
  writeBytes(real, "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  // The link's target is relative, so it resolves from the link's own folder. Saving through the
  // link has to rewrite real.spwl; replacing the name link.spwl would turn the link into a plain
  // file and leave the old bytes in the real one.
  fs::create_symlink("real.spwl", link);
  fillDocument();
  ASSERT_TRUE(doc.save(link).ok);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readBytes(real), doc.serialize());
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The document remembers the name it was given, not the file that the link leads to.
  EXPECT_EQ(doc.pathName(), link);
  EXPECT_FALSE(doc.isModified());
}

TEST_F(SettingsDocumentTest, SaveRefusesAReadOnlyFileWithEitherFileStore) {
  // The station's document and a reading program's both keep an operator's read-only file.
  CSparkwheelDoc reader{cp932};
  for (CSparkwheelDoc* d : {&doc, &reader}) {
    const std::string path = folder.file("station.spwl");
    writeBytes(path, emptySettingsFile());
    // POSIX lets a file be replaced by anyone who may write its folder, whatever the file's own
    // mode is, so the refusal has to come from looking at the mode.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    d->SetSlot(slot::MyCall, u"JA1ABC");
    const SaveResult r = d->save(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Can't save the settings file \"" + path + "\": it is read-only.");
    EXPECT_TRUE(d->isModified());
    EXPECT_EQ(readBytes(path), emptySettingsFile());
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"station.spwl"});
    // The next pass creates the file again, and writing over the read-only one would fail for an
    // ordinary user.
    fs::remove(path);
  }
}

TEST_F(SettingsDocumentTest, EditHoldsTheFilesLockFromLoadToSave) {
  const std::string path = folder.file("station.spwl");
  writeBytes(path, emptySettingsFile());
  // A second store with a 50 ms wait, so the attempt made while the lock is held gives up quickly
  // instead of stalling the test.
  platform::posix::PosixFileStore impatient(std::chrono::milliseconds(50));
  std::string why;
  // edit takes the lock, loads, runs the callback and saves only if it returns true. The lock
  // covers the whole sequence; otherwise another saver's change made after the load would be
  // overwritten.
  SaveResult r = doc.edit(path, [&](const LoadResult& loaded) {
    EXPECT_EQ(loaded.status, LoadStatus::Loaded);
    // Another saver of this file, here or in another program, cannot come in between.
    EXPECT_EQ(impatient.lock(path, why), nullptr);
    doc.SetSlot(slot::MyCall, u"JA1ABC");
    return true;
  });
  ASSERT_TRUE(r.ok) << r.message;
  // Has to be read before the next lock call, which is handed the same string.
  EXPECT_EQ(why, "another program is saving it and has not finished; try again later");
  // The lock is free again once edit has returned.
  EXPECT_NE(impatient.lock(path, why), nullptr);
  EXPECT_FALSE(doc.isModified());
  const std::string saved = readBytes(path);
  EXPECT_EQ(saved, doc.serialize());

  // A change that declines saves nothing.
  r = doc.edit(path, [&](const LoadResult&) {
    doc.SetSlot(slot::MyCall, u"JH2XYZ");
    return false;
  });
  // A declined change gives ok == false with an empty message, while a real failure carries text.
  // Callers can tell the two apart by the message.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(readBytes(path), saved);
  // Nor does a file that cannot be locked: its folder is missing.
  const std::string nowhere = folder.file("gone/station.spwl");
  bool called = false;
  // The lambda both sets the flag and returns true, so a flag that is still false proves the
  // callback never ran: the failed lock ends the edit first.
  r = doc.edit(nowhere, [&](const LoadResult&) { return called = true; });
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(called);
  EXPECT_EQ(r.message.rfind("Can't save the settings file \"" + nowhere + "\": its folder", 0), 0u)
      << r.message;
}

TEST_F(SettingsDocumentTest, SaveNewLeavesAnExistingFileAlone) {
  const std::string path = folder.file("station.spwl");
  ASSERT_TRUE(doc.saveNew(path).ok);
  EXPECT_EQ(readBytes(path), emptySettingsFile());
  // The link's target does not exist, so a check that follows links would take the name as free.
  // The name itself is in use and must be refused, and the listing below shows that no
  // nowhere.spwl was created through it.
  fs::create_symlink("nowhere.spwl", folder.file("dangling.spwl"));
  // The document now differs from the file on disk, so a wrongful overwrite would change the bytes
  // compared below.
  doc.SetSlot(slot::MyCall, u"JA1ABC");
  for (const std::string& taken : {path, folder.file("dangling.spwl")}) {
    const SaveResult r = doc.saveNew(taken);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Can't save the settings file \"" + taken + "\": it already exists.");
  }
  EXPECT_EQ(readBytes(path), emptySettingsFile());
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"dangling.spwl", "station.spwl"}));
}

TEST_F(SettingsDocumentTest, ASaveThatWouldTakeTheFileFromItsOwnerIsRefused) {
  // Only root can switch to another user id, so the test is skipped for everyone else.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // Root's file, writable by everyone, in a folder everyone may write: a save by user 4321
  // could replace it, and the new file would be 4321's.
  const std::string path = folder.file("station.spwl");
  writeBytes(path, emptySettingsFile());
  fs::permissions(path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                            ~fs::perms::others_exec);
  fs::permissions(folder.path(), fs::perms::all);
  const std::string expected = "Can't save the settings file \"" + path +
                               "\": it belongs to user 0 and group 0, and a save by this user "
                               "would take it from them.";
  // The switch happens in a child so that the test process stays root for the checks and the
  // cleanup.
  const pid_t child = fork();
  if (child == 0) {
    // The test process has no other threads, so the child may use the whole library.
    if (seteuid(4321) != 0) _exit(2);
    platform::posix::PosixFileStore store;
    CSparkwheelDoc other(cp932, store);
    other.SetSlot(slot::MyCall, u"JA1ABC");
    const SaveResult r = other.save(path);
    // An assertion failing in the child would not reach the parent's results, so the exit code
    // carries the verdict: 0 for the expected refusal, 1 for any other outcome, 2 if the user
    // switch failed. _exit skips destructors and exit handlers, so the child does not tear down
    // the fixture it shares with the parent.
    _exit(!r.ok && r.message == expected ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WIFEXITED comes first because the exit code means nothing if a signal ended the child.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not refused";
  EXPECT_EQ(readBytes(path), emptySettingsFile());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"station.spwl"});
}

}  // namespace
}  // namespace sparkwheel
