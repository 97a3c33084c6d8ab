#pragma once
// The app's entry for opened URLs, on the main thread: "bvprint" URLs become
// inbox jobs (a document given by address is downloaded first, on a thread
// of its own), "brevantoprintcolour" URLs open one of the app's pages.
// URLs of any other scheme are ignored. The URLs arrive as the texts they
// were opened with: the "bvprint" grammar reads the raw text.
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>

#include "BrevantoPrintUtility/services/urls/AppPageRouter.h"
#include "BrevantoPrintUtility/services/urls/DirectPrintURL.h"
#include "BrevantoPrintUtility/services/urls/InboxWriter.h"

namespace brevanto::utility {

class URLHandler final : public QObject {
    Q_OBJECT

public:
    struct Environment {
        AppPageRouter* router = nullptr; // app-scheme URLs are ignored without one
        std::filesystem::path inbox;     // inboxFolder() when empty
        std::filesystem::path downloads; // temporaryFolder() when empty
        LineLog log;                     // standard output when empty
        // Called on the download's thread once it has been handled.
        std::function<void()> downloadFinished;
    };

    explicit URLHandler(Environment environment, QObject* parent = nullptr);

    void routeURLs(const QStringList& urls);
    void handleDirectPrintURL(const QString& url);
    void handleAppSchemeURL(const QString& url);

    // The completion of a download, on any thread: moves the file to its
    // place and queues it, or logs why not.
    static void finishDownload(const DirectPrintRequest& request, const std::filesystem::path& downloadFolder,
                               const std::filesystem::path& inbox, const LineLog& log);

private:
    Environment env_;
};

} // namespace brevanto::utility
