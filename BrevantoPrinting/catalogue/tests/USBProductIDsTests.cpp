#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrinting/catalogue/USBProductIDs.h"

using namespace brevanto::printing;

// Every id names a record the catalogue has (not the make's stand-in for a
// model it lacks), of a maker whose vendor id the catalogue knows; the list
// is sorted and holds each pair once, so the udev rule made from it has no
// rule twice.
TEST(USBProductIDs, EachIsACatalogueLabelPrinterOnce) {
    const auto ids = usbLabelPrinterIDs();
    ASSERT_FALSE(ids.empty());
    std::set<std::pair<int, int>> seen;
    std::pair<int, int> last{-1, -1};
    for (const auto& id : ids) {
        const std::pair<int, int> pair{id.vendorID, id.productID};
        EXPECT_TRUE(seen.insert(pair).second) << std::hex << id.vendorID << ":" << id.productID;
        EXPECT_LT(last, pair) << std::hex << id.vendorID << ":" << id.productID << " out of order";
        last = pair;
        const PrinterModel* record = PrinterModel::find(id.make, id.model);
        ASSERT_NE(record, nullptr) << id.make << " " << id.model;
        EXPECT_EQ(record->make, id.make);
        EXPECT_EQ(record->model, id.model) << "not in the catalogue: " << id.make << " " << id.model;
        const auto& vendors = PrinterModel::vendorMakes();
        const auto vendor = vendors.find(id.vendorID);
        ASSERT_NE(vendor, vendors.end()) << std::hex << id.vendorID;
        EXPECT_EQ(vendor->second, id.make);
    }
}
