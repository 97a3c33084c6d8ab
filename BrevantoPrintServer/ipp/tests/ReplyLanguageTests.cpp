#include "BrevantoPrintServer/ipp/ReplyLanguage.h"

#include <gtest/gtest.h>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"

using namespace brevanto;
using namespace brevanto::ipp;

// A reply speaks the language its request names where the tables have the
// text, whatever language the server's own process is set to, and English
// otherwise; the language it answers in is named as a reply names one.
TEST(ReplyLanguage, TheRequestsLanguageWhereTheTablesHaveTheText) {
    struct Case {
        const char* requested;
        const char* language;
        const char* cancelRefused;
        const char* noJob;
    };
    const Case cases[] = {
        {"de", "de", "Dieses Gerät darf diesen Auftrag nicht abbrechen.", "Es gibt keinen Auftrag 42."},
        {"DE-at", "de", "Dieses Gerät darf diesen Auftrag nicht abbrechen.", "Es gibt keinen Auftrag 42."},
        {"pt", "pt-br", "Este dispositivo não tem autorização para cancelar este trabalho.", "Não existe o trabalho 42."},
        {"zh-hans-cn", "zh-hans", "此设备无权取消此作业。", "没有作业 42。"},
        {"ja", "ja", "このデバイスにはこのジョブをキャンセルする権限がありません。", "ジョブ 42 はありません。"},
        // Not offered, none, or English: English.
        {"zh-hant", "en", "Device not authorized to cancel this job.", "There is no job 42."},
        {"tlh", "en", "Device not authorized to cancel this job.", "There is no job 42."},
        {"", "en", "Device not authorized to cancel this job.", "There is no job 42."},
        {"en-GB", "en", "Device not authorized to cancel this job.", "There is no job 42."},
    };
    for (auto process : {localisation::AppLanguage::english, localisation::AppLanguage::french}) {
        localisation::Translator::configure(process, std::string("colour"));
        for (const Case& c : cases) {
            const ReplyText refused = replyText(c.requested, "Device not authorized to cancel this job.");
            EXPECT_EQ(refused.text, c.cancelRefused) << c.requested;
            EXPECT_EQ(refused.naturalLanguage, c.language) << c.requested;
            const ReplyText noJob = replyText(c.requested, "There is no job %@.", "42");
            EXPECT_EQ(noJob.text, c.noJob) << c.requested;
            EXPECT_EQ(noJob.naturalLanguage, c.language) << c.requested;
        }
        // A text the tables lack (a decoder's own words) stays as it is, in
        // English, in every language.
        EXPECT_EQ(replyText("de", "the raster's header is cut short").text, "the raster's header is cut short");
        EXPECT_EQ(replyText("de", "the raster's header is cut short").naturalLanguage, "en");
    }
    localisation::Translator::reset();
}

TEST(ReplyLanguage, TheRequestNamesItsLanguageInItsOperationAttributes) {
    const IPPAttributes german{{"attributes-charset", "utf-8"}, {"attributes-natural-language", "de-DE"},
                               {"printer-uri", "ipp://localhost/ipp/print"}};
    EXPECT_EQ(requestedNaturalLanguage(german), "de-DE");
    EXPECT_EQ(requestedNaturalLanguage({{"attributes-charset", "utf-8"}}), "");
    EXPECT_EQ(requestedNaturalLanguage({{"attributes-natural-language", "\xFF\xFE"}}), "");
}

// The status-message and the reply's attributes-natural-language agree.
TEST(ReplyLanguage, AStatusReplyNamesTheLanguageOfItsMessage) {
    const std::string reply = statusResponse(9, 0x0406, ReplyText{"Es gibt keinen Auftrag 4.", "de"});
    auto decoded = decodeIPPRequest(reply);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->operationID, 0x0406); // the status code stands where a request has its operation
    EXPECT_EQ(decoded->requestID, 9);
    const IPPAttributes expected{{"attributes-charset", "utf-8"},
                                 {"attributes-natural-language", "de"},
                                 {"status-message", "Es gibt keinen Auftrag 4."}};
    EXPECT_EQ(decoded->attributes, expected);
    // English, as every other reply, when the message is.
    EXPECT_EQ(errorResponse(3, "Device not authorized to print on this printer."),
              statusResponse(3, 0x0403, ReplyText{"Device not authorized to print on this printer."}));
}
