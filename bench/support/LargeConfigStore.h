#pragma once
// A configuration store in a temporary data home holding a large
// printers.json: 20 printers with 80 sizes and 30 print actions each (about
// 0.5 MB), as a busy shop's might be.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shared-model/ConfigStore.h"

namespace brevanto::benchsupport {

inline model::PrinterConfigDocument largeConfigDocument(int printerCount = 20) {
    model::PrinterConfigDocument doc;
    for (int p = 0; p < printerCount; ++p) {
        model::PrinterConfig printer;
        printer.id = "printer-" + std::to_string(p);
        printer.name = "Warehouse printer " + std::to_string(p);
        for (int s = 0; s < 80; ++s) {
            model::LabelSizeConfig size;
            size.name = "Label " + std::to_string(s) + " × " + std::to_string(s + 10) + " mm";
            printer.sizes.push_back(size);
        }
        for (int a = 0; a < 30; ++a) {
            model::PrintActionConfig action;
            action.name = "Save a copy " + std::to_string(a);
            action.parameters = {{"folder", "/home/user/Archive/Labels/" + std::to_string(a)},
                                 {"mode", "single"},
                                 {"regions", std::string(120, 'r')}};
            printer.actions.push_back(action);
        }
        doc.printers.push_back(printer);
    }
    return doc;
}

// HOME and XDG_DATA_HOME point into a folder of its own, removed afterwards.
struct LargeConfigStore {
    std::filesystem::path dir;
    std::unique_ptr<model::ConfigStore> store;
    std::size_t bytes = 0;

    explicit LargeConfigStore(model::PrinterConfigDocument doc = largeConfigDocument()) {
        char pattern[] = "/tmp/bench-config-XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("HOME", dir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        store = std::make_unique<model::ConfigStore>(std::vector<std::string>{"Brevanto", "BrevantoPrintColour"},
                                                     "printers.json");
        (void)store->save(doc);
        bytes = std::filesystem::file_size(store->fileURL());
    }
    ~LargeConfigStore() { std::filesystem::remove_all(dir); }
};

} // namespace brevanto::benchsupport
