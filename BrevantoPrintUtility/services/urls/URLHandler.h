#pragma once
// The app's entry for opened URLs, on the main thread: "bvprint" URLs become
// inbox jobs (a document given by address is downloaded first, by one of a
// few download threads; links beyond what they take at once wait their turn,
// and beyond a bound on those waiting are refused), "brevantoprintcolour"
// URLs open one of the app's pages.
// URLs of any other scheme are ignored. The URLs arrive as the texts they
// were opened with: the "bvprint" grammar reads the raw text.
#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BrevantoPrintUtility/services/urls/AppPageRouter.h"
#include "BrevantoPrintUtility/services/urls/DirectPrintDownload.h"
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
        // Called on the download's thread once it has been handled (or
        // refused, on the calling thread).
        std::function<void()> downloadFinished;
        DownloadLimits downloadLimits;
    };

    // Downloads at once, and links waiting for one of them.
    static constexpr std::size_t maxDownloads = 4;
    static constexpr std::size_t maxWaitingDownloads = 32;

    explicit URLHandler(Environment environment, QObject* parent = nullptr);
    // Ends the downloads under way (they fail and leave nothing) and drops
    // the waiting ones; returns once the download threads have ended.
    ~URLHandler() override;

    void routeURLs(const QStringList& urls);
    void handleDirectPrintURL(const QString& url);
    void handleAppSchemeURL(const QString& url);

    // The completion of a download, on any thread: moves the file to its
    // place and queues it, or logs why not.
    static void finishDownload(const DirectPrintRequest& request, const std::filesystem::path& downloadFolder,
                               const std::filesystem::path& inbox, const LineLog& log,
                               const DownloadLimits& limits = {});

private:
    void runDownloads();

    Environment env_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<DirectPrintRequest> queue_;
    std::size_t idleThreads_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace brevanto::utility
