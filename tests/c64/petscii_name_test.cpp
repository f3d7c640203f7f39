/*
 * Checks how file names and text become PETSCII disk names of at most PetsciiNameMaxLength bytes,
 * and how clashing names on one disk are told apart. Single names go through
 * PetsciiNameFromFileName. Whole lists go through PetsciiNamesFromFileNames, which can shorten
 * long names by what differs between them, and MakeNamesUnique then numbers any names still equal.
 * PetsciiNameText turns a name back into text for comparison.
 */
#include "c64/petscii_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlo {
namespace {

TEST(PetsciiName, FromFileNames) {
    struct Case {
        std::string FileName;
        std::string Name; // as PetsciiNameText shows it
        bool Transliterated, Shortened;
    };
    // As these cases show, only the last extension is dropped, letters are upper-cased and
    // surrounding spaces are trimmed. Names are cut to 16 characters with Shortened set.
    // Characters with no PETSCII form become '-' with Transliterated set, while accented letters
    // are reduced to plain ones. A leading dot is kept, and an empty or blank name becomes
    // PICTURE.
    const Case cases[] = {
        {"photo.jpg", "PHOTO", false, false},
        {"My Holiday 2023.jpeg", "MY HOLIDAY 2023", false, false},
        {"archive.tar.gz", "ARCHIVE.TAR", false, false},
        {"(1) #2 & 'three' + [4]; <5>!.bmp", "(1) #2 & 'THREE'", false, true},
        {"\u00A35 note \u2191\u2190 \u03C0.jpg", "\u00A35 NOTE \u2191\u2190 \u03C0", false, false},
        {"Caf\u00E9 au lait.jpg", "CAFE AU LAIT", true, false},
        {"Stra\u00DFe.png", "STRASSE", true, false},
        {"\u00C6r\u00F8 \u0141\u00F3d\u017A.jpg", "AERO LODZ", true, false},
        {"\u65E5\u672C.jpg", "--", true, false},
        {"a,b:c=d*e?f\"g$h@.jpg", "A-B-C-D-E-F-G-H-", true, false},
        {"back\\slash_under~tilde.jpg", "BACK-SLASH-UNDER", true, true},
        {"ABCDEFGHIJKLMNOPQ.jpg", "ABCDEFGHIJKLMNOP", false, true},
        {"\xFF\xFEx.jpg", "--X", true, false},
        {"  spaced out  .jpg", "SPACED OUT", false, false},
        {".hidden", ".HIDDEN", false, false},
        {"", "PICTURE", false, false},
        {"   .jpg", "PICTURE", false, false},
    };
    for (const Case& c : cases) {
        const PetsciiNameResult result = PetsciiNameFromFileName(c.FileName);
        EXPECT_EQ(PetsciiNameText(result.Name), c.Name) << c.FileName;
        EXPECT_EQ(result.Transliterated, c.Transliterated) << c.FileName;
        EXPECT_EQ(result.Shortened, c.Shortened) << c.FileName;
        EXPECT_LE(result.Name.Length, PetsciiNameMaxLength);
    }
}

TEST(PetsciiName, BytesArePetscii) {
    const PetsciiName name = PetsciiNameFromText("\u00A3a1 \u2191\u2190\u03C0").Name;
    const std::vector<std::uint8_t> expected{0x5C, 0x41, 0x31, 0x20, 0x5E, 0x5F, 0x7E};
    EXPECT_EQ(std::vector<std::uint8_t>(name.View().begin(), name.View().end()), expected);
    // Bytes past the name's length must stay zero.
    for (std::size_t i = expected.size(); i < name.Bytes.size(); ++i)
        EXPECT_EQ(name.Bytes[i], 0);
    // Unlike PetsciiNameFromFileName, PetsciiNameFromText keeps the dot and what follows it. It
    // also gives lower case the same bytes as upper case.
    EXPECT_EQ(PetsciiNameFromText("disk.name").Name,
              PetsciiNameFromText("DISK.NAME").Name); // no extension dropped
}

TEST(PetsciiName, RepeatedNamesBecomeUnique) {
    struct Case {
        std::vector<std::string> Names, Unique;
    };
    // A repeat gets -1, -2 and so on, skipping any number another name in the list already
    // carries. The suffix overwrites the end of the name to stay within 16 characters: 14 letters
    // before -1, 13 before -10.
    const Case cases[] = {
        {{"PHOTO", "PHOTO", "PHOTO"}, {"PHOTO", "PHOTO-1", "PHOTO-2"}},
        {{"PHOTO", "PHOTO", "PHOTO-1"}, {"PHOTO", "PHOTO-2", "PHOTO-1"}}, // a later file keeps its name
        {{"A", "B", "A", "B"}, {"A", "B", "A-1", "B-1"}},
        {{"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"}, {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN-1"}},
        {{"X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X", "X"},
         {"X", "X-1", "X-2", "X-3", "X-4", "X-5", "X-6", "X-7", "X-8", "X-9", "X-10", "X-11"}},
        {{"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP",
          "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP",
          "ABCDEFGHIJKLMNOP"},
         {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN-1", "ABCDEFGHIJKLMN-2", "ABCDEFGHIJKLMN-3", "ABCDEFGHIJKLMN-4",
          "ABCDEFGHIJKLMN-5", "ABCDEFGHIJKLMN-6", "ABCDEFGHIJKLMN-7", "ABCDEFGHIJKLMN-8", "ABCDEFGHIJKLMN-9",
          "ABCDEFGHIJKLM-10"}},
    };
    for (const Case& c : cases) {
        std::vector<PetsciiName> names;
        for (const std::string& name : c.Names)
            names.push_back(PetsciiNameFromText(name).Name);
        // MakeNamesUnique rewrites the vector in place, and the first of each name keeps it
        // unchanged.
        MakeNamesUnique(names);
        std::vector<std::string> unique;
        for (const PetsciiName& name : names)
            unique.push_back(PetsciiNameText(name));
        EXPECT_EQ(unique, c.Unique);
    }
}

// Long names cut to the same 16 characters keep what tells them apart: their first word and their
// differing end, with as many whole words of the shared middle as fit.
TEST(PetsciiName, LongNamesOfADiskKeepTheirDistinguishingEnds) {
    struct Case {
        const char* What;
        std::vector<std::string> FileNames,
            Names; // Names as PetsciiNameText shows them, before MakeNamesUnique
    };
    // IMG_20240512_143011 and IMG_20240512_143059 are both cut to IMG-20240512-143, so each keeps
    // its first word IMG plus its differing end. When that end cannot fit beside the first word,
    // the plain cut stays and MakeNamesUnique numbers the names later.
    const Case cases[] = {
        {"camera names differing at the end",
         {"IMG_20240512_143011.jpg", "IMG_20240512_143059.jpg", "IMG_20240512_143105.jpg"},
         {"IMG-143011", "IMG-143059", "IMG-143105"}},
        {"as many shared words as fit",
         {"holiday in italy beach 01.jpg", "holiday in italy beach 02.jpg"},
         {"HOLIDAY BEACH 01", "HOLIDAY BEACH 02"}},
        {"a lone long name is cut as before",
         {"IMG_20240512_143011.jpg", "photo.jpg"},
         {"IMG-20240512-143", "PHOTO"}},
        {"names whose cut differs are cut as before",
         {"IMG_20240512_143011.jpg", "IMG_20240513_143011.jpg"},
         {"IMG-20240512-143", "IMG-20240513-143"}},
        {"a short differing end after many words",
         {"IMG_20240512_143011_very_long_tail_a.jpg", "IMG_20240512_143011_very_long_tail_b.jpg"},
         {"IMG-LONG-TAIL-A", "IMG-LONG-TAIL-B"}},
        {"a differing end too long to keep: cut, for MakeNamesUnique to number",
         {"IMG_20240512_143011_very_long_tail.jpg", "IMG_20240512_143059_very_long_tail.jpg"},
         {"IMG-20240512-143", "IMG-20240512-143"}},
        {"no first word to keep apart from the rest",
         {"abcdefghijklmnopq1.jpg", "abcdefghijklmnopq2.jpg"},
         {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"}},
        {"the same name in two folders",
         {"IMG_20240512_143011.jpg", "IMG_20240512_143011.jpg"},
         {"IMG-20240512-143", "IMG-20240512-143"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The names are made from the whole list at once, since how each one is shortened depends
        // on the others.
        const std::vector<PetsciiNameResult> results = PetsciiNamesFromFileNames(c.FileNames);
        std::vector<std::string> names;
        for (const PetsciiNameResult& result : results) {
            names.push_back(PetsciiNameText(result.Name));
            EXPECT_LE(result.Name.Length, PetsciiNameMaxLength);
        }
        EXPECT_EQ(names, c.Names);
    }
}

} // namespace
} // namespace vexlo
