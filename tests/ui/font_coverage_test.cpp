// The faces the window loads cover what the shipped Pretendard and Poppins cover: for every
// Unicode block either family has glyphs in, a few of its characters, looked up in each face the
// window draws with (Pretendard regular and bold, Poppins regular). A face left out of the loaded
// set, or a cut-down font file, fails here by block.
#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>
#include <QString>
#include <cstddef>
#include <iterator>
#include <vector>

#include "app/views/theme.h"

namespace {

// The name appears only in failure messages; the lookup uses the sample alone, so a wrong name
// would mislabel a failure without causing one.
struct Block {
  const char* name;
  std::vector<char32_t> sample;
};

// Pretendard: every block its faces cover, with up to four of the characters they hold.
const Block kPretendardBlocks[] = {
    {"Basic Latin", {0x0020, 0x003F, 0x005F, 0x007E}},
    {"Latin-1 Supplement", {0x00A0, 0x00C0, 0x00DF, 0x00FF}},
    {"Latin Extended-A", {0x0100, 0x012A, 0x0155, 0x017F}},
    {"Latin Extended-B", {0x0180, 0x01C6, 0x020A, 0x024F}},
    {"IPA Extensions", {0x0250, 0x0270, 0x028F, 0x02AF}},
    {"Spacing Modifier Letters", {0x02B0, 0x02CA, 0x02E5, 0x02FF}},
    {"Combining Diacritical Marks", {0x0300, 0x0326, 0x034B, 0x036F}},
    {"Greek and Coptic", {0x0370, 0x03A0, 0x03C9, 0x03FF}},
    {"Cyrillic", {0x0400, 0x0454, 0x04AB, 0x04FF}},
    {"Cyrillic Supplement", {0x052F}},
    {"Thai", {0x0E3F}},
    {"Phonetic Extensions", {0x1D43, 0x1D4F, 0x1D58, 0x1D65}},
    {"Phonetic Extensions Supplement", {0x1D9C, 0x1DA0, 0x1DBB, 0x1DBF}},
    {"Combining Diacritical Marks Supplement", {0x1DC0, 0x1DD3, 0x1DE6, 0x1DFF}},
    {"Latin Extended Additional", {0x1E00, 0x1E55, 0x1EAA, 0x1EFF}},
    {"Greek Extended", {0x1F00, 0x1F55, 0x1FA9, 0x1FFE}},
    {"General Punctuation", {0x2000, 0x201F, 0x2043, 0x2060}},
    {"Superscripts and Subscripts", {0x2070, 0x2080, 0x208D, 0x209C}},
    {"Currency Symbols", {0x20A0, 0x20AA, 0x20B5, 0x20BF}},
    {"Combining Diacritical Marks for Symbols", {0x20DB, 0x20DD, 0x20DE, 0x20F0}},
    {"Letterlike Symbols", {0x2100, 0x2116, 0x2126, 0x214F}},
    {"Number Forms", {0x2153, 0x2169, 0x2178, 0x2188}},
    {"Arrows", {0x2190, 0x2199, 0x21BB, 0x21EA}},
    {"Mathematical Operators", {0x2202, 0x2212, 0x2260, 0x22EF}},
    {"Miscellaneous Technical", {0x2303, 0x2326, 0x2380, 0x23CF}},
    {"Control Pictures", {0x2423}},
    {"Enclosed Alphanumerics", {0x2460, 0x2473, 0x24C8, 0x24FF}},
    {"Geometric Shapes", {0x25A0, 0x25B7, 0x25C5, 0x25EF}},
    {"Miscellaneous Symbols", {0x2600, 0x2606, 0x2665, 0x26A0}},
    {"Dingbats", {0x2713, 0x277A, 0x2782, 0x2789}},
    {"Miscellaneous Mathematical Symbols-A", {0x27EF}},
    {"Supplemental Arrows-A", {0x27F5, 0x27F7, 0x27F8, 0x27FA}},
    {"Miscellaneous Mathematical Symbols-B", {0x2985, 0x2986}},
    {"Miscellaneous Symbols and Arrows", {0x2B06, 0x2B12, 0x2B13, 0x2B1C}},
    {"Latin Extended-C", {0x2C7C, 0x2C7F}},
    {"Cyrillic Extended-A", {0x2DFF}},
    {"Supplemental Punctuation", {0x2E18}},
    {"CJK Symbols and Punctuation", {0x3000, 0x300C, 0x3017, 0x301F}},
    {"Hiragana", {0x3041, 0x305F, 0x307C, 0x309E}},
    {"Katakana", {0x30A1, 0x30C0, 0x30DF, 0x30FE}},
    {"Hangul Compatibility Jamo", {0x3131, 0x3142, 0x3154, 0x318D}},
    {"Enclosed CJK Letters and Months", {0x321C}},
    {"CJK Compatibility", {0x3380, 0x339D, 0x33B8, 0x33DD}},
    {"Cyrillic Extended-B", {0xA69F}},
    {"Latin Extended-D", {0xA7FF}},
    {"Kayah Li", {0xA92E}},
    {"Hangul Syllables", {0xAC00, 0xBA8C, 0xC917, 0xD7A3}},
    {"Private Use Area", {0xE000, 0xE0AB, 0xE13D, 0xF6C3}},
    {"Combining Half Marks", {0xFE20, 0xFE24, 0xFE29, 0xFE2D}},
    {"Arabic Presentation Forms-B", {0xFEFF}},
    {"Halfwidth and Fullwidth Forms", {0xFF01, 0xFF33, 0xFFA5, 0xFFE6}},
    {"Enclosed Alphanumeric Supplement", {0x1F10B, 0x1F149, 0x1F16A, 0x1F189}},
    {"Supplemental Arrows-C", {0x1F850, 0x1F852}},
    {"Supplementary Private Use Area-A", {0xF0000, 0xF0001, 0xF0002}},
};
// Poppins: every block its faces cover, with up to four of the characters they hold.
const Block kPoppinsBlocks[] = {
    {"Basic Latin", {0x0020, 0x003F, 0x005F, 0x007E}},
    {"Latin-1 Supplement", {0x00A0, 0x00C0, 0x00DF, 0x00FF}},
    {"Latin Extended-A", {0x0100, 0x012B, 0x0157, 0x017E}},
    {"Latin Extended-B", {0x018F, 0x01FC, 0x0219, 0x021B}},
    {"IPA Extensions", {0x0259}},
    {"Spacing Modifier Letters", {0x02BC, 0x02C9, 0x02DA, 0x02DD}},
    {"Greek and Coptic", {0x03C0}},
    {"Devanagari", {0x0901, 0x0923, 0x0947, 0x0972}},
    {"Latin Extended Additional", {0x1E80, 0x1E84, 0x1EBD, 0x1EF9}},
    {"General Punctuation", {0x200C, 0x201A, 0x2021, 0x2044}},
    {"Currency Symbols", {0x20A8, 0x20AC, 0x20BA, 0x20BD}},
    {"Letterlike Symbols", {0x2113, 0x2122, 0x2126, 0x212E}},
    {"Mathematical Operators", {0x2202, 0x2212, 0x222B, 0x2265}},
    {"Geometric Shapes", {0x25CA, 0x25CC}},
    {"Alphabetic Presentation Forms", {0xFB01, 0xFB02}},
};

// One face to check and what it must turn out to be. `blocks` points into one of the tables above
// and owns nothing; the count travels with it because the tables differ in length and a pointer
// does not carry its size.
struct Face {
  const char* what;
  QFont font;
  QString family;
  bool bold;
  const Block* blocks;
  size_t blockCount;
};

// The fonts come from the theme's own calls, so the test looks at what the window would draw with
// and not at font files opened separately. The expected family names come from the theme too.
// Regular and bold are listed apart against the same Pretendard table, since a character found in
// one face says nothing about the other. The sizes do not matter here: which characters a face
// holds does not depend on them.
std::vector<Face> FacesInUse() {
  const app::Theme& theme = app::Theme::get();
  return {
      {"Pretendard regular", theme.font(14), theme.defaultFamily, false, kPretendardBlocks,
       std::size(kPretendardBlocks)},
      {"Pretendard bold", theme.font(20, true), theme.defaultFamily, true, kPretendardBlocks,
       std::size(kPretendardBlocks)},
      {"Poppins regular", theme.listFont(16), theme.listFamily, false, kPoppinsBlocks,
       std::size(kPoppinsBlocks)},
  };
}

// Pads to at least four hex digits and lets longer values through whole: 0x20 becomes U+0020 and
// 0x1F850 becomes U+1F850.
QString Hex(char32_t c) {
  return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

TEST(FontCoverage, EveryBlockOfTheShippedFontsResolvesInTheLoadedFaces) {
  for (const Face& face : FacesInUse()) {
    SCOPED_TRACE(face.what);
    // A QFont is a request that text drawing may meet with several fonts, borrowing missing
    // characters from others. A QRawFont is one physical font, so a character missing from the
    // face stays missing in the lookups below.
    const QRawFont raw = QRawFont::fromFont(face.font);
    // Fatal, as an invalid font would fail each lookup and bury the cause. It ends the whole test,
    // so the faces after this one go unchecked in that run.
    ASSERT_TRUE(raw.isValid());
    // The face itself, not a fallback of the system's.
    EXPECT_EQ(raw.familyName(), face.family);
    // Compares two yes-or-no answers, so it works both ways: the bold face must weigh at least
    // QFont::Bold, and a regular one must weigh less. The exact weight is left open and printed on
    // failure.
    EXPECT_EQ(raw.weight() >= QFont::Bold, face.bold) << "weight " << raw.weight();
    for (size_t i = 0; i < face.blockCount; ++i) {
      const Block& block = face.blocks[i];
      for (const char32_t c : block.sample) {
        // Not fatal, so one run lists all the missing characters of a face, not just the first.
        // The cast selects the overload that takes a full code point; a QChar holds 16 bits and
        // could not carry samples such as 0x1F10B or 0xF0000.
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(c)))
            << block.name << ": " << Hex(c).toStdString();
      }
    }
  }
}

}  // namespace
