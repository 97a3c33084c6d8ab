/*
 * Checks adding, updating, deleting, moving and renumbering a printer's actions against a real
 * store in a temporary folder. The fixture opens the store with one saved printer and counts the
 * context's saved signals, so a test can tell how often an operation wrote. Tests plant actions
 * straight on the printer, run list operations and mostly compare the outcome as "name:order"
 * text. Planting doesn't save, so it leaves the counter alone; a test that saves by hand sets the
 * counter back to 0 before it measures.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/actions/PrintActionList.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;

namespace {

class PrintActionListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever opening the store prints to stdout is captured and dropped, here and where a
        // test opens it again.
        testing::internal::CaptureStdout();
        container = openModelContainer(dir.path() / "utility.store");
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(container);
        printer = new PrinterSettings;
        printer->setId("P");
        ASSERT_TRUE(context().insert(printer));
        ASSERT_TRUE(context().save());
        // Connected after the printer's own save, so that one isn't counted and each test starts
        // at 0.
        QObject::connect(&context(), &ModelContext::saved, [this] { ++saves; });
    }
    ModelContext& context() { return container->mainContext(); }

    // The order is taken as given, so a test can plant gaps and duplicates that the list
    // operations have to cope with.
    PrintAction* stored(const char* name, const char* timing, qint64 order) {
        auto* a = new PrintAction;
        a->setName(name);
        a->setTiming(timing);
        a->setOrder(order);
        printer->setActions(printer->actions() + QList<PrintAction*>{a});
        return a;
    }
    // "name:order" of a list in display order.
    QString listed(bool before) {
        QStringList out;
        for (PrintAction* a : list().sortedActions(before)) out << a->name() + ':' + QString::number(a->order());
        return out.join(u' ');
    }
    PrintActionList list() { return PrintActionList(context(), *printer); }
    // Sets no name or type: the tests rely on a default draft being of type saveToFolder.
    ActionDraft folderDraft(const char* timing) {
        ActionDraft d;
        d.folder = "/srv";
        d.timing = timing;
        return d;
    }

    // Declared before container and so destroyed after it: the store closes while its folder is
    // still there.
    brevanto::test::TempDir dir;
    std::unique_ptr<ModelContainer> container;
    PrinterSettings* printer = nullptr;
    int saves = 0;
};

} // namespace

TEST_F(PrintActionListTest, ListsSplitOnExactlyBeforeAndSortByOrderThenName) {
    stored("b", "before", 1);
    // Stored after "b" with the same order 1, yet listed before it: the name breaks the tie.
    stored("a", "before", 1);
    stored("z", "before", 0);
    stored("later", "later", 0);
    stored("Before", "Before", 2);
    stored("after", "after", 1);
    EXPECT_EQ(listed(true), "z:0 a:1 b:1");
    EXPECT_EQ(listed(false), "later:0 after:1 Before:2");
}

TEST_F(PrintActionListTest, AddingPutsTheActionAtTheEndOfItsListAndResetsTheDraft) {
    stored("first", "before", 0);
    stored("second", "before", 5);
    stored("other", "after", 0);
    ActionDraft d = folderDraft("before");
    d.name = "  ";
    list().addAction(d);
    // The new order is the number of actions already in that list, 2, with the "after" action not
    // counted. It therefore sorts between 0 and 5. The blank name gave way to the type's title.
    EXPECT_EQ(listed(true), "first:0 Save to Folder:2 second:5");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(d.timing, "after");
    EXPECT_TRUE(d.folder.isEmpty());
    PrintAction* added = printer->actions().last();
    EXPECT_EQ(added->type(), "saveToFolder");
    EXPECT_EQ(added->parameters(), (ActionParameters{{"folder", "/srv"}, {"mode", "single"}}));

    // A refused draft keeps what was typed and nothing is saved, so the user can go on editing it.
    ActionDraft refused; // no folder
    refused.name = "kept";
    list().addAction(refused);
    EXPECT_EQ(printer->actions().size(), 4);
    EXPECT_EQ(refused.name, "kept");
    EXPECT_EQ(saves, 1);
}

TEST_F(PrintActionListTest, AddedActionsReachTheStore) {
    ActionDraft d = folderDraft("after");
    d.name = "Copy";
    list().addAction(d);
    ASSERT_FALSE(context().hasChanges());
    // Closing and reopening makes the check read the file, not objects still in memory. The
    // printer is looked up again for the same reason.
    container.reset();
    testing::internal::CaptureStdout();
    container = openModelContainer(dir.path() / "utility.store");
    testing::internal::GetCapturedStdout();
    PrinterSettings* again = container->mainContext().printerWithId("P");
    ASSERT_TRUE(again);
    ASSERT_EQ(again->actions().size(), 1);
    EXPECT_EQ(again->actions()[0]->name(), "Copy");
    EXPECT_EQ(again->actions()[0]->parameters().value("folder"), "/srv");
}

TEST_F(PrintActionListTest, UpdatingToAnotherTimingGoesToTheEndOfTheNewList) {
    PrintAction* a = stored("a", "after", 0);
    stored("b", "after", 1);
    stored("x", "before", 0);
    stored("y", "before", 3);
    ActionDraft d;
    loadAction(d, *a);
    d.folder = "/new";
    d.timing = "before";
    list().updateAction(d);
    EXPECT_EQ(a->timing(), "before");
    // "before" held two actions, so a gets order 2 and lands between 0 and 3.
    EXPECT_EQ(listed(true), "x:0 a:2 y:3");
    EXPECT_EQ(listed(false), "b:1"); // the list it left keeps its gap
    EXPECT_EQ(a->parameters().value("folder"), "/new");
    EXPECT_FALSE(d.editingAction);
    EXPECT_EQ(saves, 1);

    ActionDraft same;
    loadAction(same, *a);
    same.name = "renamed";
    list().updateAction(same);
    EXPECT_EQ(a->order(), 2); // same timing: the order stays
    EXPECT_EQ(a->name(), "renamed");

    // Without an editingAction the update does nothing: saves stays at the 2 of the updates above.
    ActionDraft adding = folderDraft("after"); // nothing being edited
    list().updateAction(adding);
    EXPECT_EQ(saves, 2);
}

TEST_F(PrintActionListTest, DeletingTheEditedActionClearsTheEditorFirst) {
    PrintAction* a = stored("a", "after", 0);
    PrintAction* b = stored("b", "after", 1);
    stored("c", "after", 2);
    ASSERT_TRUE(context().save());
    saves = 0;
    ActionDraft d;
    loadAction(d, *a);
    list().deleteAction(d, b);
    EXPECT_EQ(d.editingAction.data(), a); // another action leaves the draft alone
    EXPECT_EQ(listed(false), "a:0 c:2");
    list().deleteAction(d, a);
    EXPECT_FALSE(d.editingAction);
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(listed(false), "c:2");
    EXPECT_EQ(saves, 2);
}

TEST_F(PrintActionListTest, MovingSwapsAndRenumbersOnlyWithinTheList) {
    PrintAction* a = stored("a", "later", 0);
    PrintAction* b = stored("b", "after", 4);
    PrintAction* c = stored("c", "after", 9);
    stored("x", "before", 7);
    // The first action can't go up nor the last down; neither call saves.
    list().moveAction(a, true);
    list().moveAction(c, false);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(listed(false), "a:0 b:4 c:9");
    // The swap also closes the gaps: orders 0, 4, 9 become 0, 1, 2, while x in the other list
    // keeps its 7.
    list().moveAction(c, true);
    EXPECT_EQ(listed(false), "a:0 c:1 b:2");
    EXPECT_EQ(listed(true), "x:7");
    list().moveAction(a, false);
    EXPECT_EQ(listed(false), "c:0 a:1 b:2");
    EXPECT_EQ(saves, 2);
    (void)b;
}

TEST_F(PrintActionListTest, NormalisingSavesOnlyWhenAnOrderChanged) {
    stored("a", "before", 0);
    stored("b", "before", 1);
    stored("c", "after", 0);
    ASSERT_TRUE(context().save());
    saves = 0;
    list().normaliseOrders();
    EXPECT_EQ(saves, 0);
    stored("d", "before", 8);
    stored("e", "after", 3);
    // Both lists are renumbered, 8 to 2 and 3 to 1, with a single save.
    list().normaliseOrders();
    EXPECT_EQ(listed(true), "a:0 b:1 d:2");
    EXPECT_EQ(listed(false), "c:0 e:1");
    EXPECT_EQ(saves, 1);
}
