/*
 * Checks how an action draft turns into an action's string parameters and back. A draft holds the
 * fields of all action types side by side; its type decides which of them count for saving and
 * which ones buildParameters writes, while loadAction fills the draft from the action whatever its
 * type. The round trip therefore runs from draft to parameters, through a PrintAction, into a
 * second draft. The expected strings are the stored format, so changing one here means that
 * actions saved earlier read differently.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/actions/ActionDraft.h"

using namespace brevanto::utility;
using brevanto::model::MoveRegion;

namespace {

// Only the source size varies between cases; the destination keeps its defaults and the id is
// always R1, so these regions are not distinguishable by id.
MoveRegion region(double w, double h) {
    MoveRegion r;
    r.id = "R1";
    r.srcW = w;
    r.srcH = h;
    return r;
}

// The expected lists are alphabetical and complete, so a surplus key fails a test just as a
// missing one does.
QString keys(const ActionParameters& p) { return p.keys().join(u','); }

} // namespace

TEST(ActionType, RawValuesMatchExactlyInTheirOrder) {
    QStringList raw;
    for (ActionType t : allActionTypes()) {
        raw << rawValue(t);
        EXPECT_EQ(actionTypeFromRaw(rawValue(t)), t);
    }
    // Joining the values pins both their spelling and the order of allActionTypes, so a type added
    // or moved must be changed here too.
    EXPECT_EQ(raw.join(u','), "saveToFolder,email,runScript,runShortcut,watermark,pdfRegion,customCommand");
    // The lookup ignores neither case nor blanks: a near miss gives no type at all.
    EXPECT_EQ(actionTypeFromRaw("Email"), std::nullopt);
    EXPECT_EQ(actionTypeFromRaw("email "), std::nullopt);
    EXPECT_EQ(actionTypeTitle(ActionType::pdfRegion), "Move PDF Region");
    EXPECT_EQ(actionTypeTitle(ActionType::customCommand), "Send Command");
}

// Folder and script need only be non-empty, so blanks pass, but a shortcut or command must contain
// something other than blanks. The "no recipient" case fills the folder to show that another
// type's field does not help.
TEST(ActionDraft, CanSaveByType) {
    struct Case {
        const char* what;
        void (*fill)(ActionDraft&);
        bool expected;
    };
    const Case cases[] = {
        {"empty folder", [](ActionDraft& d) { d.type = ActionType::saveToFolder; }, false},
        {"folder of spaces", [](ActionDraft& d) { d.folder = "  "; }, true},
        {"recipient", [](ActionDraft& d) { d.type = ActionType::email; d.recipient = "a@b"; }, true},
        {"no recipient", [](ActionDraft& d) { d.type = ActionType::email; d.folder = "/tmp"; }, false},
        {"script", [](ActionDraft& d) { d.type = ActionType::runScript; d.script = " "; }, true},
        {"shortcut of spaces", [](ActionDraft& d) { d.type = ActionType::runShortcut; d.shortcut = " \t "; }, false},
        {"shortcut", [](ActionDraft& d) { d.type = ActionType::runShortcut; d.shortcut = " Go "; }, true},
        {"image", [](ActionDraft& d) { d.type = ActionType::watermark; d.wmImage = "A.png"; }, true},
        {"no image", [](ActionDraft& d) { d.type = ActionType::watermark; }, false},
        {"flat regions", [](ActionDraft& d) {
             // A region counts only when its width and height are both above zero. Each of these
             // fails on one side: 0 by 0.5, 0.5 by 0, and -1 by 1.
             d.type = ActionType::pdfRegion;
             d.rgnRegions = {region(0, 0.5), region(0.5, 0), region(-1, 1)};
         }, false},
        {"one real region", [](ActionDraft& d) {
             // One drawn region is enough; the flat one beside it does not block saving.
             d.type = ActionType::pdfRegion;
             d.rgnRegions = {region(0, 0.5), region(0.1, 0.1)};
         }, true},
        {"command of spaces", [](ActionDraft& d) { d.type = ActionType::customCommand; d.cmdText = "  \t"; }, false},
        {"command", [](ActionDraft& d) { d.type = ActionType::customCommand; d.cmdText = " ~JA "; }, true},
    };
    for (const Case& c : cases) {
        ActionDraft d;
        c.fill(d);
        EXPECT_EQ(canSave(d), c.expected) << c.what;
    }
}

// Spaces and tabs go from the ends only, so the double space inside "My  copy" survives. A name
// with nothing left takes the title of the draft's type.
TEST(ActionDraft, ABlankNameBecomesTheTypesTitleAndOthersAreTrimmed) {
    const std::tuple<const char*, ActionType, const char*> cases[] = {
        {"   ", ActionType::email, "Email"},
        {"\t", ActionType::watermark, "Watermark"},
        {"", ActionType::saveToFolder, "Save to Folder"},
        {"  My  copy\t", ActionType::saveToFolder, "My  copy"},
        {"\nx\n", ActionType::saveToFolder, "\nx\n"}, // line breaks are not trimmed
    };
    for (const auto& [name, type, expected] : cases) {
        ActionDraft d;
        d.name = name;
        d.type = type;
        EXPECT_EQ(resolvedName(d), expected) << name;
    }
}

// The fields of several types are filled once and only the type changes in the loop, so any leak
// from another type would show up as an extra key.
TEST(ActionDraft, ParametersHoldTheChosenTypesKeysOnly) {
    ActionDraft d;
    d.folder = "/srv/copies";
    d.recipient = "ops@example.com";
    d.script = "/bin/true";
    d.shortcut = "  Ship it\t";
    d.wmImage = "ABC.png";
    d.cmdText = " ~JA\\n ";
    const std::pair<ActionType, const char*> cases[] = {
        {ActionType::saveToFolder, "folder,mode"},
        {ActionType::email, "account,body,filename,recipient,subject"},
        {ActionType::runScript, "arguments,script"},
        {ActionType::runShortcut, "shortcut"},
        {ActionType::watermark, "aspect,h,image,opacity,pageH,pageW,rotation,w,x,y"},
        {ActionType::pdfRegion, "regions"},
        {ActionType::customCommand, "command"},
    };
    for (const auto& [type, expected] : cases) {
        d.type = type;
        EXPECT_EQ(keys(buildParameters(d)), expected) << rawValue(type).toStdString();
    }
    // The shortcut is trimmed on writing, whereas the command keeps its outer blanks and its
    // backslash and n as two separate characters, because blanks may be part of what is sent.
    d.type = ActionType::runShortcut;
    EXPECT_EQ(buildParameters(d).value("shortcut"), "Ship it");
    d.type = ActionType::customCommand;
    EXPECT_EQ(buildParameters(d).value("command"), " ~JA\\n ");
    d.type = ActionType::pdfRegion;
    // Without regions the key is still written, holding an empty JSON array.
    EXPECT_EQ(buildParameters(d).value("regions"), "[]");
}

TEST(ActionDraft, WatermarkNumbersAreWrittenAsTheServerReadsThem) {
    ActionDraft d;
    d.type = ActionType::watermark;
    d.wmImage = "ABC.png";
    // A negative width is turned round before writing: the left edge becomes 100 - 40 = 60 and the
    // width 40, while y and the height stay.
    d.wmRect = QRectF(100, 50, -40, 30.5);
    d.wmOpacity = 0.35;
    d.wmAspect = false;
    d.wmRotation = -90;
    d.wmPageW = 0.00001;
    const ActionParameters p = buildParameters(d);
    // Whole lengths keep a decimal (60.0), rotation is a plain integer, the lock is written as 0
    // when off, and very small values use an exponent.
    EXPECT_EQ(p.value("x"), "60.0");
    EXPECT_EQ(p.value("y"), "50.0");
    EXPECT_EQ(p.value("w"), "40.0");
    EXPECT_EQ(p.value("h"), "30.5");
    EXPECT_EQ(p.value("opacity"), "0.35");
    EXPECT_EQ(p.value("aspect"), "0");
    EXPECT_EQ(p.value("rotation"), "-90");
    EXPECT_EQ(p.value("pageW"), "1e-05");
    EXPECT_EQ(p.value("pageH"), "0.0");
}

TEST(ActionDraft, EditingAWatermarkAsEmailLeavesOnlyEmailKeys) {
    PrintAction action;
    action.setType("watermark");
    action.setParameters({{"image", "A.png"}, {"x", "1.0"}, {"recipient", "old@x"}});
    ActionDraft d;
    loadAction(d, action);
    EXPECT_EQ(d.type, ActionType::watermark);
    // This value is picked up although the action is a watermark. After the switch to email, the
    // image and x keys are dropped because buildParameters writes afresh from the type.
    EXPECT_EQ(d.recipient, "old@x"); // read whatever the type
    d.type = ActionType::email;
    d.recipient = "new@x";
    const ActionParameters p = buildParameters(d);
    EXPECT_EQ(keys(p), "account,body,filename,recipient,subject");
    EXPECT_EQ(p.value("recipient"), "new@x");
}

TEST(ActionDraft, LoadingReadsEveryKeyWithItsDefault) {
    PrintAction action;
    action.setName("Stamp");
    action.setType("noSuchType");
    action.setTiming("later");
    // A number counts only if the whole text parses: " 5" and "5pt" fall back to 20, while "1e2"
    // gives 100 and "+7.5" gives 7.5. "nan" is refused, and so is "90.0" for the integer rotation.
    action.setParameters({{"x", " 5"}, {"y", "5pt"}, {"w", "1e2"}, {"h", "+7.5"}, {"opacity", "nan"},
                          {"aspect", "false"}, {"rotation", "90.0"}, {"mode", "perpage"}, {"regions", "{"},
                          {"pageW", "595.0"}});
    ActionDraft d;
    // Set beforehand to prove that loading clears what an earlier use of the draft left behind.
    d.addingTiming = "before";
    d.cmdText = "left over";
    loadAction(d, action);
    EXPECT_EQ(d.editingAction.data(), &action);
    EXPECT_FALSE(d.addingTiming);
    EXPECT_EQ(d.name, "Stamp");
    // An unknown type falls back to saving to a folder, yet an unknown timing or mode is kept as
    // it stands.
    EXPECT_EQ(d.type, ActionType::saveToFolder);
    EXPECT_EQ(d.timing, "later");
    EXPECT_EQ(d.wmRect, QRectF(20, 20, 100, 7.5));
    EXPECT_EQ(d.wmOpacity, 1.0);
    EXPECT_TRUE(d.wmAspect);
    EXPECT_EQ(d.wmRotation, 0);
    EXPECT_EQ(d.wmPageW, 595.0);
    EXPECT_EQ(d.wmPageH, 0.0);
    EXPECT_EQ(d.folderMode, "perpage");
    EXPECT_TRUE(d.rgnRegions.empty());
    EXPECT_EQ(d.cmdText, "");

    // Loading again into the same draft: the missing mode returns to "single" instead of keeping
    // "perpage" from the first load.
    action.setParameters({{"aspect", "0"}, {"rotation", "-270"}});
    loadAction(d, action);
    EXPECT_FALSE(d.wmAspect);
    EXPECT_EQ(d.wmRotation, -270);
    EXPECT_EQ(d.folderMode, "single");
}

TEST(ActionDraft, RoundTripsThroughItsParameters) {
    ActionDraft d;
    d.type = ActionType::pdfRegion;
    MoveRegion r = region(0.25, 0.5);
    r.dstX = 0.1;
    d.rgnRegions = {r};
    PrintAction action;
    // The action's type is not set here, so only fields are compared, not the type.
    action.setParameters(buildParameters(d));
    ActionDraft back;
    loadAction(back, action);
    EXPECT_EQ(back.rgnRegions, d.rgnRegions);

    d.type = ActionType::watermark;
    // Awkward values on purpose: 0.1 + 0.2 is not exactly 0.3 in binary, and 1e-7 needs an
    // exponent.
    d.wmRect = QRectF(12.345, 0.1 + 0.2, 200, 1e-7);
    d.wmOpacity = 0.7;
    action.setParameters(buildParameters(d));
    loadAction(back, action);
    EXPECT_EQ(back.wmRect, d.wmRect);
    EXPECT_EQ(back.wmOpacity, 0.7);
}
