#pragma once
// Requests to the main window: each request adds 1 to its counter, and the
// main window acts on every change (the values at start are ignored).
#include <QObject>

namespace brevanto::utility {

class UtilityRouter : public QObject {
    Q_OBJECT
public:
    static UtilityRouter& shared();
    explicit UtilityRouter(QObject* parent = nullptr) : QObject(parent) {}

    int setupRequest() const { return setupRequest_; }
    int jobsRequest() const { return jobsRequest_; }
    int findRequest() const { return findRequest_; }
    // Open the setup assistant / the jobs list / the printer page's search.
    void requestSetup();
    void requestJobs();
    void requestFind();

Q_SIGNALS:
    void setupRequestChanged(int value);
    void jobsRequestChanged(int value);
    void findRequestChanged(int value);

private:
    int setupRequest_ = 0;
    int jobsRequest_ = 0;
    int findRequest_ = 0;
};

} // namespace brevanto::utility
