/*
 * Checks how locale names lead to one of two served languages, how deprecated language codes map
 * to current ones, and how some texts read in each language. ResolveLanguage falls back to English
 * for an unserved locale, while lookupAppLocalizations throws for one.
 */
#include "app/l10n/app_localizations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/l10n/language_aliases.h"

namespace app {
namespace {

TEST(AppLocalizations, LanguagesResolveToEnglishOrKorean) {
  struct Case {
    const char* preferred;
    const char* language;
  };
  const Case cases[] = {
      {"ko_KR", "ko"}, {"ko-KP", "ko"}, {"en_US", "en"},
      {"fr_FR", "en"}, {"ja_JP", "en"}, {"C", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveLanguage({c.preferred}), c.language) << c.preferred;
  }
  // An unserved entry is passed over and does not trigger the English fallback at once, so ko_KR
  // wins although en_US is also listed.
  EXPECT_EQ(ResolveLanguage({"fr_FR", "ko_KR", "en_US"}), "ko") << "the first supported wins";
  EXPECT_EQ(lookupAppLocalizations("ko_KR")->connecting(), QStringLiteral("연결중"));
  EXPECT_EQ(lookupAppLocalizations("en_GB")->connecting(), QStringLiteral("Connecting"));
}

TEST(AppLocalizations, DeprecatedCodesMapAsTheRegistrySays) {
  EXPECT_EQ(kLanguageAliases.size(), 108u);
  EXPECT_EQ(CanonicalLanguageCode("iw_IL"), "he");
  EXPECT_EQ(CanonicalLanguageCode("in"), "id");
  EXPECT_EQ(CanonicalLanguageCode("mo-MD"), "ro");
  EXPECT_EQ(CanonicalLanguageCode("drw"), "prs");
  EXPECT_EQ(CanonicalLanguageCode("tnf"), "prs");
  EXPECT_EQ(CanonicalLanguageCode("ko_KR"), "ko");
  // No alias leads to a served language, so mapping a deprecated code cannot turn it into English
  // or Korean.
  for (const auto& alias : kLanguageAliases) {
    EXPECT_NE(alias.preferred, "en");
    EXPECT_NE(alias.preferred, "ko");
  }
  // A new entry has to go in at its place by deprecated code, and the count checked above changes
  // with it.
  EXPECT_TRUE(
      std::is_sorted(kLanguageAliases.begin(), kLanguageAliases.end(),
                     [](const auto& a, const auto& b) { return a.deprecated < b.deprecated; }));
}

TEST(AppLocalizations, UnsupportedLocalesFailWithTheGeneratorsMessage) {
  EXPECT_FALSE(AppLocalizationsDelegate::isSupported("fr_FR"));
  EXPECT_TRUE(AppLocalizationsDelegate::isSupported("ko"));
  // Caught by hand because the message is checked as well as the type; it names the language "fr",
  // not the full locale "fr_FR".
  try {
    lookupAppLocalizations("fr_FR");
    FAIL() << "French is not served";
  } catch (const UnsupportedLocaleError& error) {
    EXPECT_THAT(error.what(),
                ::testing::StartsWith(
                    "AppLocalizations.delegate failed to load unsupported locale \"fr\""));
  }
}

TEST(AppLocalizations, UpdateQuestionPlacesTheVersionPerLanguage) {
  // The version stands inside the English sentence but opens the Korean one, so each language
  // places it itself.
  EXPECT_EQ(AppLocalizationsEn().updateQuestion("1.2.0"),
            QStringLiteral("Move to ver.1.2.0 download page?"));
  EXPECT_EQ(AppLocalizationsKo().updateQuestion("1.2.0"),
            QStringLiteral("1.2.0 버전을 다운로드 하시겠습니까?"));
  EXPECT_EQ(AppLocalizationsEn().failCheckConnection(),
            QStringLiteral("Fail check connction status."));
  EXPECT_EQ(AppLocalizationsKo().unableToChangeServer(),
            QStringLiteral("VPN 활성 상태에서 서버를 변경 할 수 없습니다."));
}

}  // namespace
}  // namespace app
