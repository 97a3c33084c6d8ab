#pragma once
// The icon files of a printer (a PNG and an ICNS named after its id in the
// folder "icons"). The icon area of the app (icons/) implements this; until
// one is given, noIconWriter() stands in and writes nothing, saying so.
namespace brevanto::utility {

class PrinterSettings;

class PrinterIconWriter {
public:
    virtual ~PrinterIconWriter() = default;

    // Writes the files from the printer's icon fields, its icon image
    // included. Reports nothing: a failed write leaves the previous files.
    virtual void writeIconFiles(const PrinterSettings& printer) = 0;
};

// Writes nothing: each call logs "[PrinterIcons] no icon writer …".
PrinterIconWriter& noIconWriter();

} // namespace brevanto::utility
